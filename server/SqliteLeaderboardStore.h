#pragma once
// The leaderboard store on the server's SQLite file (see LeaderboardStore.h for what every store
// guarantees). Uploads go through the database's group-commit writer; board versions live in
// memory, set by the writer after each commit and reloaded when another process (an operator
// command) has changed the file.
#include <cstdint>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/Database.h"
#include "server/LeaderboardStore.h"

namespace skyserver {

class SqliteLeaderboardStore : public LeaderboardStore {
 public:
  /// Creates the tables when the file is new and brings older files up to date.
  explicit SqliteLeaderboardStore(Database& database);
  ~SqliteLeaderboardStore() override;

  UploadResult Upload(const UploadRequest& upload) override;
  UploadOutcome Preview(const UploadRequest& upload) override;
  EntryRun ReadRun(std::string_view publicKey, int rank) override;
  std::int64_t BoardVersion(std::string_view publicKey) override;
  BoardSnapshot ReadBoard(std::string_view publicKey) override;
  BoardSnapshot ReadTop(std::string_view publicKey, std::size_t count,
                        std::string_view name) override;
  bool RemoveName(std::string_view publicKey, std::string_view name) override;
  std::vector<NameRecord> RecentNames(std::string_view publicKey, std::size_t count) override;
  void Backup(const std::string& file) override;
  std::string instanceId() const override { return database_.instanceId(); }

 private:
  void Migrate(SqliteConnection& db);
  void LoadVersions(SqliteConnection& db);
  void PublishVersion(std::string_view publicKey, std::int64_t version);

  Database& database_;
  std::shared_mutex versionsMutex_;
  std::unordered_map<std::string, std::int64_t> versions_;  ///< by public key
};

}  // namespace skyserver
