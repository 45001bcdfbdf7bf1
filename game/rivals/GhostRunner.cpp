#include "game/rivals/GhostRunner.h"

#include "engine/anim/Animator.h"
#include "engine/anim/ProceduralCharacter.h"
#include "engine/core/Log.h"
#include "engine/prefs/DurableFile.h"
#include "engine/scene/Registry.h"
#include "game/common/Prefs.h"
#include "game/run/Timer.h"

namespace game {

namespace {
constexpr const char* kType = "GhostRunner";
constexpr const char* kBestTimeKey = "CurrentTime";  // the run clock's best time (Timer)
constexpr std::size_t kMaxGhostBytes = 64u << 20;
}  // namespace

std::filesystem::path GhostRunner::GhostPath(const std::filesystem::path& prefsFile) {
  return prefsFile.parent_path() / (prefsFile.stem().string() + ".best-ghost.json");
}

void GhostRunner::Start() {
  sky::PrefsStore& prefs = Prefs(*this);
  file_ = GhostPath(prefs.path());
  lastBest_ = prefs.GetFloat(kBestTimeKey, -1.0f);
  const sky::DurableFile::ReadResult read = sky::DurableFile::Read(file_, kMaxGhostBytes);
  if (read.status == sky::DurableFile::ReadStatus::Missing) return;
  std::string error;
  sky::GhostTrack track;
  if (read.status != sky::DurableFile::ReadStatus::Ok || !sky::GhostTrack::Read(read.data, track, error)) {
    sky::Log::Warning("GhostRunner: " + file_.string() + ": " + (error.empty() ? read.error : error) + "; no ghost");
    return;
  }
  // A ghost belongs to the best time it made; one left from before a crash or a reset is not it.
  if (track.empty() || track.back().runTime != lastBest_) return;
  ghost_ = std::move(track);
}

void GhostRunner::Sample(float runTime) {
  if (sampledOnce_ && runTime == lastSampled_) return;  // the clock is stopped
  sky::SceneObject* who = runner.get();
  if (!who) return;
  sky::GhostSample s;
  s.runTime = runTime;
  s.position = who->transform().position();
  s.rotation = who->transform().rotation();
  if (const sky::Animator* animator = who->GetComponentInChildren<sky::Animator>(true)) s.inputs = sky::HumanoidInputs::From(*animator);
  live_.Add(s);
  sampledOnce_ = true;
  lastSampled_ = runTime;
}

void GhostRunner::TakeBestRun(float bestTime) {
  if (bestTime == lastBest_) return;
  lastBest_ = bestTime;
  // The best time was just written by this run's finish: its samples end at exactly that time.
  if (live_.empty() || live_.back().runTime != bestTime) return;
  ghost_ = live_;
  const std::string error = sky::DurableFile::Replace(file_, ghost_.Write());
  if (!error.empty()) sky::Log::Warning("GhostRunner: cannot keep the best run's ghost: " + error);
}

void GhostRunner::Show(float runTime) {
  sky::ProceduralCharacter* body = figure.get();
  if (!body) return;
  const sky::GhostSample* s = showGhost ? ghost_.At(runTime) : nullptr;
  if (body->object().activeSelf() != (s != nullptr)) body->object().SetActive(s != nullptr);
  if (!s) return;
  transform().SetPositionAndRotation(s->position, s->rotation);
  body->SetInputs(s->inputs);
}

void GhostRunner::LateUpdate() {
  const Timer* clock = timer.get();
  if (!clock) return;
  const float runTime = clock->currentTime;
  Sample(runTime);
  TakeBestRun(Prefs(*this).GetFloat(kBestTimeKey, -1.0f));
  Show(runTime);
}

void GhostRunner::Register() {
  sky::Registry::Instance()
      .Type<GhostRunner>(kType)
      .Needs("runner", &GhostRunner::runner, "the player's runner, whose runs are sampled")
      .Needs("timer", &GhostRunner::timer, "the run clock both runs are timed by")
      .Needs("figure", &GhostRunner::figure, "the ghost's figure, on a child (hidden while there is no ghost)")
      .Field("showGhost", &GhostRunner::showGhost, "whether the ghost is shown (the pause panel's switch)")
      .Op("ToggleGhost", &GhostRunner::ToggleGhost);
}

}  // namespace game
