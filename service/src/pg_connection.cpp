#include "pg_connection.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <libpq-fe.h>
#include <poll.h>
#include <string_view>

namespace velmo::service {

void PgResult::clear(PGresult* result) {
  PQclear(result);
}

int PgResult::rows() const {
  return PQntuples(result_.get());
}

bool PgResult::isNull(int row, int col) const {
  return PQgetisnull(result_.get(), row, col) != 0;
}

std::string PgResult::text(int row, int col) const {
  // The length is passed along, so zero bytes inside a binary value survive.
  return {PQgetvalue(result_.get(), row, col), std::size_t(PQgetlength(result_.get(), row, col))};
}

std::optional<std::string> PgResult::optText(int row, int col) const {
  if (isNull(row, col)) return std::nullopt;
  return text(row, col);
}

std::int64_t PgResult::i64(int row, int col) const {
  const char* p = PQgetvalue(result_.get(), row, col);
  const char* end = p + PQgetlength(result_.get(), row, col);
  std::int64_t value = 0;
  const auto [ptr, ec] = std::from_chars(p, end, value);
  // Refuses "12a", where parsing stops early, and also NULL, which libpq returns as an empty
  // string.
  if (ec != std::errc() || ptr != end) throw PgError("database returned a non-integer value");
  return value;
}

bool PgResult::boolean(int row, int col) const {
  // Expects the text format, where true is "t"; NULL reads as false.
  return PQgetvalue(result_.get(), row, col)[0] == 't';
}

std::string PgResult::bytes(int row, int col) const {
  return text(row, col);
}

std::int64_t PgResult::affected() const {
  const char* n = PQcmdTuples(result_.get());
  // Commands that report no row count give an empty string, taken as 0.
  return n[0] ? std::stoll(n) : 0;
}

PgParams& PgParams::add(std::int64_t value) {
  return add(std::optional<std::string>(std::to_string(value)));
}

PgParams& PgParams::add(bool value) {
  return add(std::optional<std::string>(value ? "t" : "f"));
}

PgParams& PgParams::add(std::string value) {
  return add(std::optional<std::string>(std::move(value)));
}

PgParams& PgParams::add(std::optional<std::string> value) {
  values_.push_back(std::move(value));
  // 0 marks text and the 1 in addBytes marks binary; values_ and formats_ grow together so that
  // their indexes match.
  formats_.push_back(0);
  return *this;
}

PgParams& PgParams::addBytes(std::string bytes) {
  values_.emplace_back(std::move(bytes));
  formats_.push_back(1);
  return *this;
}

// The pointers lead into values_, so they hold only until the parameters change or go away. A null
// pointer is how libpq is told of an SQL NULL.
std::vector<const char*> PgParams::pointers() const {
  std::vector<const char*> out;
  out.reserve(values_.size());
  for (const auto& v : values_)
    out.push_back(v ? v->c_str() : nullptr);
  return out;
}

std::vector<int> PgParams::lengths() const {
  std::vector<int> out;
  out.reserve(values_.size());
  for (const auto& v : values_)
    out.push_back(v ? int(v->size()) : 0);
  return out;
}

void PgConnection::finish(PGconn* conn) {
  PQfinish(conn);
}

namespace {

// The session is gone: the connection failed, or the server ended it (an administrator, a shutdown, a crash).
bool endsSession(PGresult* result) {
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  if (!state) return false;
  const std::string_view code(state);
  return code.starts_with("08") || code == "57P01" || code == "57P02" || code == "57P03";
}

// Failures that say nothing about the request itself and may pass: the connection, the server shutting down or
// out of resources, a statement or lock timeout, a serialisation conflict.
bool isTransient(PGresult* result) {
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  if (!state) return false;
  const std::string_view code(state);
  return code.starts_with("08") || code.starts_with("53") || code.starts_with("57") || code == "55P03" ||
         code == "40001" || code == "40P01";
}

} // namespace

PgConnection::PgConnection(std::string conninfo, PgTimeouts timeouts)
    : conninfo_(std::move(conninfo)), timeouts_(timeouts), conn_(nullptr, &finish) {
  open();
  if (PQstatus(conn_.get()) != CONNECTION_OK) throw PgError("cannot connect to PostgreSQL: " + lastError());
}

void PgConnection::open() {
  prepared_.clear(); // prepared statements live in the server session
  beginPending_ = false;
  // Our defaults come before the connection string (a URI or key=value pairs), so that whatever it says wins; the
  // keep-alives and the unacknowledged-data limit notice a host that went silent (they apply to TCP only).
  const std::string connectTimeout = std::to_string(timeouts_.connectSeconds);
  const std::string userTimeout = std::to_string(timeouts_.statementMs + 5'000);
  const char* keys[] = {"connect_timeout",  "keepalives_idle", "keepalives_interval",       "keepalives_count",
                        "tcp_user_timeout", "dbname",          "fallback_application_name", nullptr};
  const char* values[] = {connectTimeout.c_str(), "10",   "3", "3", userTimeout.c_str(), conninfo_.c_str(),
                          "velmo-notes-service",  nullptr};
  conn_.reset(PQconnectdbParams(keys, values, 1));
  if (!conn_) throw PgError("cannot allocate a database connection");
  // Notices ("relation already exists, skipping" and the like) are informational: errors arrive as results.
  PQsetNoticeProcessor(
      conn_.get(), [](void*, const char*) {}, nullptr);
  if (PQstatus(conn_.get()) != CONNECTION_OK) {
    nextAttempt_ = std::chrono::steady_clock::now() + timeouts_.reconnectPause;
    return;
  }
  const std::string statementMs = std::to_string(timeouts_.statementMs);
  const std::string lockMs = std::to_string(timeouts_.lockMs);
  const char* params[] = {statementMs.c_str(), lockMs.c_str()};
  PGresult* set = PQexecParams(
      conn_.get(), "SELECT set_config('statement_timeout', $1, false), set_config('lock_timeout', $2, false)", 2,
      nullptr, params, nullptr, nullptr, 0);
  const bool limited = PQresultStatus(set) == PGRES_TUPLES_OK;
  PQclear(set);
  if (!limited) {
    // Without its time limits the session could hang a request: treated as not connected, tried after the pause.
    conn_.reset();
    nextAttempt_ = std::chrono::steady_clock::now() + timeouts_.reconnectPause;
  }
}

std::string PgConnection::lastError() const {
  std::string message = PQerrorMessage(conn_.get());
  while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
    message.pop_back();
  return message;
}

bool PgConnection::ensureOpen() {
  // A server that ended the session (a restart, an administrator) has said so on the idle socket: read that
  // now, so that the next statement goes to a fresh session instead of failing.
  if (PQstatus(conn_.get()) == CONNECTION_OK) {
    pollfd p{PQsocket(conn_.get()), POLLIN, 0};
    if (::poll(&p, 1, 0) > 0) PQconsumeInput(conn_.get());
  }
  if (PQstatus(conn_.get()) == CONNECTION_OK) return true;
  // While the database is away, requests fail at once rather than each waiting for a connection attempt.
  if (std::chrono::steady_clock::now() < nextAttempt_) return false;
  // A new connection rather than PQreset: nothing of the old one's state (pipeline, transaction) carries over.
  open();
  return PQstatus(conn_.get()) == CONNECTION_OK;
}

void PgConnection::failStatement(const char* what, PGresult* result) {
  std::string message = std::string(what) + ": " + (result ? PQresultErrorMessage(result) : lastError());
  while (!message.empty() && message.back() == '\n')
    message.pop_back();
  // A session the server ended is dropped now, so that the next attempt opens a fresh one.
  if (endsSession(result)) conn_.reset();
  if (isTransient(result) || PQstatus(conn_.get()) != CONNECTION_OK) throw StorageUnavailable(message);
  throw PgError(message);
}

PgResult PgConnection::check(PGresult* raw, const char* what) {
  PgResult result(raw);
  const auto status = PQresultStatus(raw);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) failStatement(what, raw);
  return result;
}

std::chrono::steady_clock::time_point PgConnection::answerDeadline() const {
  // The server cancels at the statement timeout and says so; past this margin it is not answering at all.
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeouts_.statementMs + 2'000);
}

PGresult* PgConnection::nextResult(std::chrono::steady_clock::time_point deadline) {
  PGconn* c = conn_.get();
  while (PQisBusy(c)) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd p{PQsocket(c), POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, int(left)) == 0) {
      // Whatever the server does with the statement now, this session is in an unknown state: drop it.
      conn_.reset();
      prepared_.clear();
      throw StorageUnavailable("the database did not answer in time");
    }
    if (PQconsumeInput(c) == 0) break; // the connection failed: PQgetResult reports it
  }
  return PQgetResult(c);
}

