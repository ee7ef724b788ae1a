#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace velmo {

// A failure reported by SQLite: its result code and message.
class SqliteError : public std::runtime_error {
public:
  SqliteError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

private:
  int code_;
};

// One prepared statement. Arguments are bound by 1-based position; values are never spliced into SQL.
class SqliteStatement {
public:
  SqliteStatement(sqlite3* db, std::string_view sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  SqliteStatement& bind(int index, std::string_view utf8);
  SqliteStatement& bind(int index, const QString& text);
  SqliteStatement& bind(int index, const std::optional<QString>& text); // none = NULL
  SqliteStatement& bind(int index, qint64 value);
  SqliteStatement& bind(int index, std::optional<qint64> value); // none = NULL
  SqliteStatement& bind(int index, int value) { return bind(index, static_cast<qint64>(value)); }
  SqliteStatement& bind(int index, bool value) { return bind(index, static_cast<qint64>(value ? 1 : 0)); }
  SqliteStatement& bindBlob(int index, QByteArrayView bytes);

  // Advances to the next row; false when the statement has finished.
  bool step();
  // Runs a statement that returns no rows of interest.
  void run();
  // Makes the statement ready for new arguments.
  void reset() noexcept;

  bool isNull(int column) const;
  qint64 integer(int column) const;
  std::string_view textView(int column) const; // valid until the next step or reset
  QString text(int column) const;
  std::optional<QString> optionalText(int column) const;
  QByteArray blob(int column) const; // a copy; empty for NULL

private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class SqliteDb;

// A statement borrowed from the connection's cache; it is reset when the borrow ends.
class SqliteQuery {
public:
  SqliteQuery(SqliteStatement& statement, std::unique_ptr<SqliteStatement> owned, bool* busyFlag)
      : statement_(&statement), owned_(std::move(owned)), busyFlag_(busyFlag) {}
  ~SqliteQuery();
  SqliteQuery(const SqliteQuery&) = delete;
  SqliteQuery& operator=(const SqliteQuery&) = delete;

  SqliteStatement* operator->() const { return statement_; }
  SqliteStatement& operator*() const { return *statement_; }

private:
  SqliteStatement* statement_;
  std::unique_ptr<SqliteStatement> owned_; // set when the cached one was already borrowed
  bool* busyFlag_;
};

// A transaction scope. The outermost scope is BEGIN IMMEDIATE … COMMIT; scopes opened inside it are
// savepoints, so code that makes its own transaction can also run inside a caller's larger one.
// Without `commit()` the scope's changes are rolled back when it ends.
class SqliteTransaction {
public:
  explicit SqliteTransaction(SqliteDb& db);
  ~SqliteTransaction();
  SqliteTransaction(const SqliteTransaction&) = delete;
  SqliteTransaction& operator=(const SqliteTransaction&) = delete;

  void commit();

private:
  std::string savepoint() const;

  SqliteDb& db_;
  int level_;
  bool open_ = true;
};

// An open database connection, used from one thread.
class SqliteDb {
public:
  explicit SqliteDb(const QString& path);
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  // Runs a script of statements without arguments.
  void exec(const char* sql);
  // A prepared statement for `sql`, prepared once per connection and reused.
  SqliteQuery query(std::string_view sql);

  sqlite3* handle() const { return db_; }
  // Transaction scopes that ended without their commit: whatever was written in them is gone again.
  quint64 rollbacks() const { return rollbacks_; }

private:
  friend class SqliteTransaction;

  struct Cached {
    std::unique_ptr<SqliteStatement> statement;
    bool busy = false;
  };

  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, Cached> cache_;
  int transactionDepth_ = 0;
  quint64 rollbacks_ = 0;
};

} // namespace velmo
