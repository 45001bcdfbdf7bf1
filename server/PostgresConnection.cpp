/*
 * Runs SQL through libpq and turns its failures into PostgresError, which carries the SQLSTATE
 * when the server gave one. PostgresPool lends out connections; Transaction borrows one, runs the
 * callback between BEGIN and COMMIT, and uses the SQLSTATE to choose between starting over and
 * passing the error on. Results are requested as text, and PgResult's readers depend on that.
 */
#include "server/PostgresConnection.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <iostream>

namespace skyserver {
namespace {

// Counts the first try, so a transaction is repeated at most four times.
constexpr int kTransactionAttempts = 5;

bool Retryable(const std::string& sqlState) {
  return sqlState == "40001" || sqlState == "40P01";  // serialization failure, deadlock
}

/// libpq prints every notice on stderr by default. The migrations' "already exists, skipping"
/// notices come at each start of every server after the first and say nothing an operator can
/// act on; warnings and above still reach stderr.
void ReportWarningsOnly(void*, const pg_result* result) {
  // The nonlocalized severity stays in English whatever language the server reports in, so the
  // comparisons below hold.
  const char* field = PQresultErrorField(result, PG_DIAG_SEVERITY_NONLOCALIZED);
  const std::string_view severity = field ? field : "";
  if (severity == "NOTICE" || severity == "INFO" || severity == "LOG" ||
      severity.rfind("DEBUG", 0) == 0) {
    return;
  }
  std::cerr << "skyhop-server: PostgreSQL: " << PQresultErrorMessage(result) << std::flush;
}

}  // namespace

bool IsPostgresUrl(std::string_view text) {
  return text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0;
}

std::string RedactedUrl(const std::string& url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const std::size_t authorityEnd = url.find_first_of("/?", scheme + 3);
  const std::size_t at = url.rfind('@', authorityEnd);
  if (at == std::string::npos || at < scheme) return url;
  const std::size_t colon = url.find(':', scheme + 3);
  if (colon == std::string::npos || colon > at) return url;
  return url.substr(0, colon + 1) + "***" + url.substr(at);
}

PgResult::~PgResult() { PQclear(result_); }

int PgResult::rows() const { return PQntuples(result_); }

// An SQL NULL reads as an empty string here and as 0 in Int; neither tells it apart from a real
// value.
std::string PgResult::Text(int row, int column) const {
  return std::string(PQgetvalue(result_, row, column),
                     static_cast<std::size_t>(PQgetlength(result_, row, column)));
}

std::int64_t PgResult::Int(int row, int column) const {
  return std::strtoll(PQgetvalue(result_, row, column), nullptr, 10);
}

std::string PgResult::Bytes(int row, int column) const {
  std::size_t length = 0;
  // The column arrives as escaped text. The decoded buffer may hold zero bytes, so its length
  // comes from libpq, and libpq's own free must release it.
  unsigned char* bytes = PQunescapeBytea(
      reinterpret_cast<const unsigned char*>(PQgetvalue(result_, row, column)), &length);
  if (bytes == nullptr) throw PostgresError("cannot decode a bytea column");
  std::string out(reinterpret_cast<const char*>(bytes), length);
  PQfreemem(bytes);
  return out;
}

PostgresConnection::PostgresConnection(const std::string& url) : url_(url) {
  connection_ = PQconnectdb(url.c_str());
  if (PQstatus(connection_) != CONNECTION_OK) {
    // Copied before PQfinish frees the text. The destructor does not run when the constructor
    // throws, so the failed connection is released here.
    const std::string message = PQerrorMessage(connection_);
    PQfinish(connection_);
    connection_ = nullptr;
    throw PostgresError("cannot connect to " + RedactedUrl(url) + ": " + message);
  }
  PQsetNoticeReceiver(connection_, ReportWarningsOnly, nullptr);
}

PostgresConnection::~PostgresConnection() { PQfinish(connection_); }

// Always throws, and takes over the result: state and message are copied out before PQclear.
// Without a result the SQLSTATE is empty, which Transaction does not retry.
void PostgresConnection::Fail(const std::string& what, pg_result* result) {
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  std::string message = result ? PQresultErrorMessage(result) : PQerrorMessage(connection_);
  while (!message.empty() && message.back() == '\n') message.pop_back();
  const std::string sqlState = state ? state : "";
  PQclear(result);
  throw PostgresError(what + " on " + RedactedUrl(url_) + ": " + message, sqlState);
}

void PostgresConnection::Exec(const char* sql) {
  pg_result* result = PQexec(connection_, sql);
  const ExecStatusType status = PQresultStatus(result);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) Fail("query", result);
  PQclear(result);
}

