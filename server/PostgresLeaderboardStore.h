#pragma once
// The leaderboard store on PostgreSQL, for several skyhop-server processes on one database (see
// LeaderboardStore.h for what every store guarantees). Each upload is one transaction: the
// name's row is locked while it is compared, a new name is inserted only if neither it nor a
// look-alike exists (unique on name and on skeleton, so two servers racing for a name end with
// one owner), and the board's version is raised in the same transaction, which is durable when
// COMMIT returns. Every change also sends a notification with the board's new version; each
// server listens, so its in-memory versions follow the other servers' changes within
// milliseconds, and reloads them all when its listening connection had to reconnect.
#include <atomic>
#include <cstdint>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "server/LeaderboardStore.h"
#include "server/PostgresConnection.h"

namespace skyserver {

class PostgresLeaderboardStore : public LeaderboardStore {
 public:
  /// Applies the schema's migrations (one server at a time) and starts listening for changes.
  explicit PostgresLeaderboardStore(PostgresPool& pool);
  ~PostgresLeaderboardStore() override;

  UploadResult Upload(const UploadRequest& upload) override;
  std::int64_t BoardVersion(std::string_view publicKey) override;
  BoardSnapshot ReadBoard(std::string_view publicKey) override;
  bool RemoveName(std::string_view publicKey, std::string_view name) override;
  std::vector<NameRecord> RecentNames(std::string_view publicKey, std::size_t count) override;
  /// PostgreSQL is backed up with its own tool: this throws with the pg_dump command to use.
  void Backup(const std::string& file) override;
  std::string instanceId() const override { return instanceId_; }

 private:
  void LoadVersions(PostgresConnection& db);
  void PublishVersion(std::string_view publicKey, std::int64_t version);
  void Listen();

  PostgresPool& pool_;
  std::string instanceId_;
  std::shared_mutex versionsMutex_;
  std::unordered_map<std::string, std::int64_t> versions_;  ///< by public key
  std::atomic<bool> stopping_{false};
  std::thread listener_;
};

}  // namespace skyserver
