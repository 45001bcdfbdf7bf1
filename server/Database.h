#pragma once
// The server's SQLite file in WAL mode: one writer connection behind a mutex (writers queue in
// the process instead of spinning on SQLite's busy handler) and a pool of reader connections
// that read concurrently from their own snapshots.
//
// Durability: a transaction is committed before Write returns, and the answer is sent after.
// With WAL, synchronous=NORMAL writes every commit into the WAL file with write(2) before
// returning, so a killed process (SIGKILL, crash) loses nothing: the data sits in the kernel's
// page cache and reaches the disk anyway. Only a power cut or kernel crash can lose the last
// commits, because NORMAL syncs the WAL at checkpoints only; SyncMode::Full syncs every commit
// and covers that too, at the cost of one fsync per upload.
//
// Checkpoints (copying the WAL back into the database file, with its disk syncs) run on a
// background thread with its own connection, so an upload never waits for one.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/SqliteConnection.h"

namespace skyserver {

enum class SyncMode { Normal, Full };

struct DatabaseSettings {
  std::string path = "skyhop.db";  ///< database file; created on first start
  SyncMode sync = SyncMode::Normal;  ///< see the note above: Normal survives a killed process
  int busyTimeoutMs = 5000;          ///< ms: wait for another process holding the write lock
  int checkpointPages = 1000;        ///< WAL pages (4 KB each) that start a background checkpoint
};

class Database {
 public:
  explicit Database(const DatabaseSettings& settings);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  /// Runs fn inside one read transaction (a consistent snapshot) on a pooled connection.
  void Read(const std::function<void(SqliteConnection&)>& fn);
  /// Runs fn inside one write transaction; commits when fn returns, rolls back when it throws.
  void Write(const std::function<void(SqliteConnection&)>& fn);

  /// Random id made when the file was created; tells apart two databases in cache tags.
  const std::string& instanceId() const { return instanceId_; }

 private:
  std::unique_ptr<SqliteConnection> TakeReader();
  void ReturnReader(std::unique_ptr<SqliteConnection> connection);
  void RunCheckpoints();

  DatabaseSettings settings_;
  std::mutex writeMutex_;
  std::unique_ptr<SqliteConnection> writer_;
  std::mutex poolMutex_;
  std::vector<std::unique_ptr<SqliteConnection>> readers_;
  std::string instanceId_;

  std::unique_ptr<SqliteConnection> checkpointer_;
  std::mutex checkpointMutex_;
  std::condition_variable checkpointWake_;
  bool checkpointWanted_ = false;
  bool stopping_ = false;
  std::thread checkpointThread_;
};

}  // namespace skyserver
