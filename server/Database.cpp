#include "server/Database.h"

#include <iostream>

#include "server/SecretHash.h"

namespace skyserver {
namespace {

/// Caps the WAL file after a checkpoint so a burst of uploads does not leave it huge.
constexpr const char* kJournalSizeLimit = "PRAGMA journal_size_limit = 67108864";

void ConfigureConnection(SqliteConnection& connection, SyncMode sync) {
  connection.Exec(sync == SyncMode::Full ? "PRAGMA synchronous = FULL"
                                         : "PRAGMA synchronous = NORMAL");
  connection.Exec("PRAGMA foreign_keys = ON");
}

}  // namespace

Database::Database(const DatabaseSettings& settings) : settings_(settings) {
  if (settings_.path.empty() || settings_.path == ":memory:" ||
      settings_.path.rfind("file:", 0) == 0) {
    // Readers and the writer are separate connections; they must open the same file.
    throw SqliteError("the database must be a file path, got '" + settings_.path + "'");
  }
  writer_ = std::make_unique<SqliteConnection>(settings_.path, settings_.busyTimeoutMs);
  writer_->Exec("PRAGMA journal_mode = WAL");
  {
    auto mode = writer_->Query("PRAGMA journal_mode");
    if (!mode.Step() || mode.Text(0) != "wal") {
      throw SqliteError("the database " + settings_.path + " cannot use WAL mode");
    }
  }
  writer_->Exec(kJournalSizeLimit);
  ConfigureConnection(*writer_, settings_.sync);

  Write([&](SqliteConnection& db) {
    db.Exec("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    auto insert = db.Query("INSERT OR IGNORE INTO meta (key, value) VALUES ('instance', ?1)");
    insert.BindText(1, ToHex(RandomBytes(8)));
    insert.Step();
  });
  Read([&](SqliteConnection& db) {
    auto select = db.Query("SELECT value FROM meta WHERE key = 'instance'");
    if (select.Step()) instanceId_ = select.Text(0);
  });

  checkpointer_ = std::make_unique<SqliteConnection>(settings_.path, settings_.busyTimeoutMs);
  ConfigureConnection(*checkpointer_, settings_.sync);
  writer_->SetWalHook([this](int pages) {
    if (pages < settings_.checkpointPages) return;
    {
      std::lock_guard lock(checkpointMutex_);
      checkpointWanted_ = true;
    }
    checkpointWake_.notify_one();
  });
  checkpointThread_ = std::thread([this] { RunCheckpoints(); });
}

Database::~Database() {
  {
    std::lock_guard lock(checkpointMutex_);
    stopping_ = true;
  }
  checkpointWake_.notify_one();
  if (checkpointThread_.joinable()) checkpointThread_.join();
}

void Database::RunCheckpoints() {
  std::unique_lock lock(checkpointMutex_);
  for (;;) {
    checkpointWake_.wait(lock, [this] { return checkpointWanted_ || stopping_; });
    if (stopping_) return;
    checkpointWanted_ = false;
    lock.unlock();
    try {
      // PASSIVE never blocks the writer or the readers; what it cannot copy yet waits for the
      // next round.
      checkpointer_->Exec("PRAGMA wal_checkpoint(PASSIVE)");
    } catch (const SqliteError& error) {
      std::cerr << "skyhop-server: checkpoint failed: " << error.what() << std::endl;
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
  auto connection = std::make_unique<SqliteConnection>(settings_.path, settings_.busyTimeoutMs);
  ConfigureConnection(*connection, settings_.sync);
  connection->Exec("PRAGMA query_only = ON");
  return connection;
}

void Database::ReturnReader(std::unique_ptr<SqliteConnection> connection) {
  std::lock_guard lock(poolMutex_);
  readers_.push_back(std::move(connection));
}

void Database::Read(const std::function<void(SqliteConnection&)>& fn) {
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

void Database::Write(const std::function<void(SqliteConnection&)>& fn) {
  std::lock_guard lock(writeMutex_);
  writer_->Exec("BEGIN IMMEDIATE");
  try {
    fn(*writer_);
    writer_->Exec("COMMIT");
  } catch (...) {
    try {
      writer_->Exec("ROLLBACK");
    } catch (const SqliteError&) {
      // COMMIT may have failed after SQLite already rolled back; nothing is left to undo.
    }
    throw;
  }
}

}  // namespace skyserver
