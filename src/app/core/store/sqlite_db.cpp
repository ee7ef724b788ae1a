/*
 * Wraps a SQLite connection, its prepared statements and its transactions, and turns error codes
 * into SqliteError. SqliteDb::query() lends statements from a cache keyed by the SQL text; the
 * returned SqliteQuery marks the entry busy and resets it when it goes out of scope.
 * SqliteTransaction nests by means of the depth counter kept in SqliteDb, so scopes must end in
 * the reverse order of their opening. The connection is opened without SQLite's mutexes, which
 * ties the database and everything borrowed from it to one thread.
 */
#include "core/store/sqlite_db.h"

#include "core/store/search_words.h"

#include <sqlite3.h>

namespace velmo {
namespace {

[[noreturn]] void fail(sqlite3* db, int code, const std::string& context) {
  // The connection's message describes its latest failed call, so this has to run before any other
  // call on the same connection.
  const char* message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  throw SqliteError(code, context + ": " + (message ? message : "unknown error"));
}

} // namespace

// --- SqliteStatement ---

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) : db_(db) {
  // The persistent flag tells SQLite that the statement will be kept for long, which suits the
  // cache in SqliteDb.
  const int rc =
      sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    fail(db, rc, "cannot prepare \"" + std::string(sql) + '"');
  }
}

SqliteStatement::~SqliteStatement() {
  sqlite3_finalize(stmt_);
}

SqliteStatement& SqliteStatement::bind(int index, std::string_view utf8) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call. The QString overload depends on
  // it, since its UTF-8 buffer is gone before the statement runs.
  const int rc = sqlite3_bind_text64(stmt_, index, utf8.data(), utf8.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) fail(db_, rc, "cannot bind an argument");
  return *this;
}

SqliteStatement& SqliteStatement::bindBlob(int index, QByteArrayView bytes) {
  const int rc =
      sqlite3_bind_blob64(stmt_, index, bytes.data(), static_cast<sqlite3_uint64>(bytes.size()), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) fail(db_, rc, "cannot bind an argument");
  return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return bind(index, std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

SqliteStatement& SqliteStatement::bind(int index, const std::optional<QString>& text) {
  if (text) return bind(index, *text);
  const int rc = sqlite3_bind_null(stmt_, index);
  if (rc != SQLITE_OK) fail(db_, rc, "cannot bind an argument");
  return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::optional<qint64> value) {
  if (value) return bind(index, *value);
  const int rc = sqlite3_bind_null(stmt_, index);
  if (rc != SQLITE_OK) fail(db_, rc, "cannot bind an argument");
  return *this;
}

SqliteStatement& SqliteStatement::bind(int index, qint64 value) {
  const int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK) fail(db_, rc, "cannot bind an argument");
  return *this;
}

bool SqliteStatement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // fail() never returns, so no value is missing here.
  fail(db_, rc, "statement failed");
}

void SqliteStatement::run() {
  while (step()) {
  }
}

void SqliteStatement::reset() noexcept {
  sqlite3_reset(stmt_);
  // sqlite3_reset() alone keeps the old arguments; clearing them makes a parameter left unbound
  // NULL instead of a value from the previous use.
  sqlite3_clear_bindings(stmt_);
}

bool SqliteStatement::isNull(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

qint64 SqliteStatement::integer(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

std::string_view SqliteStatement::textView(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (!text) return {};
  // The size is asked for after the text, because sqlite3_column_text() may convert the value and
  // so change its byte count.
  return {text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))};
}

QString SqliteStatement::text(int column) const {
  const std::string_view view = textView(column);
  return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
}

QByteArray SqliteStatement::blob(int column) const {
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
  if (!bytes) return {};
  return QByteArray(bytes, sqlite3_column_bytes(stmt_, column));
}

std::optional<QString> SqliteStatement::optionalText(int column) const {
  if (isNull(column)) return std::nullopt;
  return text(column);
}

// --- SqliteQuery ---

SqliteQuery::~SqliteQuery() {
  // Resetting also ends a read that was not stepped to its end. A private copy is reset as well
  // and then freed with `owned_`; only a cached statement has a flag to clear.
  statement_->reset();
  if (!owned_ && busyFlag_) *busyFlag_ = false;
}

// --- SqliteTransaction ---

SqliteTransaction::SqliteTransaction(SqliteDb& db) : db_(db), level_(db.transactionDepth_) {
  // `level_` holds the depth before this scope: 0 begins a real transaction, 1 opens velmo_sp1
  // inside it. The depth grows only after the SQL succeeded, since a throwing constructor runs no
  // destructor to lower it again.
  db_.exec(level_ == 0 ? "BEGIN IMMEDIATE" : ("SAVEPOINT " + savepoint()).c_str());
  ++db_.transactionDepth_;
}

SqliteTransaction::~SqliteTransaction() {
  if (!open_) return;
  ++db_.rollbacks_;
  try {
    if (level_ == 0) {
      db_.exec("ROLLBACK");
    } else {
      // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE then removes it.
      db_.exec(("ROLLBACK TO " + savepoint() + "; RELEASE " + savepoint()).c_str());
    }
  } catch (...) {
    // Nothing more can be done here; SQLite ends a failed transaction itself on the next statement.
  }
  --db_.transactionDepth_;
}

void SqliteTransaction::commit() {
  // If this throws, `open_` is still true, so the destructor rolls back and lowers the depth.
  db_.exec(level_ == 0 ? "COMMIT" : ("RELEASE " + savepoint()).c_str());
  open_ = false;
  --db_.transactionDepth_;
}

std::string SqliteTransaction::savepoint() const {
  return "velmo_sp" + std::to_string(level_);
}

// --- SqliteDb ---

SqliteDb::SqliteDb(const QString& path) {
  const QByteArray file = path.toUtf8();
  const int rc = sqlite3_open_v2(file.constData(), &db_,
                                 // One connection, one thread: SQLite's own locking would only cost time.
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite can return a handle even when opening fails. Its message must be copied before the
    // handle is closed.
    const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw SqliteError(rc, "cannot open the database " + path.toStdString() + ": " + message);
  }
  sqlite3_extended_result_codes(db_, 1);
  // The store's full-text tables name this tokenizer; without it even reading them fails.
  try {
    registerFoldTokenizer(db_);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the connection is
    // closed here.
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw;
  }
}

SqliteDb::~SqliteDb() {
  cache_.clear(); // statements are finalised before the connection closes
  sqlite3_close_v2(db_);
}

void SqliteDb::exec(const char* sql) {
  char* error = nullptr;
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    // The message is SQLite's own allocation: it is copied first, then freed.
    const std::string message = error ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
    throw SqliteError(rc, message);
  }
}

SqliteQuery SqliteDb::query(std::string_view sql) {
  auto [it, inserted] = cache_.try_emplace(std::string(sql));
  // An unordered_map keeps its elements in place when it grows, so the statement and flag lent out
  // below stay valid while other queries are added.
  Cached& cached = it->second;
  if (inserted) {
    try {
      cached.statement = std::make_unique<SqliteStatement>(db_, sql);
    } catch (...) {
      // An entry without a statement must not stay, or the next call with this SQL would find it
      // and use a null pointer.
      cache_.erase(it);
      throw;
    }
  }
  if (cached.busy) {
    // The same statement is already stepping higher up the stack: use a private copy.
    auto own = std::make_unique<SqliteStatement>(db_, sql);
    SqliteStatement& statement = *own;
    return SqliteQuery(statement, std::move(own), nullptr);
  }
  cached.busy = true;
  return SqliteQuery(*cached.statement, nullptr, &cached.busy);
}

} // namespace velmo
