#pragma once
// One SQLite connection with its prepared statements. A connection is used by one thread at a
// time (the pool in Database hands it out), so it is opened without SQLite's own mutex.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace skyserver {

class SqliteError : public std::runtime_error {
 public:
  explicit SqliteError(const std::string& message, int code = 0)
      : std::runtime_error(message), code_(code) {}
  /// SQLite's extended result code, 0 when the error did not come from SQLite.
  int code() const { return code_; }
  /// The file is not a database or its pages are damaged.
  bool IsDamage() const;

 private:
  int code_;
};

/// A prepared statement in use. Parameters are bound by 1-based index; the statement is reset
/// and its bindings cleared when the query goes out of scope, so no read snapshot stays open.
class SqliteQuery {
 public:
  SqliteQuery(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
  ~SqliteQuery();
  SqliteQuery(const SqliteQuery&) = delete;
  SqliteQuery& operator=(const SqliteQuery&) = delete;

  SqliteQuery& Bind(int index, std::int64_t value);
  SqliteQuery& BindText(int index, std::string_view text);
  SqliteQuery& BindBlob(int index, std::string_view bytes);

  /// Runs to the next row: true when a row is there, false when the statement is done.
  bool Step();
  std::int64_t Int(int column) const;
  std::string Text(int column) const;
  std::string Blob(int column) const;

 private:
  void Check(int code, const char* what) const;
  sqlite3* db_;
  sqlite3_stmt* statement_;
};

class SqliteConnection {
 public:
  /// Opens (and creates) the database file; busy waits up to busyTimeoutMs for other writers.
  SqliteConnection(const std::string& path, int busyTimeoutMs);
  ~SqliteConnection();
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  /// Runs SQL text without parameters (schema, pragmas, transaction control).
  void Exec(const char* sql);
  /// The statement for this SQL text, prepared on first use and kept for the connection's life.
  /// The SQL must be a string literal: parameters are always bound, never pasted in.
  SqliteQuery Query(const char* sql);
  /// Rows changed by the last INSERT, UPDATE or DELETE.
  std::int64_t Changes() const;
  /// Called after each commit with the number of pages now in the WAL file. The hook must not
  /// use this connection. Replaces SQLite's automatic checkpoint on this connection.
  void SetWalHook(std::function<void(int pages)> hook);
  /// Copies the whole database into a new file at `file` with the online backup API: one
  /// consistent snapshot, taken while other connections go on writing.
  void BackupTo(const std::string& file);

 private:
  sqlite3* db_ = nullptr;
  std::unordered_map<const char*, sqlite3_stmt*> statements_;
  std::function<void(int)> walHook_;
};

}  // namespace skyserver
