#pragma once
// A leaderboard kept in memory, optionally loaded from and saved to a JSON file: an array of
// {"name", "score"} objects (the server's answer shape). Uploads are kept as the server keeps
// them: one best (lowest) entry per name. One board serves every public key.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/leaderboard/LeaderboardBackend.h"

namespace sky::sdk {

class FileLeaderboardBackend : public LeaderboardBackend {
 public:
  /// An in-memory board, initially `entries`; nothing is written anywhere.
  explicit FileLeaderboardBackend(std::vector<LeaderboardEntry> entries = {});
  /// Loads `path` (a missing file is an empty board); false with a reason naming the file, the
  /// JSON path and what was expected for a malformed one. Uploads are written back to `path`.
  bool Open(const std::string& path, std::string& error);

  using LeaderboardBackend::Fetch;
  LeaderboardFetchResult Fetch(const std::string& publicKey, const LeaderboardQuery& query) override;
  LeaderboardUploadResult Upload(const LeaderboardUpload& upload) override;
  bool local() const override { return true; }

  /// Serves `track` (a pose track's JSON) as the ghost of the entry at `rank`, as the server
  /// serves the ghosts it made; kept in memory only. A board given none is never asked.
  void KeepGhost(int rank, nlohmann::json track);
  bool servesGhosts() const override;
  LeaderboardGhostResult FetchGhost(const std::string& publicKey, int rank) override;

  std::vector<LeaderboardEntry> entries() const;

  /// Parses the file format; false with a reason.
  static bool Parse(const std::string& text, const std::string& source, std::vector<LeaderboardEntry>& out,
                    std::string& error);

 private:
  bool Save(std::string& error) const;

  mutable std::mutex mutex_;
  std::vector<LeaderboardEntry> entries_;
  std::string path_;  ///< empty = memory only
  std::map<int, nlohmann::json> ghosts_;  ///< by rank
};

}  // namespace sky::sdk