void PgConnection::exec(const char* sql) {
  // Unlike in run and pipeline, the postponed BEGIN costs a round trip of its own here.
  if (beginPending_) {
    beginPending_ = false;
    check(PQexec(conn_.get(), "BEGIN"), "database statement failed");
  }
  check(PQexec(conn_.get(), sql), "database statement failed");
}

const std::string& PgConnection::statementName(const char* sql) {
  auto it = prepared_.find(sql);
  if (it == prepared_.end()) {
    const std::string name = "velmo_" + std::to_string(prepared_.size() + 1);
    if (PQsendPrepare(conn_.get(), name.c_str(), sql, 0, nullptr) != 1)
      failStatement("database prepare failed", nullptr);
    const auto deadline = answerDeadline();
    PgResult prepared = check(nextResult(deadline), "database prepare failed");
    while (PGresult* end = nextResult(deadline))
      PQclear(end);
    it = prepared_.emplace(sql, name).first;
  }
  return it->second;
}

PgResult PgConnection::run(const char* sql, const PgParams& params, bool binaryResult) {
  if (!beginPending_) return std::move(sendAll({{sql, params}}, binaryResult).back());
  beginPending_ = false;
  // BEGIN and the statement go out in one pipeline; back() is the statement's answer.
  return std::move(sendAll({{"BEGIN"}, {sql, params}}, binaryResult).back());
}

