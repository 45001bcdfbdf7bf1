#pragma once
// The simulator's side of recorded runs:
//   --replay FILE       re-runs a recording on the scene it was made on (its seed, frame time,
//                       saved progress and input events); refuses another build or scene
//   --record FILE       writes this run's recording when it ends
//   --prefs FILE        also keeps the best run beside the store (FILE's stem + ".best-run.json")
//   --hash-every N      a "hash" trace line with the state hash every N frames
//   --verify-score N    with --replay: the run must upload exactly N (seconds) to the board
//   --verify-name NAME  with --verify-score: and under exactly this name
//   --ghost-out FILE    with --replay: the ghost track the re-run leaves, for the server to hand out
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "apps/skyhop-sim/InputScript.h"
#include "apps/skyhop-sim/SimOptions.h"
#include "engine/prefs/PrefsValue.h"
#include "engine/replay/BestRun.h"

namespace sky {
class PrefsStore;
}

namespace sim {

/// The preferences key of the best time, which the game's run clock writes.
extern const char* const kBestTimeKey;
/// The keys of a saved run to continue (level and time), which the run clock's owners write.
extern const char* const kSavedLevelKey;
extern const char* const kSavedTimeKey;

/// Exit code of a replay whose run does not verify (2 stays a bad argument or recording).
constexpr int kExitNotVerified = 3;

/// What a replay starts from beyond the options and the script.
struct ReplayStart {
  std::string prefsText;          ///< the saved progress, in the store's file form
  std::optional<float> finishTime;  ///< the run time the recording says it finished with
};

/// For --replay: reads and checks the recording, then takes its seed, frame time and events into
/// the options and the script.
bool PrepareReplay(SimOptions& options, InputScript& script, ReplayStart& start, std::string& error);

/// Removes the best run and the ghost a run may have left beside a temporary store.
void RemoveRunFilesBeside(const std::string& prefsFile);

/// --ghost-out: copies the ghost the run's GhostRunner left beside its store to `out`. False with
/// the reason when the run left none (the scene has no GhostRunner, or the run set no best time).
bool KeepGhost(const std::string& prefsFile, const std::string& out, std::string& error);

/// The script event as the input script writes it (without its frame).
nlohmann::json ScriptEventJson(const ScriptEvent& event);

/// Records the run the simulator plays, when asked to (--record, or --prefs for the best run).
class SimRecorder {
 public:
  /// Null when the run is not recorded; `error` set when the recording cannot start.
  static std::unique_ptr<SimRecorder> Start(const SimOptions& options, const sky::PrefsStore& prefs, std::string& error);

  /// An event applied now, taken by the input step of `frame`.
  void Applied(const ScriptEvent& event, long long frame);
  /// A store event in `frame` (the run so far lasts up to that frame).
  void OnPrefs(const sky::PrefsEvent& event, long long frame);
  /// Writes the --record file; false with the reason.
  bool Finish(long long frames, std::string& error) const;

 private:
  SimRecorder(const SimOptions& options, sky::RecordingHeader header);
  std::string recordPath_;
  sky::RunRecorder recorder_;
  std::optional<sky::BestRunKeeper> best_;
  long long frame_ = 0;
};

/// --verify-score: watches the run's uploads to the board, and the exact run time the game
/// stores as a new best just before it uploads. When the recording names the time it finished
/// with, the re-run must finish at exactly that time, not only within the same second.
class ScoreCheck {
 public:
  ScoreCheck(long long claimed, std::optional<float> claimedTime, std::string timeKey,
             std::optional<std::string> claimedName = std::nullopt)
      : claimed_(claimed), claimedTime_(claimedTime), timeKey_(std::move(timeKey)), claimedName_(std::move(claimedName)) {}
  void OnTrace(const std::string& kind, const nlohmann::json& fields);
  void OnPrefs(const sky::PrefsEvent& event);
  /// The run has uploaded: nothing later changes the verdict.
  bool decided() const { return uploaded_.has_value(); }
  /// "" when the run uploaded exactly the claimed score, otherwise why not.
  std::string Verdict() const;

 private:
  long long claimed_;
  std::optional<float> claimedTime_;
  std::string timeKey_;
  std::optional<float> storedTime_;  ///< the last best time the run stored
  std::optional<std::string> claimedName_;
  std::optional<long long> uploaded_;
  std::string uploadedName_;
  std::optional<float> uploadedTime_;  ///< the stored time when the upload went out
};

}  // namespace sim
