#include "apps/skyhop/DesktopGame.h"

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include <nlohmann/json.hpp>
#include <stb/stb_image_write.h>

#include "apps/skyhop-sim/Replay.h"
#include "apps/skyhop-sim/Simulator.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/OpenAlAudioBackend.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/input/InputSceneSystem.h"
#include "engine/platform/FixedFrames.h"
#include "engine/platform/Platform.h"
#include "engine/platform/sdl/SdlPlatform.h"
#include "engine/prefs/PrefsStore.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/ui/Pointer.h"

namespace desktop {

namespace {
constexpr double kFrameSeconds = 1.0 / 60.0;  ///< the simulation's frame, the recording's frame time
constexpr const char* kCharacterScene = "assets/scenes/character.json";
}  // namespace

std::string DefaultScene() {
  if (std::filesystem::exists(kCharacterScene)) return kCharacterScene;
  return std::string(SKYHOP_SOURCE_DIR) + "/" + kCharacterScene;
}

DesktopGame::DesktopGame(DesktopOptions options, std::chrono::steady_clock::time_point started)
    : options_(std::move(options)), started_(started) {}

DesktopGame::~DesktopGame() {
  // The run first (its scene may still write saves, then its store closes); the renderer before
  // the window whose context it draws with.
  run_.reset();
  audio_.reset();
  renderer_.reset();
  platform_.reset();
}

bool DesktopGame::Setup(std::string& error) {
  platform_ = std::make_unique<sky::SdlPlatform>();
  sky::WindowOptions window;
  window.width = options_.width;
  window.height = options_.height;
  window.fullscreen = options_.fullscreen;
  // A recording was played on its own screen; its pointer events and layout stay on it.
  window.isGameScreen = options_.replay.empty();
  if (!platform_->Open(window, error)) return false;
  renderer_ = std::make_unique<sky::GlRenderer>();
  if (!renderer_->Init(error)) {
    error = "renderer: " + error;
    return false;
  }
  if (!options_.input.empty() && !sim::LoadInputScript(options_.input, input_, error)) return false;
  return SetupRun(error);
}

void DesktopGame::OpenAudio(const std::string& scenePath) {
  // Sound on the system's device (silent when there is none), clips from the scene's audio folder.
  audio_ = sky::OpenAudioBackend();
  clips_ = std::make_unique<sky::AudioClipLibrary>();
  clips_->SetFolder(sky::AudioClipLibrary::FolderForScene(scenePath));
}

bool DesktopGame::SetupRun(std::string& error) {
  sim::SimOptions run;
  run.scene = options_.scene.empty() ? DefaultScene() : options_.scene;
  run.replay = options_.replay;
  run.record = options_.record;
  run.trace = options_.trace;
  run.hashEvery = options_.hashEvery;
  run.settings = options_.settings;
  run.offline = options_.offline;
  run.frames = options_.frames;
  if (options_.replay.empty()) {
    run.dt = kFrameSeconds;
    run.seed = options_.seed ? options_.seed
                             : static_cast<unsigned long long>(std::chrono::system_clock::now().time_since_epoch().count());
    // The player's saves; the leaderboard's device secret and the best run's file live beside them.
    run.prefs = (options_.prefs.empty() ? sky::PrefsStore::DefaultPath() : std::filesystem::path(options_.prefs)).string();
    // The frames never wait for the network.
    run.waitForNetwork = false;
    // The pointers' pixels are the window's: a re-run lays the user interface out on this size.
    const glm::ivec2 size = platform_->drawableSize();
    run.screen = std::array<int, 2>{size.x, size.y};
    run.touchScreen = sky::Device::touchScreen();
  }
  OpenAudio(run.scene);
  frames_ = sky::FixedFrames(run.dt);
  run_ = std::make_unique<sim::Simulator>(std::move(run));
  run_->UseAudio(*audio_, *clips_);
  return run_->Setup(error);
}

void DesktopGame::ApplyLiveEvent(nlohmann::json event) {
  std::string error;
  if (!run_->ApplyEventJson(std::move(event), error)) sky::Log::Warning("skyhop: input event dropped: " + error);
}

bool DesktopGame::PlayFrame(long long renderedFrame, double elapsed, bool& open, std::string& error) {
  for (; nextInput_ < input_.events.size() && input_.events[nextInput_].frame <= renderedFrame; ++nextInput_) {
    if (!platform_->PushAsSdlEvent(sim::ScriptEventJson(input_.events[nextInput_]), error)) {
      error = options_.input + ": frame " + std::to_string(input_.events[nextInput_].frame) + ": " + error;
      return false;
    }
  }
  sky::Scene& scene = run_->scene();
  open = platform_->PumpEvents(sky::InputSceneSystem::Of(scene), sky::UiPointerSystem::Of(scene),
                               [this](nlohmann::json event) { ApplyLiveEvent(std::move(event)); });
  if (!open) return true;
  // Fixed frames only: as many as real time has made due, at most a few per rendered frame, so
  // a device too slow falls behind real time instead of stepping differently. A screenshot steps
  // one frame per rendered frame, so it repeats.
  const int steps = options_.screenshot.empty() ? frames_.Due(elapsed) : 1;
  for (int i = 0; i < steps; ++i)
    if (!run_->StepFrame(error)) return false;
  return true;
}

int DesktopGame::Run() {
  const bool fixedSteps = !options_.screenshot.empty();
  const bool replay = !options_.replay.empty();
  // A replay lasts as long as its run did (or --frames); a game until the window closes (or --frames).
  const std::optional<long long> frames = replay ? std::optional<long long>(run_->FramesToRun()) : options_.frames;
  double previous = platform_->Seconds();
  const double loopStart = previous;
  for (long long frame = 1; !frames || frame <= *frames; ++frame) {
    const double begin = platform_->Seconds();
    std::string error;
    bool open = true;
    if (replay) {
      // The player's input is dropped: the recording's events drive the run.
      open = platform_->PumpWindowEvents();
      if (open && !run_->StepFrame(error)) {
        std::fprintf(stderr, "skyhop: %s\n", error.c_str());
        return 2;
      }
    } else if (!PlayFrame(frame, begin - previous, open, error)) {
      std::fprintf(stderr, "skyhop: %s\n", error.c_str());
      return 2;
    }
    if (!open) break;
    previous = begin;
    const glm::ivec2 size = platform_->drawableSize();
    renderer_->Render(run_->scene(), size, run_->scene().time().unscaledTime);
    const bool last = frames && frame == *frames;
    if (last && fixedSteps) {
      if (!WriteScreenshot(error)) {
        std::fprintf(stderr, "skyhop: %s\n", error.c_str());
        return 1;
      }
    }
    platform_->Present();
    const double end = platform_->Seconds();
    if (frame == 1) startupSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    frameSeconds_.push_back(end - begin);
    // A replay plays at the pace it was recorded at: one of its frames per frame time.
    if (!fixedSteps)
      platform_->WaitForNextFrame(replay ? static_cast<int>(std::lround(1.0 / run_->frameTime())) : run_->scene().time().targetFrameRate);
  }
  loopSeconds_ = platform_->Seconds() - loopStart;
  // The recording (--record) and the run's summary; a clean shutdown of the scene and its saves.
  const int exitCode = run_->Finish();
  if (options_.stats) PrintStats();
  return exitCode;
}

bool DesktopGame::WriteScreenshot(std::string& error) {
  const glm::ivec2 size = platform_->drawableSize();
  const std::vector<unsigned char> pixels = renderer_->ReadPixels(size);
  if (!stbi_write_png(options_.screenshot.c_str(), size.x, size.y, 4, pixels.data(), size.x * 4)) {
    error = "cannot write the screenshot \"" + options_.screenshot + "\"";
    return false;
  }
  return true;
}

void DesktopGame::PrintStats() const {
  std::vector<double> sorted = frameSeconds_;
  std::sort(sorted.begin(), sorted.end());
  const auto percentile = [&](double p) {
    if (sorted.empty()) return 0.0;
    const size_t i = std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5));
    return sorted[i] * 1000.0;
  };
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const nlohmann::json stats = {
      {"frames", sorted.size()},
      {"size", {platform_->drawableSize().x, platform_->drawableSize().y}},
      {"context", platform_->ContextDescription()},
      {"vsync", platform_->vsync()},
      {"startupToFirstFrameMs", startupSeconds_ * 1000.0},
      {"framesPerSecond", loopSeconds_ > 0.0 ? static_cast<double>(sorted.size()) / loopSeconds_ : 0.0},
      {"medianFrameMs", percentile(0.5)},
      {"p99FrameMs", percentile(0.99)},
      {"maxResidentMB", static_cast<double>(usage.ru_maxrss) / 1024.0},
  };
  std::printf("%s\n", stats.dump().c_str());
}

}  // namespace desktop
