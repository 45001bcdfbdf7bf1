#pragma once
// The simulator's side of recorded runs:
//   --replay FILE       re-runs a recording on the scene it was made on (its seed, frame time,
//                       saved progress and input events); refuses another build or scene
//   --record FILE       writes this run's recording when it ends
//   --prefs FILE        also keeps the best run beside the store (FILE's stem + ".best-run.json")
//   --hash-every N      a "hash" trace line with the state hash every N frames
//   --verify-score N    with --replay: the run must upload exactly N (seconds) to the board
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

/// Exit code of a replay whose run does not verify (2 stays a bad argument or recording).
constexpr int kExitNotVerified = 3;

/// For --replay: reads and checks the recording, then takes its seed, frame time and events into
/// the options and the script, and its saved progress into `prefsText` (the store's file form).
bool PrepareReplay(SimOptions& options, InputScript& script, std::string& prefsText, std::string& error);

/// The script event as the input script writes it (without its frame).
nlohmann::json ScriptEventJson(const ScriptEvent& event);

/// Records the run the simulator plays, when asked to (--record, or --prefs for the best run).
class SimRecorder {
 public:
  /// Null when the run is not recorded; `error` set when the recording cannot start.
  static std::unique_ptr<SimRecorder> Start(const SimOptions& options, const sky::PrefsStore& prefs, std::string& error);

  /// An event applied now; it belongs to the next frame stepped.
  void Applied(const ScriptEvent& event) { pending_.push_back(ScriptEventJson(event)); }
  /// Frame `frame` is about to step: the events applied since the last step are its.
  void BeginFrame(long long frame);
  void OnPrefs(const sky::PrefsEvent& event, long long frame);
  /// Writes the --record file; false with the reason.
  bool Finish(long long frames, std::string& error) const;

 private:
  SimRecorder(const SimOptions& options, sky::RecordingHeader header);
  std::string recordPath_;
  sky::RunRecorder recorder_;
  std::optional<sky::BestRunKeeper> best_;
  std::vector<nlohmann::json> pending_;
  long long frame_ = 0;
};

/// --verify-score: watches the run's uploads to the board.
class ScoreCheck {
 public:
  explicit ScoreCheck(long long claimed) : claimed_(claimed) {}
  void OnTrace(const std::string& kind, const nlohmann::json& fields);
  /// The run has uploaded: nothing later changes the verdict.
  bool decided() const { return uploaded_.has_value(); }
  /// "" when the run uploaded exactly the claimed score, otherwise why not.
  std::string Verdict() const;

 private:
  long long claimed_;
  std::optional<long long> uploaded_;
};

}  // namespace sim
