#pragma once

#include "storage_errors.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using PGconn = struct pg_conn;
using PGresult = struct pg_result;

namespace velmo::service {

// A failed database call; the text is libpq's message, which never carries the connection's password. Failures that
// may pass (a timeout, a lock not granted in time, a lost or refused connection) are StorageUnavailable instead.
class PgError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// How long the database may take, so that a stuck server, a held lock or a host that drops packets cannot hold a
// request (and the connection it borrowed) for good.
struct PgTimeouts {
  int connectSeconds = 5;
  int statementMs = 10'000; // the server cancels a statement after this; the client gives up a little later
  int lockMs = 3'000;       // a row lock not granted within this fails the statement
  // After a failed connection attempt, requests fail at once for this long instead of each trying again.
  std::chrono::milliseconds reconnectPause{1'000};
};

// The answer to one statement; owns the libpq result.
class PgResult {
public:
  explicit PgResult(PGresult* result) : result_(result, &clear) {}

  int rows() const;
  bool isNull(int row, int col) const;
  std::string text(int row, int col) const;
  std::optional<std::string> optText(int row, int col) const;
  std::int64_t i64(int row, int col) const;
  bool boolean(int row, int col) const; // a column read as text: "t" or "f"
  // Bytes of a column of a result asked for in binary form.
  std::string bytes(int row, int col) const;
  // Rows a writing statement changed.
  std::int64_t affected() const;

private:
  static void clear(PGresult* result);
  std::unique_ptr<PGresult, void (*)(PGresult*)> result_;
};

// Values bound to a statement's $1, $2, …: sent as text, or as raw bytes for bytea.
class PgParams {
public:
  PgParams& add(std::int64_t value);
  PgParams& add(bool value);
  PgParams& add(std::string value);
  PgParams& add(const char* value) { return add(std::string(value)); }
  PgParams& add(std::optional<std::string> value);
  PgParams& addBytes(std::string bytes);

  int size() const { return int(values_.size()); }
  std::vector<const char*> pointers() const;
  std::vector<int> lengths() const;
  const std::vector<int>& formats() const { return formats_; }

private:
  std::vector<std::optional<std::string>> values_;
  std::vector<int> formats_;
};

// One statement of a pipeline: a SQL literal (see PgConnection) and its parameters.
struct PgStep {
  const char* sql;
  PgParams params = {};
};

// One libpq connection with its prepared statements. Statements are named by the address of their SQL text, so
// `sql` must be a string literal (never a built string); each is prepared on first use. A session the server
// ended while idle is replaced by a new one (ensureOpen, and once more for a statement that found it broken).
class PgConnection {
public:
  explicit PgConnection(std::string conninfo, PgTimeouts timeouts = {});
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  // Plain SQL without parameters (schema, transaction control).
  void exec(const char* sql);
  PgResult run(const char* sql, const PgParams& params = {}, bool binaryResult = false);
  // Sends every step before reading any answer: one round trip to the server instead of one per statement.
  // Throws the first statement's error after all answers are read.
  std::vector<PgResult> pipeline(const std::vector<PgStep>& steps);
  // Reconnects when the server dropped the connection (at most once per reconnect pause); true when it is usable.
  bool ensureOpen();

  PGconn* raw() const { return conn_.get(); }
  std::string lastError() const;

private:
  friend class PgTransaction;
  static void finish(PGconn* conn);
  void open();
  PgResult check(PGresult* result, const char* what);
  // The next result of what was sent, waiting no longer than the statement timeout allows; a server that stays
  // silent past it costs the connection.
  PGresult* nextResult(std::chrono::steady_clock::time_point deadline);
  std::chrono::steady_clock::time_point answerDeadline() const;
  [[noreturn]] void failStatement(const char* what, PGresult* result);
  const std::string& statementName(const char* sql);
  std::vector<PgResult> sendAll(const std::vector<PgStep>& steps, bool binaryResult);
  std::vector<PgResult> sendOnce(const std::vector<PgStep>& steps, bool binaryResult);
  std::string conninfo_;
  PgTimeouts timeouts_;
  std::unique_ptr<PGconn, void (*)(PGconn*)> conn_;
  std::chrono::steady_clock::time_point nextAttempt_{}; // no reconnect before this
  std::map<const char*, std::string> prepared_;         // SQL literal → statement name
  bool beginPending_ = false;                           // a transaction starts with the next statement sent
};

// A transaction: BEGIN travels with its first statement and COMMIT with its last (commitAfter), so a short
// transaction costs one round trip. ROLLBACK when destroyed uncommitted, so a request that throws half-way
// leaves nothing behind.
class PgTransaction {
public:
  explicit PgTransaction(PgConnection& conn);
  ~PgTransaction();
  PgTransaction(const PgTransaction&) = delete;
  PgTransaction& operator=(const PgTransaction&) = delete;
  // Runs the last statements and COMMIT in one pipeline; their results.
  std::vector<PgResult> commitAfter(const std::vector<PgStep>& steps);
  void commit() { commitAfter({}); }

private:
  PgConnection& conn_;
  bool done_ = false;
};

// The text form of a PostgreSQL array of texts ({"a","b",NULL}), for one bound parameter that carries a whole batch.
std::string pgTextArray(const std::vector<std::optional<std::string>>& values);
// The same array in PostgreSQL's binary form (bind it with addBytes): large values need no quoting or parsing.
std::string pgBinaryTextArray(const std::vector<std::optional<std::string>>& values);

} // namespace velmo::service
