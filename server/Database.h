#pragma once
// The server's SQLite file in WAL mode: one writer thread with its own connection, and a pool of
// reader connections that read concurrently from their own snapshots.
//
// Group commit: Write queues its change and waits. The writer thread takes every change queued
// at that moment (up to kMaxGroup) into one transaction, each change in its own savepoint, and
// commits once; each caller returns only after the commit that holds its change. So one commit
// (and with SyncMode::Full one disk sync) carries many uploads, and an answered upload is
// committed like before.
//
// Durability: with WAL, synchronous=NORMAL writes every commit into the WAL file with write(2)
// before returning, so a killed process (SIGKILL, crash) loses nothing: the data sits in the
// kernel's page cache and reaches the disk anyway. Only a power cut or kernel crash can lose the
// last commits, because NORMAL syncs the WAL at checkpoints only; SyncMode::Full syncs every
// commit and covers that too.
//
// The WAL stays bounded: a background connection copies it back into the database (a PASSIVE
// checkpoint, never blocking anyone) once it holds checkpointPages; should it still reach
// walLimitPages, because readers keep old frames alive, the writer itself checkpoints with
// RESTART between two groups: it holds new reads back for that moment (they wait at a gate; a
// read takes about a millisecond, and most fetches are answered from memory without one),
// waits for the reads under way, and lets the next commit write the WAL from its start. The
// file therefore never holds much more than walLimitPages plus one group's pages (16 MB and
// what at most kMaxGroup changes write), and journal_size_limit cuts it back to walLimitPages.
//
// Damage: opening runs PRAGMA quick_check and refuses a damaged file; every error while opening
// names the file.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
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
  int checkpointPages = 256;         ///< WAL pages (4 KB each) that start a background checkpoint
  int walLimitPages = 4096;          ///< WAL pages after which the writer checkpoints itself
  bool checkOnOpen = true;           ///< run PRAGMA quick_check when opening
};

class Database {
 public:
  /// Changes one group may hold; a bound on the WAL's growth between two checkpoints.
  static constexpr std::size_t kMaxGroup = 256;

  /// Opens (and creates) the file, checks it and starts the writer. Throws SqliteError naming the
  /// file when it cannot be opened, is not a database, or is damaged.
  explicit Database(const DatabaseSettings& settings);
  /// Commits what is queued, then stops the writer and the checkpointer.
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  /// Runs fn inside one read transaction (a consistent snapshot) on a pooled connection.
  void Read(const std::function<void(SqliteConnection&)>& fn);
  /// Runs fn on the writer thread inside a savepoint of the next group and returns once that
  /// group is committed. When fn throws, only its own changes are undone and the exception comes
  /// back here; when the commit fails, every change of the group fails with its error.
  /// `committed`, when given, runs on the writer thread right after the commit, before this
  /// returns, in the order of the changes (what the writer publishes in memory goes there).
  void Write(const std::function<void(SqliteConnection&)>& fn,
             const std::function<void()>& committed = {});

  /// Runs on the writer thread, inside a transaction, whenever another process (an operator
  /// command, another server) has committed to the file since the writer last looked: before a
  /// group, and about every externalCheckMs while idle. Setting an empty one (as its owner goes
  /// away) waits for a call under way to end.
  void SetExternalChangeHandler(std::function<void(SqliteConnection&)> handler);

  /// A consistent copy of the whole database into `file` with SQLite's online backup, while
  /// writes go on. The copy is written next to `file` and renamed onto it once complete, so a
  /// failed backup never leaves a truncated file under that name.
  void Backup(const std::string& file);

  const std::string& path() const { return settings_.path; }
  /// Random id made when the file was created; tells apart two databases in cache tags.
  const std::string& instanceId() const { return instanceId_; }

  /// ms the idle writer waits between two looks for changes by other processes.
  int externalCheckMs = 250;

 private:
  struct Job {
    const std::function<void(SqliteConnection&)>* apply;
    const std::function<void()>* committed;
    std::exception_ptr error;
    bool done = false;
    std::condition_variable wake;
  };

  void Open();
  std::unique_ptr<SqliteConnection> Connect() const;
  std::unique_ptr<SqliteConnection> TakeReader();
  void ReturnReader(std::unique_ptr<SqliteConnection> connection);
  void RunWriter();
  void CommitGroup(std::vector<Job*>& group);
  void LookForExternalChanges(bool insideTransaction);
  void RunCheckpoints();
  void RestartWal();

  DatabaseSettings settings_;
  std::string instanceId_;

  std::unique_ptr<SqliteConnection> writer_;
  std::mutex handlerMutex_;  ///< held while the handler runs and while it is replaced
  std::function<void(SqliteConnection&)> externalChange_;
  std::int64_t dataVersion_ = 0;  ///< writer thread only
  int walPages_ = 0;              ///< writer thread only: pages in the WAL after the last commit
  std::mutex queueMutex_;
  std::condition_variable queueWake_;
  std::deque<Job*> queue_;
  bool writerStopping_ = false;
  std::thread writerThread_;

  std::mutex gateMutex_;
  std::condition_variable gateWake_;
  int readsUnderWay_ = 0;
  bool gateClosed_ = false;  ///< the writer is restarting the WAL: new reads wait

  std::mutex poolMutex_;
  std::vector<std::unique_ptr<SqliteConnection>> readers_;

  std::unique_ptr<SqliteConnection> checkpointer_;
  /// Held by whoever checkpoints: SQLite lets a second checkpoint fail at once, not wait.
  std::mutex checkpointRunning_;
  std::mutex checkpointMutex_;
  std::condition_variable checkpointWake_;
  bool checkpointWanted_ = false;
  bool checkpointStopping_ = false;
  std::thread checkpointThread_;
};

}  // namespace skyserver
