#pragma once
// The best run's recording, kept in a file beside the saved progress. The preferences store
// holds the best time; the file holds the run that made it, with that time in its header. The
// two belong together only when the times are equal: the file is written (atomically: a
// temporary file renamed over the old one) right after the store has flushed a new best, so a
// crash between the two leaves the old file, whose time no longer matches, and no ghost is
// raced until the next best run; a mismatched pair is never taken for the best run.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "engine/prefs/PrefsValue.h"
#include "engine/replay/RunRecorder.h"

namespace sky {

/// "<folder>/<prefs file stem>.best-run.json" beside the preferences file.
std::filesystem::path BestRunPath(const std::filesystem::path& prefsFile);
/// Writes the recording (its header carrying the run time); "" on success, otherwise the reason.
std::string SaveBestRun(const std::filesystem::path& file, const Recording& recording);
/// The best run when the file is there, readable, and made by a run of exactly `bestTime`;
/// otherwise nothing, with the reason in `why` (empty when there is simply no file).
std::optional<Recording> LoadBestRun(const std::filesystem::path& file, float bestTime, std::string& why);

/// Watches the preferences store: when a new best time (`timeKey`, a float) is written and then
/// flushed, saves the run recorded so far, up to the current frame, as the best run. The flushes
/// that follow within a few minutes save it again, longer: what the player does after the finish
/// (typing the name the time is uploaded under) is part of the run a re-run must repeat.
class BestRunKeeper {
 public:
  BestRunKeeper(std::filesystem::path file, std::string timeKey, const RunRecorder& recorder,
                std::function<long long()> currentFrame)
      : file_(std::move(file)), timeKey_(std::move(timeKey)), recorder_(recorder), currentFrame_(std::move(currentFrame)) {}

  /// Feed every event of the store; returns the reason when a save failed ("" otherwise).
  std::string OnPrefs(const PrefsEvent& event);
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  std::string timeKey_;
  const RunRecorder& recorder_;
  std::function<long long()> currentFrame_;
  std::optional<float> pending_;
  std::optional<float> saved_;      ///< the best time last saved, while later flushes extend its run
  long long savedAtFrame_ = 0;
  /// Frames after the best during which a flush still extends its run (10 minutes at 60 a second).
  static constexpr long long kExtendFrames = 10LL * 60 * 60;
};

}  // namespace sky