// Prepares a statement on its first use on this connection and reuses it afterwards. The
// statements are named s0, s1 and so on by their place in prepared_, and one is recorded only once
// the server has accepted it.
PgResult PostgresConnection::Run(const char* sql, const std::vector<PgParam>& params) {
  const std::string* name = nullptr;
  for (const auto& [literal, statement] : prepared_) {
    if (literal == sql) name = &statement;
  }
  if (name == nullptr) {
    std::string statement = "s" + std::to_string(prepared_.size());
    pg_result* made = PQprepare(connection_, statement.c_str(), sql, static_cast<int>(params.size()),
                                nullptr);
    if (PQresultStatus(made) != PGRES_COMMAND_OK) Fail("prepare", made);
    PQclear(made);
    prepared_.emplace_back(sql, std::move(statement));
    name = &prepared_.back().second;
  }
  std::vector<const char*> values;
  std::vector<int> lengths;
  std::vector<int> formats;
  for (const PgParam& param : params) {
    // Points into params without copying. libpq ignores the length of a text parameter and reads
    // to its terminating zero; the length counts only for binary ones.
    values.push_back(param.value.data());
    lengths.push_back(static_cast<int>(param.value.size()));
    formats.push_back(param.binary ? 1 : 0);
  }
  pg_result* result = PQexecPrepared(connection_, name->c_str(), static_cast<int>(params.size()),
                                     values.data(), lengths.data(), formats.data(), 0);
  const ExecStatusType status = PQresultStatus(result);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) Fail("query", result);
  return PgResult(result);
}

bool PostgresConnection::healthy() const { return PQstatus(connection_) == CONNECTION_OK; }

int PostgresConnection::socket() const { return PQsocket(connection_); }

// Handles the notifications that have already arrived, without waiting for more; false means the
// connection is lost. Each one is freed before handle runs, so a throwing handler leaks nothing.
bool PostgresConnection::TakeNotifications(
    const std::function<void(const std::string& payload)>& handle) {
  if (PQconsumeInput(connection_) == 0) return false;
  while (PGnotify* notification = PQnotifies(connection_)) {
    const std::string payload = notification->extra ? notification->extra : "";
    PQfreemem(notification);
    handle(payload);
  }
  return healthy();
}

std::unique_ptr<PostgresConnection> PostgresPool::Take() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      auto connection = std::move(idle_.back());
      idle_.pop_back();
      return connection;
    }
  }
  // Connects outside the lock, so a slow connect does not hold up other threads. The pool sets no
  // limit on how many connections are open.
  return std::make_unique<PostgresConnection>(url_);
}

void PostgresPool::Give(std::unique_ptr<PostgresConnection> connection) {
  // A broken connection is closed here instead of being lent out again.
  if (!connection->healthy()) return;
  std::lock_guard lock(mutex_);
  idle_.push_back(std::move(connection));
}

// fn may run several times, so its effects outside the database must bear repeating, and it must
// let PostgresError out for the rollback and retry to happen. A failure to connect in Take is not
// retried.
void PostgresPool::Transaction(const std::function<void(PostgresConnection&)>& fn) {
  for (int attempt = 1;; ++attempt) {
    auto connection = Take();
    try {
      connection->Exec("BEGIN");
      fn(*connection);
      connection->Exec("COMMIT");
      Give(std::move(connection));
      return;
    } catch (const PostgresError& error) {
      try {
        connection->Exec("ROLLBACK");
        Give(std::move(connection));
      } catch (const PostgresError&) {
        // The connection is in an unknown state: dropped.
      }
      // A deadlock on attempts 1 to 4 loops; on the fifth it reaches the caller. The inner handler
      // has ended by now, so throw passes on the original error, not the one from ROLLBACK.
      if (!Retryable(error.sqlState()) || attempt >= kTransactionAttempts) throw;
    } catch (...) {
      // Errors that are not PostgresError come from the callback's own logic: rolled back, never
      // retried.
      try {
        connection->Exec("ROLLBACK");
        Give(std::move(connection));
      } catch (const PostgresError&) {
      }
      throw;
    }
  }
}

}  // namespace skyserver