std::vector<PgResult> PgConnection::pipeline(const std::vector<PgStep>& steps) {
  if (!beginPending_) return sendAll(steps, false);
  beginPending_ = false;
  std::vector<PgStep> withBegin{{"BEGIN"}};
  withBegin.insert(withBegin.end(), steps.begin(), steps.end());
  auto results = sendAll(withBegin, false);
  // Drops the answer to BEGIN, so that for the caller results[i] belongs to steps[i].
  results.erase(results.begin());
  return results;
}

std::vector<PgResult> PgConnection::sendAll(const std::vector<PgStep>& steps, bool binaryResult) {
  // Outside a transaction and without COMMIT, a lost session leaves nothing half done: an open transaction dies
  // with it, and the statements sent on their own are reads or writes that may be repeated. So when the server
  // ended the session while it was idle (a restart, an administrator), the steps go once more to a fresh one.
  const bool repeatable =
      PQtransactionStatus(conn_.get()) == PQTRANS_IDLE &&
      std::none_of(steps.begin(), steps.end(), [](const PgStep& step) { return std::strcmp(step.sql, "COMMIT") == 0; });
  try {
    return sendOnce(steps, binaryResult);
  } catch (const std::runtime_error&) {
    if (!repeatable || PQstatus(conn_.get()) != CONNECTION_BAD || !ensureOpen()) throw;
    return sendOnce(steps, binaryResult);
  }
}

