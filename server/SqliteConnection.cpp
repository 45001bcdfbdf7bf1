/*
 * Wraps SQLite's C calls so that failures arrive as SqliteError and prepared statements are
 * reused. A SqliteConnection owns the database handle and a cache of statements; Query lends one
 * of them out as a SqliteQuery, which binds values, steps through rows and hands the statement
 * back clean when it is destroyed. A query must therefore end before its connection does, and
 * before the same SQL is asked for again. BackupTo works beside this path, on a second handle of
 * its own that it closes whether the copy succeeds or fails.
 */
#include "server/SqliteConnection.h"

#include <sqlite3.h>

namespace skyserver {

// Extended codes keep the primary code in their low byte: SQLITE_CORRUPT_INDEX is 779, and 779 &
// 0xFF is 11, SQLITE_CORRUPT.
bool SqliteError::IsDamage() const {
  const int primary = code_ & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// The result of the reset is ignored because it only repeats the error of the last step, which
// Step has already thrown. Bindings outlive a reset, so they are cleared separately.
SqliteQuery::~SqliteQuery() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

void SqliteQuery::Check(int code, const char* what) const {
  if (code != SQLITE_OK) {
    throw SqliteError(std::string(what) + ": " + sqlite3_errmsg(db_), code);
  }
}

SqliteQuery& SqliteQuery::Bind(int index, std::int64_t value) {
  Check(sqlite3_bind_int64(statement_, index, value), "bind");
  return *this;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so a temporary string may be
// passed.
SqliteQuery& SqliteQuery::BindText(int index, std::string_view text) {
  Check(sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8),
        "bind");
  return *this;
}

SqliteQuery& SqliteQuery::BindBlob(int index, std::string_view bytes) {
  // A null pointer would bind SQL NULL; an empty value stays an empty blob.
  Check(sqlite3_bind_blob64(statement_, index, bytes.data() ? bytes.data() : "", bytes.size(), SQLITE_TRANSIENT),
        "bind");
  return *this;
}

bool SqliteQuery::Step() {
  const int code = sqlite3_step(statement_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  throw SqliteError(std::string("step: ") + sqlite3_errmsg(db_), sqlite3_extended_errcode(db_));
}

std::int64_t SqliteQuery::Int(int column) const { return sqlite3_column_int64(statement_, column); }

// The text is fetched before its length: sqlite3_column_text may convert the value, and the byte
// count must be that of the converted form. SQL NULL comes back as an empty string.
std::string SqliteQuery::Text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  const int length = sqlite3_column_bytes(statement_, column);
  return text ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

std::string SqliteQuery::Blob(int column) const {
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
  const int length = sqlite3_column_bytes(statement_, column);
  return bytes ? std::string(bytes, static_cast<std::size_t>(length)) : std::string();
}

SqliteConnection::SqliteConnection(const std::string& path, int busyTimeoutMs) {
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  const int code = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
  if (code != SQLITE_OK) {
    // A failed open usually still yields a handle, which carries the message and has to be closed
    // here, since the destructor does not run when a constructor throws.
    const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
    sqlite3_close(db_);
    db_ = nullptr;
    throw SqliteError("cannot open database " + path + ": " + message, code);
  }
  sqlite3_busy_timeout(db_, busyTimeoutMs);
  sqlite3_extended_result_codes(db_, 1);
}

SqliteConnection::~SqliteConnection() {
  // Statements go first: sqlite3_close refuses to close a connection that still has some.
  for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
  sqlite3_close(db_);
}

void SqliteConnection::Exec(const char* sql) {
  char* message = nullptr;
  if (const int code = sqlite3_exec(db_, sql, nullptr, nullptr, &message); code != SQLITE_OK) {
    const std::string text = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    throw SqliteError(std::string("exec: ") + text, sqlite3_extended_errcode(db_));
  }
}

SqliteQuery SqliteConnection::Query(const char* sql) {
  // The key is the pointer, not the text, so the lookup compares addresses. A buffer refilled with
  // other SQL would get the statement of its earlier content.
  auto found = statements_.find(sql);
  if (found == statements_.end()) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
        SQLITE_OK) {
      throw SqliteError(std::string("prepare: ") + sqlite3_errmsg(db_),
                        sqlite3_extended_errcode(db_));
    }
    found = statements_.emplace(sql, statement).first;
  }
  return SqliteQuery(db_, found->second);
}

std::int64_t SqliteConnection::Changes() const { return sqlite3_changes64(db_); }

void SqliteConnection::SetWalHook(std::function<void(int pages)> hook) {
  walHook_ = std::move(hook);
  sqlite3_wal_hook(
      db_,
      [](void* self, sqlite3*, const char*, int pages) {
        static_cast<SqliteConnection*>(self)->walHook_(pages);
        return SQLITE_OK;
      },
      this);
}

}  // namespace skyserver

namespace skyserver {

void SqliteConnection::BackupTo(const std::string& file) {
  sqlite3* target = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  int code = sqlite3_open_v2(file.c_str(), &target, flags, nullptr);
  if (code != SQLITE_OK) {
    const std::string message = target ? sqlite3_errmsg(target) : sqlite3_errstr(code);
    sqlite3_close(target);
    throw SqliteError("cannot create " + file + ": " + message, code);
  }
  sqlite3_backup* backup = sqlite3_backup_init(target, "main", db_, "main");
  if (backup == nullptr) {
    const std::string message = sqlite3_errmsg(target);
    sqlite3_close(target);
    throw SqliteError("backup into " + file + ": " + message);
  }
  // All pages in one step: the copy is one snapshot, and a WAL source lets writers go on.
  constexpr int kBusyPauseMs = 10;
  // A step that meets a lock copies nothing and can be repeated, so the loop pauses and tries
  // again; any other code ends it.
  for (code = sqlite3_backup_step(backup, -1); code == SQLITE_BUSY || code == SQLITE_LOCKED;
       code = sqlite3_backup_step(backup, -1)) {
    sqlite3_sleep(kBusyPauseMs);
  }
  sqlite3_backup_finish(backup);
  const std::string message = sqlite3_errmsg(target);
  // The copy takes over the source's journal mode along with its pages. Switching to DELETE leaves
  // a backup that is a single file without a WAL beside it.
  if (code == SQLITE_DONE) code = sqlite3_exec(target, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
  sqlite3_close(target);
  if (code != SQLITE_OK && code != SQLITE_DONE) {
    throw SqliteError("backup into " + file + ": " + message, code);
  }
}

}  // namespace skyserver
