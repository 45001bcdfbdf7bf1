/*
 * Runs changes through one writer thread and serves reads from pooled connections of their own.
 * Write queues a job and sleeps; RunWriter takes waiting jobs as a group, CommitGroup runs them in
 * one transaction, and the callers wake with their results. After a commit the WAL hook notes the
 * WAL's size: from checkpointPages on it wakes the checkpoint thread, and from walLimitPages on
 * RestartWal closes the gate that Read passes through and starts the WAL over.
 */
#include "server/Database.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "server/SecretHash.h"

namespace skyserver {
namespace {

constexpr int kPageBytes = 4096;

// Both settings belong to a connection, not to the file, so they have to be applied to each one
// that is opened.
void ConfigureConnection(SqliteConnection& connection, SyncMode sync) {
  connection.Exec(sync == SyncMode::Full ? "PRAGMA synchronous = FULL"
                                         : "PRAGMA synchronous = NORMAL");
  connection.Exec("PRAGMA foreign_keys = ON");
}

/// What an operator reads when the file is damaged: which file, and how to get the board back.
std::string DamageMessage(const std::string& path, const std::string& detail) {
  return "the database " + path + " is damaged (" + detail +
         "); skyhop-server does not serve a damaged board. Stop every process that uses it, move " +
         path + ", " + path + "-wal and " + path + "-shm aside (keep them for a closer look), " +
         "copy the last backup (made with skyhop-server --backup FILE) to " + path +
         " and start again";
}

/// The first problem PRAGMA quick_check reports, or empty when the file is sound.
std::string QuickCheck(SqliteConnection& connection) {
  auto check = connection.Query("PRAGMA quick_check");
  std::string first;
  int problems = 0;
  while (check.Step()) {
    const std::string line = check.Text(0);
    if (line == "ok") continue;
    if (problems++ == 0) first = line;
  }
  if (problems > 1) first += " and " + std::to_string(problems - 1) + " more";
  return first;
}

// SQLite changes this number when another connection has committed, but not for the connection's
// own commits, so the writer can tell foreign changes from its own.
std::int64_t DataVersion(SqliteConnection& connection) {
  auto version = connection.Query("PRAGMA data_version");
  return version.Step() ? version.Int(0) : 0;
}

/// fsync of a file or folder; false when it cannot be opened or synced.
bool SyncPath(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

}  // namespace

Database::Database(const DatabaseSettings& settings) : settings_(settings) {
  if (settings_.path.empty() || settings_.path == ":memory:" ||
      settings_.path.rfind("file:", 0) == 0) {
    // Readers and the writer are separate connections; they must open the same file.
    throw SqliteError("the database must be a file path, got '" + settings_.path + "'");
  }
  try {
    Open();
  } catch (const SqliteError& error) {
    if (error.IsDamage()) throw SqliteError(DamageMessage(settings_.path, error.what()), error.code());
    const std::string message = error.what();
    if (message.find(settings_.path) != std::string::npos) throw;
    throw SqliteError("the database " + settings_.path + ": " + message, error.code());
  }
  // The threads start last: when Open throws, the destructor does not run, and nothing would stop
  // and join them.
  writerThread_ = std::thread([this] { RunWriter(); });
  checkpointThread_ = std::thread([this] { RunCheckpoints(); });
}

void Database::Open() {
  writer_ = Connect();
  writer_->Exec("PRAGMA journal_mode = WAL");
  {
    auto mode = writer_->Query("PRAGMA journal_mode");
    if (!mode.Step() || mode.Text(0) != "wal") {
      throw SqliteError("the database " + settings_.path + " cannot use WAL mode");
    }
  }
  if (settings_.checkOnOpen) {
    if (const std::string problem = QuickCheck(*writer_); !problem.empty()) {
      throw SqliteError(DamageMessage(settings_.path, "quick_check: " + problem));
    }
  }
  const std::string sizeLimit = "PRAGMA journal_size_limit = " +
                                std::to_string(std::int64_t{settings_.walLimitPages} * kPageBytes);
  writer_->Exec(sizeLimit.c_str());

  // BEGIN IMMEDIATE takes the write lock at once and INSERT OR IGNORE keeps an id that is already
  // there, so processes that start together on a new file end up with the same one.
  writer_->Exec("BEGIN IMMEDIATE");
  writer_->Exec("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
  {
    auto insert = writer_->Query("INSERT OR IGNORE INTO meta (key, value) VALUES ('instance', ?1)");
    insert.BindText(1, ToHex(RandomBytes(8)));
    insert.Step();
  }
  {
    auto select = writer_->Query("SELECT value FROM meta WHERE key = 'instance'");
    if (select.Step()) instanceId_ = select.Text(0);
  }
  writer_->Exec("COMMIT");
  dataVersion_ = DataVersion(*writer_);

  checkpointer_ = Connect();
  // Called on the writer thread from within a commit, so it only notes the size and sets a flag;
  // the copying is left to RunCheckpoints.
  writer_->SetWalHook([this](int pages) {
    walPages_ = pages;
    if (pages < settings_.checkpointPages) return;
    {
      std::lock_guard lock(checkpointMutex_);
      checkpointWanted_ = true;
    }
    checkpointWake_.notify_one();
  });
}

// The writer ends first because its commits can still wake the checkpoint thread. Jobs already
// queued are finished, as RunWriter looks at the stop flag only when the queue is empty; later
// ones are refused by Write.
Database::~Database() {
  {
    std::lock_guard lock(queueMutex_);
    writerStopping_ = true;
  }
  queueWake_.notify_one();
  if (writerThread_.joinable()) writerThread_.join();
  {
    std::lock_guard lock(checkpointMutex_);
    checkpointStopping_ = true;
  }
  checkpointWake_.notify_one();
  if (checkpointThread_.joinable()) checkpointThread_.join();
}

std::unique_ptr<SqliteConnection> Database::Connect() const {
  auto connection = std::make_unique<SqliteConnection>(settings_.path, settings_.busyTimeoutMs);
  ConfigureConnection(*connection, settings_.sync);
  return connection;
}

// The handler runs on the writer thread with handlerMutex_ held, so it must not call this
// function. Once this returns, the old handler is no longer running.
void Database::SetExternalChangeHandler(std::function<void(SqliteConnection&)> handler) {
  std::lock_guard lock(handlerMutex_);
  externalChange_ = std::move(handler);
}

// Blocks until the change is committed or has failed, and rethrows the failure. fn and committed
// run on the writer thread, so neither may call Write, which would wait for its own thread. Nor
// may a Read callback call it: the writer can be waiting for that read to end.
void Database::Write(const std::function<void(SqliteConnection&)>& fn,
                     const std::function<void()>& committed) {
  Job job{&fn, committed ? &committed : nullptr, nullptr};
  std::unique_lock lock(queueMutex_);
  if (writerStopping_) throw SqliteError("the database " + settings_.path + " is closing");
  // The queue points into this stack frame, which stays alive because the wait below ends only
  // when the writer has set done.
  queue_.push_back(&job);
  queueWake_.notify_one();
  job.wake.wait(lock, [&] { return job.done; });
  if (job.error) std::rethrow_exception(job.error);
}

void Database::RunWriter() {
  std::vector<Job*> group;
  std::unique_lock lock(queueMutex_);
  for (;;) {
    if (queue_.empty()) {
      if (writerStopping_) return;
      const bool woken = queueWake_.wait_for(lock, std::chrono::milliseconds(externalCheckMs),
                                             [this] { return !queue_.empty() || writerStopping_; });
      if (!woken) {
        lock.unlock();
        LookForExternalChanges(false);
        lock.lock();
      }
      continue;
    }
    while (!queue_.empty() && group.size() < kMaxGroup) {
      group.push_back(queue_.front());
      queue_.pop_front();
    }
    lock.unlock();
    CommitGroup(group);
    lock.lock();
    // Under the lock: a caller can only return (and drop its job) once the lock is free.
    for (Job* job : group) {
      job->done = true;
      job->wake.notify_one();
    }
    group.clear();
  }
}

// Savepoints keep the changes apart: if the second of three throws, it alone is undone and gets
// the error, while the first and third are committed together. If the transaction itself fails,
// the jobs without an error of their own get that one.
void Database::CommitGroup(std::vector<Job*>& group) {
  const auto failAll = [&](std::exception_ptr error) {
    for (Job* job : group) {
      if (!job->error) job->error = error;
    }
  };
  try {
    writer_->Exec("BEGIN IMMEDIATE");
  } catch (...) {
    failAll(std::current_exception());
    return;
  }
  try {
    // With the write lock held no other process can commit, so the handler has caught up with
    // foreign changes before the first job runs on top of them.
    LookForExternalChanges(true);
    for (Job* job : group) {
      writer_->Exec("SAVEPOINT change");
      try {
        (*job->apply)(*writer_);
        writer_->Exec("RELEASE change");
      } catch (...) {
        job->error = std::current_exception();
        // Only this change is undone; a failure here leaves the transaction unknown and ends
        // the whole group below.
        writer_->Exec("ROLLBACK TO change");
        writer_->Exec("RELEASE change");
      }
    }
    writer_->Exec("COMMIT");
  } catch (...) {
    failAll(std::current_exception());
    try {
      writer_->Exec("ROLLBACK");
    } catch (const SqliteError&) {
      // COMMIT may have failed after SQLite already rolled back; nothing is left to undo.
    }
    return;
  }
  // Runs after the commit and before the callers wake, in queue order. An exception from a
  // callback reaches its caller, but the change stays committed.
  for (Job* job : group) {
    if (job->error || job->committed == nullptr) continue;
    try {
      (*job->committed)();
    } catch (...) {
      job->error = std::current_exception();
    }
  }
  if (walPages_ >= settings_.walLimitPages) RestartWal();
}

void Database::RestartWal() {
  // Readers kept the background checkpoints from finishing. With no write and no read of this
  // process in between, the checkpoint copies everything and the next commit starts the WAL
  // over; only another process's reader can still hold it up (for the busy timeout).
  {
    std::unique_lock lock(gateMutex_);
    // Closing the gate before waiting keeps a steady flow of new reads from holding off the
    // restart for ever.
    gateClosed_ = true;
    gateWake_.wait(lock, [this] { return readsUnderWay_ == 0; });
  }
  try {
    std::lock_guard running(checkpointRunning_);
    auto checkpoint = writer_->Query("PRAGMA wal_checkpoint(RESTART)");
    // The first column is nonzero when the checkpoint was blocked; walPages_ then keeps its value,
    // so the next group can try again.
    if (checkpoint.Step() && checkpoint.Int(0) != 0) {
      std::cerr << "skyhop-server: the WAL of " << settings_.path
                << " could not start over: another process keeps reading it" << std::endl;
    } else {
      walPages_ = 0;
    }
  } catch (const SqliteError& error) {
    std::cerr << "skyhop-server: checkpoint of " << settings_.path << " failed: " << error.what()
              << std::endl;
  }
  {
    std::lock_guard lock(gateMutex_);
    gateClosed_ = false;
  }
  gateWake_.notify_all();
}

// Within CommitGroup the handler joins the open transaction, and a failure is passed on to end the
// group. From the idle writer it gets a transaction of its own, and an SqliteError is only logged.
void Database::LookForExternalChanges(bool insideTransaction) {
  try {
    const std::int64_t version = DataVersion(*writer_);
    if (version == dataVersion_) return;
    dataVersion_ = version;
    std::lock_guard lock(handlerMutex_);
    if (!externalChange_) return;
    if (insideTransaction) {
      externalChange_(*writer_);
      return;
    }
    writer_->Exec("BEGIN");
    try {
      externalChange_(*writer_);
      writer_->Exec("COMMIT");
    } catch (...) {
      writer_->Exec("ROLLBACK");
      throw;
    }
  } catch (const SqliteError& error) {
    if (insideTransaction) throw;
    std::cerr << "skyhop-server: reading changes to " << settings_.path
              << " by another process failed: " << error.what() << std::endl;
  }
}

void Database::RunCheckpoints() {
  std::unique_lock lock(checkpointMutex_);
  for (;;) {
    checkpointWake_.wait(lock, [this] { return checkpointWanted_ || checkpointStopping_; });
    if (checkpointStopping_) return;
    // Cleared before the work, so a commit that asks during this checkpoint gets another round.
    checkpointWanted_ = false;
    lock.unlock();
    try {
      // PASSIVE never blocks the writer or the readers; what it cannot copy yet waits for the
      // next round.
      std::lock_guard running(checkpointRunning_);
      checkpointer_->Exec("PRAGMA wal_checkpoint(PASSIVE)");
    } catch (const SqliteError& error) {
      std::cerr << "skyhop-server: checkpoint of " << settings_.path << " failed: " << error.what()
                << std::endl;
    }
    lock.lock();
  }
}

std::unique_ptr<SqliteConnection> Database::TakeReader() {
  {
    std::lock_guard lock(poolMutex_);
    if (!readers_.empty()) {
      auto connection = std::move(readers_.back());
      readers_.pop_back();
      return connection;
    }
  }
  auto connection = Connect();
  connection->Exec("PRAGMA query_only = ON");
  return connection;
}

void Database::ReturnReader(std::unique_ptr<SqliteConnection> connection) {
  std::lock_guard lock(poolMutex_);
  readers_.push_back(std::move(connection));
}

// The statements of fn share one transaction and so see one snapshot. fn must not call Read again:
// if the gate closes in between, the inner call waits for the gate while RestartWal waits for the
// outer one.
void Database::Read(const std::function<void(SqliteConnection&)>& fn) {
  {
    std::unique_lock lock(gateMutex_);
    gateWake_.wait(lock, [this] { return !gateClosed_; });
    ++readsUnderWay_;
  }
  // Declared before the connection and so destroyed after it: the count drops on every way out,
  // and only once the connection is back in the pool or closed.
  struct LeaveGate {
    Database& database;
    ~LeaveGate() {
      std::lock_guard lock(database.gateMutex_);
      if (--database.readsUnderWay_ == 0) database.gateWake_.notify_all();
    }
  } leave{*this};
  auto connection = TakeReader();
  connection->Exec("BEGIN");
  try {
    fn(*connection);
    connection->Exec("COMMIT");
  } catch (...) {
    bool clean = true;
    try {
      connection->Exec("ROLLBACK");
    } catch (const SqliteError&) {
      clean = false;  // unknown state: drop the connection rather than pool it
    }
    if (clean) ReturnReader(std::move(connection));
    throw;
  }
  ReturnReader(std::move(connection));
}

// Builds the copy beside the target and renames it at the end, so an earlier backup stays whole
// until the new one is complete. The sync has to precede the rename, or a power cut could leave
// the final name on data that never reached the disk.
void Database::Backup(const std::string& file) {
  std::error_code ignored;
  const auto same = [&](const std::string& a, const std::string& b) {
    return std::filesystem::weakly_canonical(a, ignored) == std::filesystem::weakly_canonical(b, ignored);
  };
  for (const char* suffix : {"", "-wal", "-shm"}) {
    if (same(file, settings_.path + suffix)) {
      throw SqliteError("the backup " + file + " would overwrite the database's own files");
    }
  }
  const std::string partial = file + ".partial";
  std::filesystem::remove(partial, ignored);
  try {
    Connect()->BackupTo(partial);
  } catch (...) {
    std::filesystem::remove(partial, ignored);
    throw;
  }
  if (!SyncPath(partial, O_RDONLY) || std::rename(partial.c_str(), file.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    std::filesystem::remove(partial, ignored);
    throw SqliteError("cannot write the backup " + file + ": " + reason);
  }
  // The rename is recorded in the folder, which needs a sync of its own to survive a power cut. A
  // plain 'copy.db' has no parent path, so '.' is synced.
  const std::filesystem::path folder = std::filesystem::path(file).parent_path();
  SyncPath(folder.empty() ? "." : folder.string(), O_RDONLY | O_DIRECTORY);
}

}  // namespace skyserver
