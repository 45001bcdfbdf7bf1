#pragma once
// The leaderboard store on PostgreSQL, for several skyhop-server processes on one database (see
// LeaderboardStore.h for what every store guarantees). Uploads are committed in groups, as on
// SQLite: one writer connection per server takes the uploads queued at that moment into one
// transaction, each in its own savepoint, and answers each after the COMMIT returns (durable).
// In it the name's row is locked while it is compared, a new name is inserted only if neither it
// nor a look-alike exists (unique on name and on skeleton, so two servers racing for a name end
// with one owner), and each changed board's version is raised once, at the end, so the board's
// row is locked only for the commit. Every change also sends a notification with the board's
// new version; each
// server listens, so its in-memory versions follow the other servers' changes within
// milliseconds, and reloads them all when its listening connection had to reconnect.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/LeaderboardStore.h"
#include "server/PostgresConnection.h"

namespace skyserver {

class PostgresLeaderboardStore : public LeaderboardStore {
 public:
  /// Applies the schema's migrations (one server at a time) and starts listening for changes.
  explicit PostgresLeaderboardStore(PostgresPool& pool);
  ~PostgresLeaderboardStore() override;

  UploadResult Upload(const UploadRequest& upload) override;
  UploadOutcome Preview(const UploadRequest& upload) override;
  EntryRun ReadRun(std::string_view publicKey, int rank) override;
  std::int64_t BoardVersion(std::string_view publicKey) override;
  BoardSnapshot ReadBoard(std::string_view publicKey) override;
  BoardSnapshot ReadTop(std::string_view publicKey, std::size_t count,
                        std::string_view name) override;
  bool RemoveName(std::string_view publicKey, std::string_view name) override;
  std::vector<NameRecord> RecentNames(std::string_view publicKey, std::size_t count) override;
  /// PostgreSQL is backed up with its own tool: this throws with the pg_dump command to use.
  void Backup(const std::string& file) override;
  std::string instanceId() const override { return instanceId_; }

 private:
  /// Uploads one group may hold.
  static constexpr std::size_t kMaxGroup = 256;

  struct Job {
    const UploadRequest* upload;
    const std::string* skeleton;
    UploadResult result;
    std::exception_ptr error;
    bool done = false;
    std::condition_variable wake;
  };

  void RunWriter();
  void CommitGroup(PostgresConnection& db, std::vector<Job*>& group);
  void LoadVersions(PostgresConnection& db);
  void PublishVersion(std::string_view publicKey, std::int64_t version);
  void Listen();

  PostgresPool& pool_;
  std::string instanceId_;
  std::shared_mutex versionsMutex_;
  std::unordered_map<std::string, std::int64_t> versions_;  ///< by public key
  std::mutex queueMutex_;
  std::condition_variable queueWake_;
  std::deque<Job*> queue_;
  bool writerStopping_ = false;
  std::thread writer_;

  std::atomic<bool> stopping_{false};
  std::thread listener_;
};

}  // namespace skyserver