std::vector<PgResult> PgConnection::sendOnce(const std::vector<PgStep>& steps, bool binaryResult) {
  PGconn* c = conn_.get();
  std::vector<const std::string*> names; // prepared before the pipeline starts: preparing waits for its answer
  names.reserve(steps.size());
  for (const auto& step : steps)
    names.push_back(&statementName(step.sql));
  if (PQenterPipelineMode(c) != 1) failStatement("cannot start a database pipeline", nullptr);
  bool sent = true;
  for (std::size_t i = 0; i < steps.size() && sent; ++i) {
    const auto values = steps[i].params.pointers();
    const auto lengths = steps[i].params.lengths();
    sent = PQsendQueryPrepared(c, names[i]->c_str(), steps[i].params.size(), values.data(), lengths.data(),
                               steps[i].params.formats().data(), binaryResult ? 1 : 0) == 1;
  }
  if (!sent || PQpipelineSync(c) != 1) failStatement("database pipeline failed", nullptr);
  const auto deadline = answerDeadline();
  std::vector<PgResult> results;
  PGresult* firstError = nullptr;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    PGresult* raw = nextResult(deadline);
    if (!raw) failStatement("database pipeline broke off", nullptr);
    const auto status = PQresultStatus(raw);
    results.emplace_back(raw);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_PIPELINE_ABORTED && !firstError)
      firstError = raw;
    while (PGresult* end = nextResult(deadline)) // each statement's answer ends with a null result
      PQclear(end);
  }
  PQclear(nextResult(deadline)); // the sync point
  PQexitPipelineMode(c);
  if (firstError) failStatement("database statement failed", firstError);
  return results;
}

PgTransaction::PgTransaction(PgConnection& conn) : conn_(conn) {
  conn_.beginPending_ = true;
}

PgTransaction::~PgTransaction() {
  if (done_) return;
  if (conn_.beginPending_) {
    conn_.beginPending_ = false; // nothing was sent
    return;
  }
  // Goes straight to libpq and ignores the outcome, since exec could throw and a destructor must
  // not.
  PQclear(PQexec(conn_.raw(), "ROLLBACK"));
}

std::vector<PgResult> PgTransaction::commitAfter(const std::vector<PgStep>& steps) {
  if (conn_.beginPending_ && steps.empty()) {
    conn_.beginPending_ = false;
    done_ = true;
    return {};
  }
  std::vector<PgStep> withCommit = steps;
  withCommit.push_back({"COMMIT"});
  auto results = conn_.pipeline(withCommit);
  // Reached only when the pipeline did not throw; otherwise the destructor still rolls back.
  done_ = true;
  // Removes the answer to COMMIT; pipeline has already removed that of a postponed BEGIN.
  results.pop_back();
  return results;
}

// Writes an array literal: the values a"b and nothing become {"a\"b",NULL}. Present values are
// always quoted, so an empty string or the word NULL stays a string.
std::string pgTextArray(const std::vector<std::optional<std::string>>& values) {
  std::string out = "{";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ',';
    if (!values[i]) {
      out += "NULL";
      continue;
    }
    out += '"';
    for (const char c : *values[i]) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  out += '}';
  return out;
}

// The array in PostgreSQL's binary form: a header, then for a non-empty array its size and lower
// bound, then each value as length and bytes. "ab" and a NULL make 12 + 8 + 6 + 4 = 30 bytes.
std::string pgBinaryTextArray(const std::vector<std::optional<std::string>>& values) {
  std::string out;
  auto put32 = [&out](std::uint32_t v) {
    // Most significant byte first, the network order: 258 goes out as the bytes 0, 0, 1, 2.
    for (int shift = 24; shift >= 0; shift -= 8)
      out += char((v >> shift) & 0xff);
  };
  constexpr std::uint32_t kTextOid = 25;
  const bool hasNull = std::any_of(values.begin(), values.end(), [](const auto& v) { return !v; });
  put32(values.empty() ? 0 : 1); // dimensions
  put32(hasNull ? 1 : 0);
  put32(kTextOid);
  if (!values.empty()) {
    put32(std::uint32_t(values.size()));
    put32(1); // lower bound
  }
  for (const auto& v : values) {
    put32(v ? std::uint32_t(v->size()) : 0xffffffffu); // -1: NULL
    if (v) out += *v;
  }
  return out;
}

} // namespace velmo::service
