#pragma once
// skyhop-sim: runs a scene headless and deterministically, and traces what the game did.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/skyhop-sim/InputScript.h"
#include "apps/skyhop-sim/RunSummary.h"
#include "apps/skyhop-sim/SimOptions.h"
#include "apps/skyhop-sim/WatchList.h"

namespace sky {
class AudioBackend;
class AudioClipLibrary;
class Scene;
class PrefsStore;
struct PrefsEvent;
}  // namespace sky

namespace sim {

class ScriptActions;
class SimRecorder;
class ScoreCheck;

class Simulator {
 public:
  explicit Simulator(SimOptions options);
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  /// Loads everything; false with a one-line reason (the tool exits 2).
  bool Setup(std::string& error);
  /// Runs one frame: the script's events of that frame, the frame, then the watches.
  bool StepFrame(std::string& error);
  /// Setup, every frame, clean shutdown. Returns the exit code; prints the reason for 2.
  int Run();
  /// After Setup: how many frames the run lasts (the command line's, else a recording's own).
  long long FramesToRun() const;
  /// Whether the run has nothing left to decide (a verification has its answer).
  bool Decided() const;
  /// After the last frame: the recording, the verdict and the summary line; clean shutdown.
  /// Returns the exit code.
  int Finish();
  /// Before Setup: play the scene's sounds on this back end and clip set (a window that shows
  /// the run) instead of the silent headless one. Both must outlive the simulator.
  void UseAudio(sky::AudioBackend& backend, sky::AudioClipLibrary& clips) {
    audioBackend_ = &backend;
    audioClips_ = &clips;
  }

  /// Applies one event now, as the script does at the start of its frame; a program that decides
  /// its input while the scene runs (course-bot) calls it before StepFrame.
  bool ApplyEvent(const ScriptEvent& e, std::string& error);
  /// The same for one event in the script's JSON form (a platform's live input), read by the
  /// script's own reader so a re-run of the recording repeats it exactly.
  bool ApplyEventJson(nlohmann::json event, std::string& error);
  /// Before Setup: the scene's SDK back ends come from `install` instead of the simulator's own
  /// (the browser's). It runs where InstallSimServices would.
  void UseServices(std::function<bool(sky::Scene&, std::string&)> install) { installServices_ = std::move(install); }
  /// Before Setup: also told every event of the store, after the run's recorder (so after the
  /// best run's file is written on a flush).
  void FollowPrefs(std::function<void(const sky::PrefsEvent&)> follow) { followPrefs_ = std::move(follow); }
  /// After Setup: the run's saved progress.
  sky::PrefsStore& prefs() { return *prefs_; }

  sky::Scene& scene() { return *scene_; }
  /// Seconds per frame (--dt, or a recording's own).
  double frameTime() const { return options_.dt; }
  long long frame() const { return frame_; }
  const InputScript& script() const { return script_; }

 private:
  void EmitWatch(const std::string& path, const nlohmann::json& value);
  bool ApplyEventNow(const ScriptEvent& e, std::string& error);
  /// The frame whose input step takes an event applied now: this one while it is being stepped,
  /// else the next.
  long long InputFrame() const { return stepping_ ? frame_ : frame_ + 1; }
  void Write(const std::string& kind, const nlohmann::json& fields);
  void Shutdown();

  SimOptions options_;
  InputScript script_;
  size_t nextEvent_ = 0;
  long long frame_ = 0;
  bool stepping_ = false;
  std::unique_ptr<sky::Scene> scene_;
  std::unique_ptr<sky::PrefsStore> prefs_;
  std::string temporaryPrefs_;
  std::FILE* trace_ = nullptr;
  bool ownsTrace_ = false;
  int logSink_ = 0;
  WatchList watches_;
  ScriptActions* actions_ = nullptr;
  RunSummary summary_;
  std::unique_ptr<SimRecorder> recorder_;   ///< --record / --prefs: the run's recording (Replay.h)
  std::unique_ptr<ScoreCheck> scoreCheck_;  ///< --verify-score
  sky::AudioBackend* audioBackend_ = nullptr;
  sky::AudioClipLibrary* audioClips_ = nullptr;
  std::function<bool(sky::Scene&, std::string&)> installServices_;
  std::function<void(const sky::PrefsEvent&)> followPrefs_;
};

/// Services the tool installs into the scene before it loads (back ends for the SDKs); false
/// with a reason for a bad option.
bool InstallSimServices(sky::Scene& scene, const SimOptions& options, std::string& error);
/// Loads the scene file with the deployment's settings (--settings) over the file's own: the
/// leaderboard's public key and the ad identifiers, which the components read from their
/// creation on. False with the loader's reason.
bool LoadSceneWithSettings(sky::Scene& scene, const std::string& path, std::string& error);
/// Whether a key / mouse / gamepad event names a control that can take its value.
bool CheckDeviceEvent(sky::Scene& scene, const ScriptEvent& event, std::string& error);
/// Feeds a key / mouse / gamepad / pointer event to the scene's input devices.
bool ApplyDeviceEvent(sky::Scene& scene, const ScriptEvent& event, std::string& error);

}  // namespace sim
