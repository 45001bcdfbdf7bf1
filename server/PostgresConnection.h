#pragma once
// PostgreSQL through libpq: one connection with its prepared statements, and a pool of them that
// the stores share. Parameters are always bound (text, or binary for bytes), never pasted into
// SQL; results come back as text.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

namespace skyserver {

class PostgresError : public std::runtime_error {
 public:
  explicit PostgresError(const std::string& message, std::string sqlState = {})
      : std::runtime_error(message), sqlState_(std::move(sqlState)) {}
  /// The SQLSTATE code ("40001" ...), empty when the error did not come from the server.
  const std::string& sqlState() const { return sqlState_; }

 private:
  std::string sqlState_;
};

/// True for a postgresql:// or postgres:// connection URL.
bool IsPostgresUrl(std::string_view text);
/// The URL with its password replaced by "***", for messages.
std::string RedactedUrl(const std::string& url);

/// One bound parameter.
struct PgParam {
  std::string value;
  bool binary = false;
  static PgParam Text(std::string_view text) { return {std::string(text), false}; }
  static PgParam Int(std::int64_t number) { return {std::to_string(number), false}; }
  static PgParam Bytes(std::string_view bytes) { return {std::string(bytes), true}; }
};

class PgResult {
 public:
  explicit PgResult(pg_result* result) : result_(result) {}
  ~PgResult();
  PgResult(PgResult&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
  PgResult(const PgResult&) = delete;
  PgResult& operator=(const PgResult&) = delete;

  int rows() const;
  std::string Text(int row, int column) const;
  std::int64_t Int(int row, int column) const;
  /// A bytea column, decoded.
  std::string Bytes(int row, int column) const;

 private:
  pg_result* result_;
};

class PostgresConnection {
 public:
  /// Connects; throws PostgresError naming the (redacted) URL when it cannot.
  explicit PostgresConnection(const std::string& url);
  ~PostgresConnection();
  PostgresConnection(const PostgresConnection&) = delete;
  PostgresConnection& operator=(const PostgresConnection&) = delete;

  /// SQL without parameters (schema, transaction control, LISTEN).
  void Exec(const char* sql);
  /// The SQL text, prepared on this connection at first use and kept; `sql` must be a literal.
  PgResult Run(const char* sql, const std::vector<PgParam>& params = {});
  /// Whether the connection still works.
  bool healthy() const;
  /// The socket to wait on for notifications.
  int socket() const;
  /// Reads what has arrived and hands every notification's payload to `handle`; false when the
  /// connection is gone.
  bool TakeNotifications(const std::function<void(const std::string& payload)>& handle);

 private:
  [[noreturn]] void Fail(const std::string& what, pg_result* result);
  pg_conn* connection_ = nullptr;
  std::string url_;
  std::vector<std::pair<const char*, std::string>> prepared_;  ///< sql literal -> statement name
};

/// Connections handed out one at a time; a connection that failed is dropped, not reused.
class PostgresPool {
 public:
  explicit PostgresPool(std::string url) : url_(std::move(url)) {}

  /// Runs fn in one transaction on a pooled connection; commits when it returns (durable: the
  /// server's synchronous_commit), rolls back when it throws. A transaction that fails for a
  /// serialization conflict or a deadlock is run again, a few times.
  void Transaction(const std::function<void(PostgresConnection&)>& fn);
  const std::string& url() const { return url_; }

 private:
  std::unique_ptr<PostgresConnection> Take();
  void Give(std::unique_ptr<PostgresConnection> connection);

  std::string url_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<PostgresConnection>> idle_;
};

}  // namespace skyserver
