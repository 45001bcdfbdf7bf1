#include "apps/skyhop-sim/Simulator.h"

#include "apps/skyhop-sim/ScriptActions.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <variant>

#include "apps/skyhop-sim/Replay.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/input/InputSceneSystem.h"
#include "engine/platform/Platform.h"
#include "engine/ui/Pointer.h"
#include "engine/prefs/DurableFile.h"
#include "engine/prefs/PrefsStore.h"
#include "engine/replay/StateHash.h"
#include "engine/scene/Codecs.h"
#include "engine/scene/ObjectPath.h"
#include "engine/scene/SceneLoader.h"
#include "engine/scene/Trace.h"
#include "engine/ui/Widgets.h"
#include "sdk/analytics/Analytics.h"
#include "game/RegisterGame.h"

namespace sim {

namespace {
nlohmann::json PrefsFields(const sky::PrefsEvent& e) {
  nlohmann::json j = {{"op", sky::ToString(e.op)}};
  if (e.op == sky::PrefsOp::Set && e.value) {
    j["key"] = e.key;
    j["type"] = sky::ToString(sky::TypeOf(*e.value));
    std::visit([&j](const auto& v) { j["value"] = v; }, *e.value);
  }
  return j;
}
}  // namespace

Simulator::Simulator(SimOptions options) : options_(std::move(options)) {}

Simulator::~Simulator() { Shutdown(); }

void Simulator::Write(const std::string& kind, const nlohmann::json& fields) {
  if (!trace_) return;
  nlohmann::json line = {{"frame", frame_}, {"time", scene_ ? scene_->time().time : 0.0}, {"kind", kind}};
  for (auto it = fields.begin(); it != fields.end(); ++it) line[it.key()] = it.value();
  const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::fputs(text.c_str(), trace_);
  std::fputc('\n', trace_);
}

bool Simulator::Setup(std::string& error) {
  ReplayStart replay;
  if (!options_.replay.empty() && !PrepareReplay(options_, script_, replay, error)) return false;
  if (options_.verifyScore) scoreCheck_ = std::make_unique<ScoreCheck>(*options_.verifyScore, replay.finishTime, kBestTimeKey, options_.verifyName);
  if (!options_.trace.empty()) {
    if (options_.trace == "-") {
      trace_ = stdout;
    } else {
      trace_ = std::fopen(options_.trace.c_str(), "w");
      if (!trace_) {
        error = "cannot write the trace file \"" + options_.trace + "\"";
        return false;
      }
      ownsTrace_ = true;
    }
  }
  // With a trace, log lines go there; without one, warnings and errors go to stderr.
  sky::Log::SetStderr(trace_ == nullptr);
  logSink_ = sky::Log::AddSink([this](sky::LogLevel level, std::string_view text) {
    summary_.OnLog(level);
    Write("log", {{"level", sky::ToString(level)}, {"text", std::string(text)}});
  });
  sky::Trace::SetSink([this](const std::string& kind, const nlohmann::json& fields) {
    summary_.OnTrace(kind, fields);
    if (scoreCheck_) scoreCheck_->OnTrace(kind, fields);
    Write(kind, fields);
  });
  sky::Random::Seed(options_.seed);
  game::RegisterGameTypes();
  // Pointer positions and the user interface's layout are in the screen's pixels.
  if (options_.screen) sky::Screen::SetSize(sky::vec2((*options_.screen)[0], (*options_.screen)[1]));
  if (options_.touchScreen) sky::Device::SetTouchScreen(true);

  scene_ = std::make_unique<sky::Scene>();

  std::string prefsPath = options_.prefs;
  if (prefsPath.empty()) {
    // Without --prefs the run gets a store of its own that is removed afterwards, so a test run
    // never touches the player's saved progress.
    temporaryPrefs_ = (std::filesystem::temp_directory_path() / ("skyhop-sim-prefs-" + std::to_string(getpid()) + ".json")).string();
    std::filesystem::remove(temporaryPrefs_);
    prefsPath = temporaryPrefs_;
    // A replay starts from the saved progress its run started from.
    if (!replay.prefsText.empty()) {
      const std::string why = sky::DurableFile::Replace(prefsPath, replay.prefsText);
      if (!why.empty()) {
        error = "cannot write the replay's saved progress: " + why;
        return false;
      }
    }
  }
  prefs_ = std::make_unique<sky::PrefsStore>(prefsPath);
  recorder_ = SimRecorder::Start(options_, *prefs_, error);
  if (!error.empty()) return false;
  prefs_->SetObserver([this](const sky::PrefsEvent& e) {
    Write("prefs", PrefsFields(e));
    if (recorder_) recorder_->OnPrefs(e, InputFrame());
    if (scoreCheck_) scoreCheck_->OnPrefs(e);
    if (followPrefs_) followPrefs_(e);
  });
  scene_->SetService<sky::PrefsStore>(prefs_.get());

  // Input first: its step opens every frame, before the other systems.
  sky::InputSceneSystem::Install(*scene_);
  sky::UiPointerSystem::Of(*scene_);
  if (audioBackend_) sky::AudioSystem::Install(*scene_, *audioBackend_, *audioClips_);
  sky::AudioSystem::Of(*scene_).clips().SetFolder(sky::AudioClipLibrary::FolderForScene(options_.scene));
  actions_ = &ScriptActions::Install(*scene_);
  if (installServices_ ? !installServices_(*scene_, error) : !InstallSimServices(*scene_, options_, error)) return false;

  if (!options_.input.empty() && !LoadInputScript(options_.input, script_, error)) return false;
  for (const auto& e : script_.events) {
    std::string why;
    if (!CheckDeviceEvent(*scene_, e, why)) {
      error = options_.input + ": frame " + std::to_string(e.frame) + ": " + why;
      return false;
    }
  }

  if (!LoadSceneWithSettings(*scene_, options_.scene, error)) return false;
  for (size_t i = 0; i < options_.watches.size(); ++i) {
    const std::string& path = options_.watches[i];
    std::string why;
    if (!sky::CheckPath(*scene_, path, why)) {
      error = "--watch " + path + ": " + why;
      return false;
    }
    watches_.Add(path, i < options_.watchEvery.size() ? options_.watchEvery[i] : 1);
  }
  return true;
}

bool Simulator::ApplyEventNow(const ScriptEvent& e, std::string& error) {
  using K = ScriptEvent::Kind;
  switch (e.kind) {
    case K::Click:
    case K::Call:
    case K::Set:
    case K::Submit:
      // Acts in the frame's input step; a target that does not resolve stops the run before it.
      if (!actions_->Check(e, error)) return false;
      actions_->Queue(e);
      return true;
    default: return ApplyDeviceEvent(*scene_, e, error);
  }
}

void Simulator::EmitWatch(const std::string& path, const nlohmann::json& value) {
  Write("watch", {{"path", path}, {"value", value}});
}

bool Simulator::ApplyEvent(const ScriptEvent& e, std::string& error) {
  // Recorded before it acts: a click can finish the run, and the best run's file is written then.
  if (recorder_) recorder_->Applied(e, InputFrame());
  return ApplyEventNow(e, error);
}

bool Simulator::ApplyEventJson(nlohmann::json event, std::string& error) {
  event["frame"] = InputFrame();
  InputScript one;
  if (!ParseInputScript({{"events", nlohmann::json::array({std::move(event)})}}, "input", one, error)) return false;
  return ApplyEvent(one.events.front(), error);
}

bool Simulator::StepFrame(std::string& error) {
  ++frame_;
  stepping_ = true;
  while (nextEvent_ < script_.events.size() && script_.events[nextEvent_].frame == frame_) {
    if (!ApplyEvent(script_.events[nextEvent_], error)) {
      error = (options_.replay.empty() ? options_.input : options_.replay) + ": frame " + std::to_string(frame_) + ": " + error;
      stepping_ = false;
      return false;
    }
    ++nextEvent_;
  }
  scene_->Step(static_cast<float>(options_.dt));
  if (!actions_->error().empty()) {
    error = options_.input + ": frame " + std::to_string(frame_) + ": " + actions_->error();
    return false;
  }
  watches_.Sample(*scene_, frame_, [this](const std::string& path, const nlohmann::json& v) { EmitWatch(path, v); });
  if (options_.hashEvery > 0 && frame_ % options_.hashEvery == 0)
    Write("hash", {{"state", sky::StateHashText(sky::HashSceneState(*scene_))}});
  stepping_ = false;
  return true;
}

long long Simulator::FramesToRun() const {
  // A recorded run lasts as long as it did, unless the command line says otherwise.
  const bool lengthGiven = options_.frames || options_.seconds;
  return !lengthGiven && script_.frames ? *script_.frames : options_.FrameCount();
}

bool Simulator::Decided() const {
  // A verification has its answer at the upload; the rest of the recording cannot change it.
  return scoreCheck_ && scoreCheck_->decided();
}

int Simulator::Run() {
  std::string error;
  if (!Setup(error)) {
    // One line, whatever the file quoted in the reason holds.
    std::fprintf(stderr, "skyhop-sim: %s\n", sky::EscapeControls(error).c_str());
    Shutdown();
    return 2;
  }
  const long long frames = FramesToRun();
  for (long long f = 0; f < frames && !Decided(); ++f) {
    if (!StepFrame(error)) {
      std::fprintf(stderr, "skyhop-sim: %s\n", sky::EscapeControls(error).c_str());
      Shutdown();
      return 2;
    }
  }
  return Finish();
}

int Simulator::Finish() {
  std::string error;
  watches_.Finish([this](const std::string& path, const nlohmann::json& v) { EmitWatch(path, v); });
  if (recorder_ && !recorder_->Finish(frame_, error)) {
    std::fprintf(stderr, "skyhop-sim: %s\n", error.c_str());
    Shutdown();
    return 2;
  }
  const std::string refusal = scoreCheck_ ? scoreCheck_->Verdict() : "";
  // The ghost file is written by the scene as the run ends, so it is copied before the
  // temporary store and the files beside it go. A run without one still verifies.
  if (refusal.empty() && !options_.ghostOut.empty() && !KeepGhost(prefs_->path().string(), options_.ghostOut, error))
    std::fprintf(stderr, "skyhop-sim: warning: %s\n", sky::EscapeControls(error).c_str());
  const std::string summary = summary_.Line(*scene_, frame_);
  Shutdown();
  std::fprintf(stderr, "%s\n", summary.c_str());
  if (!refusal.empty()) {
    std::fprintf(stderr, "skyhop-sim: not verified: %s\n", refusal.c_str());
    return kExitNotVerified;
  }
  if (scoreCheck_) std::printf("skyhop-sim: verified: the re-run finishes with %lld s\n", *options_.verifyScore);
  return 0;
}

void Simulator::Shutdown() {
  // Objects go first (they may still write), then the store writes what was not flushed, as a
  // clean shutdown of the game does. The analytics front end stops pointing at the scene's
  // client before the scene (its owner) goes.
  sky::sdk::Analytics::Install(nullptr);
  scene_.reset();
  if (prefs_) {
    prefs_->SetObserver(nullptr);
    prefs_->Close();
    prefs_.reset();
  }
  if (!temporaryPrefs_.empty()) {
    std::error_code ec;
    std::filesystem::remove(temporaryPrefs_, ec);
    RemoveRunFilesBeside(temporaryPrefs_);
    temporaryPrefs_.clear();
  }
  sky::Trace::SetSink(nullptr);
  recorder_.reset();
  if (logSink_) {
    sky::Log::RemoveSink(logSink_);
    logSink_ = 0;
  }
  sky::Log::SetStderr(true);
  if (trace_) {
    std::fflush(trace_);
    if (ownsTrace_) std::fclose(trace_);
    trace_ = nullptr;
  }
}

}  // namespace sim
