/*
 * Stores accounts, devices, vaults, items, blobs and handover requests in SQLite over one
 * connection. An operation takes a statement from prepare(), binds its values and steps through
 * the rows; where several statements must agree, a Transaction opened first surrounds them, and
 * leaving before commit() undoes them. SQLite errors met on the way go through fail(), which sorts
 * passing trouble from lasting trouble. The statement cache and the deadline belong to the
 * connection, so its operations share them. The constructor sets up the connection, and the schema
 * too when it is the writer, before any operation runs.
 */
#include "sqlite_storage.h"

#include <chrono>
#include <set>
#include <sqlite3.h>
#include <stdexcept>

namespace velmo::service {

namespace {

// Throws StorageUnavailable for trouble that may pass and runtime_error for the rest. Call it
// straight after the failing SQLite call, because the message and code are those of the
// connection's latest call.
[[noreturn]] void fail(sqlite3* db, const char* what) {
  const std::string message = std::string(what) + ": " + sqlite3_errmsg(db);
  // Another connection's lock held past the wait, or a statement stopped at its time limit: it may pass.
  const int code = sqlite3_errcode(db) & 0xff;
  // The mask above reduces an extended code to its primary one: SQLITE_BUSY_SNAPSHOT is 517, and
  // 517 & 0xff is 5, SQLITE_BUSY. Without it such variants would be taken for lasting failures.
  if (code == SQLITE_BUSY || code == SQLITE_LOCKED || code == SQLITE_INTERRUPT) throw StorageUnavailable(message);
  throw std::runtime_error(message);
}

// Deadlines use the steady clock, so setting the system time neither cuts a statement short nor
// lets it run on.
std::int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Runs on every writer start, hence IF NOT EXISTS throughout; a column added here does not reach a
// table that already exists, which needs an ALTER in migrate(). The accounts totals are absent
// here, so a new database gets them from migrate() as well.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts(
  id INTEGER PRIMARY KEY,
  sub TEXT NOT NULL UNIQUE,
  name TEXT,
  rev INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS devices(
  id TEXT PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  name TEXT NOT NULL,
  platform TEXT NOT NULL,
  public_key TEXT NOT NULL,
  token_hash BLOB NOT NULL UNIQUE,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  last_seen_at INTEGER,
  has_key INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS devices_account ON devices(account_id);
CREATE TABLE IF NOT EXISTS vaults(
  account_id INTEGER PRIMARY KEY REFERENCES accounts(id),
  salt TEXT NOT NULL,
  kdf TEXT NOT NULL,
  wrapped_key TEXT NOT NULL,
  version INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS items(
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  id TEXT NOT NULL,
  kind TEXT NOT NULL,
  rev INTEGER NOT NULL,
  ciphertext TEXT,
  deleted INTEGER NOT NULL,
  UNIQUE(account_id, id));
CREATE INDEX IF NOT EXISTS items_rev ON items(account_id, rev);
CREATE TABLE IF NOT EXISTS blobs(
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  id TEXT NOT NULL,
  data BLOB NOT NULL,
  created_at INTEGER NOT NULL,
  PRIMARY KEY(account_id, id));
CREATE TABLE IF NOT EXISTS handovers(
  id TEXT PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  device_id TEXT NOT NULL,
  status TEXT NOT NULL,
  wrapped_key TEXT,
  approver_public_key TEXT,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  commitment TEXT,
  approver_device_id TEXT,
  approver_nonce TEXT,
  requester_nonce TEXT);
CREATE INDEX IF NOT EXISTS handovers_account ON handovers(account_id, status);
)sql";

// Databases made before the handover exchanged commitments lack these columns; they start out empty.
constexpr const char* kHandoverExchangeColumns = R"sql(
ALTER TABLE handovers ADD COLUMN commitment TEXT;
ALTER TABLE handovers ADD COLUMN approver_device_id TEXT;
ALTER TABLE handovers ADD COLUMN approver_nonce TEXT;
ALTER TABLE handovers ADD COLUMN requester_nonce TEXT;
)sql";

// What each account holds, kept beside its revision so that quotas cost no counting.
constexpr const char* kAccountTotalsColumns = R"sql(
ALTER TABLE accounts ADD COLUMN item_count INTEGER NOT NULL DEFAULT 0;
ALTER TABLE accounts ADD COLUMN blob_bytes INTEGER NOT NULL DEFAULT 0;
UPDATE accounts SET item_count = (SELECT count(*) FROM items i WHERE i.account_id = accounts.id),
  blob_bytes = (SELECT coalesce(sum(length(b.data)), 0) FROM blobs b WHERE b.account_id = accounts.id);
)sql";

} // namespace

// A cached prepared statement, borrowed for one use: reset and unbound when it goes out of scope.
class SqliteStorage::Statement {
public:
  // Borrows the statement, which stays owned by the cache. Two live objects for the same SQL text
  // would share one cursor and one set of bindings, so the first must go out of scope before that
  // text is prepared again.
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  ~Statement() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  // prepare() still returns this type by value, since C++17 builds the result in place. A real
  // copy would reset the shared statement when it died, in the middle of the other's rows.
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, std::int64_t value) {
    check(sqlite3_bind_int64(stmt_, index, value));
    return *this;
  }
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so a temporary string may be
  // bound. An empty string is stored as empty text, not as NULL.
  Statement& bind(int index, const std::string& value) {
    check(sqlite3_bind_text(stmt_, index, value.data(), int(value.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Statement& bind(int index, const std::optional<std::string>& value) {
    if (!value) {
      check(sqlite3_bind_null(stmt_, index));
      return *this;
    }
    return bind(index, *value);
  }
  // Values of BLOB columns must be bound here: SQLite never treats a blob and a text as equal, so
  // a token hash bound as text would match no row.
  Statement& bindBlob(int index, const std::string& value) {
    check(sqlite3_bind_blob64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT));
    return *this;
  }

  // True means a row is ready to read, false that the statement has finished. Other results, a
  // constraint violation or an interrupt among them, leave through fail(), which does not return.
  bool step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(db_, "database step failed");
  }
  void run() {
    while (step()) {
    }
  }

  std::int64_t i64(int col) const { return sqlite3_column_int64(stmt_, col); }
  bool isNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
  // The text is fetched before its length because that call may convert the value and so change
  // the byte count. NULL comes back as an empty string; use optText() where the two must differ.
  std::string text(int col) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return p ? std::string(p, std::size_t(sqlite3_column_bytes(stmt_, col))) : std::string();
  }
  std::optional<std::string> optText(int col) const {
    if (isNull(col)) return std::nullopt;
    return text(col);
  }
  // SQLite gives a null pointer for a zero-length blob, so the test covers that case as well as
  // NULL, and both read as an empty string.
  std::string blob(int col) const {
    const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, col));
    return p ? std::string(p, std::size_t(sqlite3_column_bytes(stmt_, col))) : std::string();
  }

private:
  void check(int rc) const {
    if (rc != SQLITE_OK) fail(db_, "database bind failed");
  }

  sqlite3* db_;
  sqlite3_stmt* stmt_;
};

// Rolls back unless committed, so a request that throws half-way leaves nothing behind.
class SqliteStorage::Transaction {
public:
  // A writing transaction takes the write lock at BEGIN, so what it reads first cannot be changed
  // by another connection before it writes. A plain BEGIN takes no write lock and gives its reads
  // one common snapshot.
  Transaction(SqliteStorage& s, bool write) : s_(s) { s_.exec(write ? "BEGIN IMMEDIATE" : "BEGIN"); }
  // Calls SQLite directly rather than exec(), because exec() throws and a destructor that throws
  // during unwinding ends the process. The result is ignored.
  ~Transaction() {
    if (!done_) sqlite3_exec(s_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  // The flag is set after COMMIT succeeds; if COMMIT throws, the destructor still rolls back.
  void commit() {
    s_.exec("COMMIT");
    done_ = true;
  }

private:
  SqliteStorage& s_;
  bool done_ = false;
};

// NOMUTEX leaves out SQLite's own locking of the connection, so callers must keep it to one thread
// at a time.
SqliteStorage::SqliteStorage(const std::filesystem::path& file, SqliteTimeouts timeouts, AccountQuotas quotas,
                             bool writer)
    : timeouts_(timeouts), quotas_(quotas) {
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    const std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    // The destructor does not run for an object whose constructor throws, so the handle is closed
    // here, after its message has been copied. Closing a null handle does nothing.
    sqlite3_close(db_);
    throw std::runtime_error("cannot open database " + file.string() + ": " + msg);
  }
  sqlite3_busy_timeout(db_, timeouts_.busyMs);
  // SQLite calls checkDeadline about every 1000 virtual machine steps, with this object's address,
  // so the object must stay where it is while the connection is open.
  sqlite3_progress_handler(db_, 1000, &SqliteStorage::checkDeadline, this);
  // A reader neither creates nor alters tables, so the writer must have prepared the database
  // before a reader queries it. The log mode is recorded in the file, which is why readers need
  // not set it.
  if (writer) {
    exec("PRAGMA journal_mode=WAL");
    migrate();
  } else {
    exec("PRAGMA query_only=1");
  }
  // FULL: a push is answered only once its commit is on disk. With NORMAL a power loss may drop the last commits
  // of the write-ahead log after devices have already moved past them.
  exec("PRAGMA synchronous=FULL");
  // SQLite keeps this setting per connection, so each one has to turn it on. With it, a row for an
  // account that does not exist is refused.
  exec("PRAGMA foreign_keys=ON");
}

// Creates missing tables first, so that the column checks have tables to look at. One column
// stands for its whole group in each check.
void SqliteStorage::migrate() {
  exec(kSchema);
  const auto hasColumn = [this](const char* sql) {
    auto q = prepare(sql);
    return q.step();
  };
  if (!hasColumn("SELECT 1 FROM pragma_table_info('handovers') WHERE name = 'commitment'"))
    exec(kHandoverExchangeColumns);
  if (!hasColumn("SELECT 1 FROM pragma_table_info('accounts') WHERE name = 'item_count'")) {
    // The new columns and their computed totals commit together. Were the process to stop between
    // them without this, the next start would find item_count present and leave the totals at
    // zero.
    exec("BEGIN IMMEDIATE");
    exec(kAccountTotalsColumns);
    exec("COMMIT");
  }
}

// A nonzero result makes SQLite stop the statement with SQLITE_INTERRUPT, which fail() reports as
// StorageUnavailable.
int SqliteStorage::checkDeadline(void* self) {
  return steadyMs() > static_cast<SqliteStorage*>(self)->deadlineMs_ ? 1 : 0;
}

// Statements go first, because sqlite3_close refuses to close a connection that still has
// unfinalized ones.
SqliteStorage::~SqliteStorage() {
  for (auto& [sql, stmt] : cache_)
    sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

int SqliteStorage::synchronousLevel() {
  auto q = prepare("PRAGMA synchronous");
  return q.step() ? static_cast<int>(q.i64(0)) : -1;
}

void SqliteStorage::exec(const char* sql) {
  deadlineMs_ = steadyMs() + timeouts_.statementMs;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(db_, "database statement failed");
}

// Pass string literals only: the cache compares addresses, so a text built at run time could reuse
// a freed address and get another query's statement. The time limit starts here and covers binding
// and every step, and a later prepare() or exec() moves it for statements still open.
SqliteStorage::Statement SqliteStorage::prepare(const char* sql) {
  deadlineMs_ = steadyMs() + timeouts_.statementMs;
  auto it = cache_.find(sql);
  if (it == cache_.end()) {
    sqlite3_stmt* stmt = nullptr;
    // Compiles just the first statement of the text, so scripts with several go through exec(). A
    // failed compile throws before anything enters the cache.
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
      fail(db_, "database prepare failed");
    it = cache_.emplace(sql, stmt).first;
  }
  return Statement(db_, it->second);
}

// Adds the account and the device together: a duplicate device id or token hash throws and also
// undoes the new account or changed name. Signing in without a name clears the stored one.
AccountId SqliteStorage::signIn(const std::string& sub, const std::optional<std::string>& name,
                                const NewDevice& device) {
  Transaction tx(*this, true);
  prepare("INSERT INTO accounts(sub, name, rev, created_at) VALUES(?1, ?2, 0, ?3) "
          "ON CONFLICT(sub) DO UPDATE SET name = excluded.name")
      .bind(1, sub)
      .bind(2, name)
      .bind(3, device.createdAt)
      .run();
  AccountId account = 0;
  {
    // The id is looked up because the upsert may have updated an existing row, in which case the
    // last inserted row id would not be this account's.
    auto q = prepare("SELECT id FROM accounts WHERE sub = ?1");
    q.bind(1, sub);
    if (!q.step()) throw std::runtime_error("account vanished during sign-in");
    account = q.i64(0);
  }
  // ?7 is used twice, so a new device counts as last seen when it was created. It starts without
  // the key; putVault(), push() or an approved handover sets that mark.
  prepare("INSERT INTO devices(id, account_id, name, platform, public_key, token_hash, created_at, expires_at, "
          "last_seen_at, has_key) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?7, 0)")
      .bind(1, device.id)
      .bind(2, account)
      .bind(3, device.name)
      .bind(4, device.platform)
      .bind(5, device.publicKey)
      .bindBlob(6, device.tokenHash)
      .bind(7, device.createdAt)
      .bind(8, device.expiresAt)
      .run();
  tx.commit();
  return account;
}

// The expiry is returned without being compared with the current time, so an expired device is
// found too and the caller has to judge it.
std::optional<DeviceAuth> SqliteStorage::deviceByTokenHash(const std::string& tokenHash) {
  auto q = prepare("SELECT account_id, id, expires_at FROM devices WHERE token_hash = ?1");
  q.bindBlob(1, tokenHash);
  if (!q.step()) return std::nullopt;
  return DeviceAuth{q.i64(0), q.text(1), q.i64(2)};
}

void SqliteStorage::touchDevice(const std::string& deviceId, std::int64_t now, std::int64_t expiresAt) {
  prepare("UPDATE devices SET last_seen_at = ?2, expires_at = ?3 WHERE id = ?1")
      .bind(1, deviceId)
      .bind(2, now)
      .bind(3, expiresAt)
      .run();
}

std::vector<DeviceRecord> SqliteStorage::devices(AccountId account) {
  auto q = prepare("SELECT id, name, platform, created_at, last_seen_at, has_key FROM devices WHERE account_id = ?1 "
                   "ORDER BY created_at, id");
  q.bind(1, account);
  std::vector<DeviceRecord> out;
  while (q.step()) {
    DeviceRecord d{q.text(0), q.text(1), q.text(2), q.i64(3), std::nullopt, q.i64(5) != 0};
    if (!q.isNull(4)) d.lastSeenAt = q.i64(4);
    out.push_back(std::move(d));
  }
  return out;
}

bool SqliteStorage::removeDevice(AccountId account, const std::string& deviceId) {
  Transaction tx(*this, true);
  prepare("DELETE FROM handovers WHERE account_id = ?1 AND device_id = ?2").bind(1, account).bind(2, deviceId).run();
  prepare("DELETE FROM devices WHERE account_id = ?1 AND id = ?2").bind(1, account).bind(2, deviceId).run();
  // sqlite3_changes counts the latest data change alone, so the device must be deleted after its
  // handovers for this to answer whether the device existed.
  const bool removed = sqlite3_changes(db_) > 0;
  tx.commit();
  return removed;
}

std::optional<VaultRecord> SqliteStorage::vault(AccountId account) {
  auto q = prepare("SELECT salt, kdf, wrapped_key, version FROM vaults WHERE account_id = ?1");
  q.bind(1, account);
  if (!q.step()) return std::nullopt;
  return VaultRecord{q.text(0), q.text(1), q.text(2), q.i64(3)};
}

// Compares and replaces under the write lock. If two devices both read version 3, the first stores
// version 4, and the second, still sending base 3, gets nothing. The version inside `vault` is
// ignored.
std::optional<VaultRecord> SqliteStorage::putVault(AccountId account, const std::string& deviceId,
                                                   std::int64_t baseVersion, const VaultRecord& vault) {
  Transaction tx(*this, true);
  std::int64_t stored = 0;
  {
    auto q = prepare("SELECT version FROM vaults WHERE account_id = ?1");
    q.bind(1, account);
    if (q.step()) stored = q.i64(0);
  }
  if (stored != baseVersion) return std::nullopt;
  VaultRecord next = vault;
  next.version = stored + 1;
  prepare("INSERT INTO vaults(account_id, salt, kdf, wrapped_key, version) VALUES(?1, ?2, ?3, ?4, ?5) "
          "ON CONFLICT(account_id) DO UPDATE SET salt = excluded.salt, kdf = excluded.kdf, "
          "wrapped_key = excluded.wrapped_key, version = excluded.version")
      .bind(1, account)
      .bind(2, next.salt)
      .bind(3, next.kdfJson)
      .bind(4, next.wrappedKey)
      .bind(5, next.version)
      .run();
  prepare("UPDATE devices SET has_key = 1 WHERE id = ?1 AND account_id = ?2").bind(1, deviceId).bind(2, account).run();
  tx.commit();
  return next;
}

// Gives each accepted change the account's next revision. From revision 10, a batch of three whose
// second change is rejected yields 11 and 12, and 12 is saved. Rejections are reported per item
// and do not stop the others.
std::vector<PushOutcome> SqliteStorage::push(AccountId account, const std::string& deviceId,
                                             const std::vector<ItemChange>& changes) {
  Transaction tx(*this, true);
  std::int64_t rev = 0;
  std::int64_t itemCount = 0;
  {
    auto q = prepare("SELECT rev, item_count FROM accounts WHERE id = ?1");
    q.bind(1, account);
    if (!q.step()) throw std::runtime_error("unknown account");
    rev = q.i64(0);
    itemCount = q.i64(1);
  }
  std::vector<PushOutcome> out;
  out.reserve(changes.size());
  bool anyAccepted = false;
  std::set<std::string> added; // items this batch creates
  for (const auto& change : changes) {
    PushOutcome outcome;
    outcome.id = change.id;
    std::optional<std::int64_t> storedRev;
    {
      // Looked up inside the loop so that it sees earlier changes of the same batch: if an item
      // new at base 0 has just become revision 11, a second change to it needs base 11.
      auto q = prepare("SELECT rev FROM items WHERE account_id = ?1 AND id = ?2");
      q.bind(1, account).bind(2, change.id);
      if (q.step()) storedRev = q.i64(0);
    }
    // A missing item counts as revision 0, which no stored row has since the counter is raised
    // before use. Deleted items keep their row, so bringing one back needs the revision of its
    // deletion.
    if (storedRev.value_or(0) == change.baseRev) {
      if (!storedRev) added.insert(change.id);
      ++rev;
      prepare("INSERT INTO items(account_id, id, kind, rev, ciphertext, deleted) VALUES(?1, ?2, ?3, ?4, ?5, ?6) "
              "ON CONFLICT(account_id, id) DO UPDATE SET kind = excluded.kind, rev = excluded.rev, "
              "ciphertext = excluded.ciphertext, deleted = excluded.deleted")
          .bind(1, account)
          .bind(2, change.id)
          .bind(3, change.kind)
          .bind(4, rev)
          .bind(5, change.deleted ? std::nullopt : change.ciphertext)
          .bind(6, std::int64_t(change.deleted ? 1 : 0))
          .run();
      outcome.accepted = true;
      outcome.rev = rev;
      anyAccepted = true;
    } else if (storedRev) {
      // Only a rejected change needs the stored copy itself.
      auto q = prepare("SELECT kind, rev, ciphertext, deleted FROM items WHERE account_id = ?1 AND id = ?2");
      q.bind(1, account).bind(2, change.id);
      if (!q.step()) throw std::runtime_error("item vanished during push");
      outcome.current = ItemRecord{change.id, q.text(0), q.i64(1), q.optText(2), q.i64(3) != 0};
    } else {
      // The device believes in a revision the service never had: answer with an empty copy at revision 0,
      // so the device's next push of the item (from base 0) is accepted.
      outcome.current = ItemRecord{change.id, change.kind, 0, std::nullopt, true};
    }
    out.push_back(std::move(outcome));
  }
  // Checked after the loop, when the number of new items is known; the throw undoes the whole
  // batch. With a quota of 1,000,000 and 999,999 stored, one new item passes and two fail. Batches
  // that add none skip the check, so an account at its limit can still edit and delete.
  if (!added.empty() && itemCount + std::int64_t(added.size()) > quotas_.items)
    throw QuotaExceeded("the account holds " + std::to_string(itemCount) + " items, its quota is " +
                        std::to_string(quotas_.items));
  if (anyAccepted) {
    prepare("UPDATE accounts SET rev = ?2, item_count = item_count + ?3 WHERE id = ?1")
        .bind(1, account)
        .bind(2, rev)
        .bind(3, std::int64_t(added.size()))
        .run();
    prepare("UPDATE devices SET has_key = 1 WHERE id = ?1 AND account_id = ?2 AND has_key = 0")
        .bind(1, deviceId)
        .bind(2, account)
        .run();
  }
  tx.commit();
  return out;
}

// Both reads share one snapshot. Otherwise a push landing between them could raise the reported
// revision past an item missing from the page, and a device continuing from there would never
// receive it.
PullPage SqliteStorage::pull(AccountId account, std::int64_t since, int limit) {
  Transaction tx(*this, false);
  PullPage page;
  {
    auto q = prepare("SELECT id, kind, rev, ciphertext, deleted FROM items WHERE account_id = ?1 AND rev > ?2 ORDER BY "
                     "rev LIMIT ?3");
    // One row more than asked for shows whether another page follows: with a limit of 100, 101
    // rows mean more and the last is dropped, while exactly 100 mean the end.
    q.bind(1, account).bind(2, since).bind(3, std::int64_t(limit) + 1);
    while (q.step())
      page.items.push_back(ItemRecord{q.text(0), q.text(1), q.i64(2), q.optText(3), q.i64(4) != 0});
  }
  if (page.items.size() > std::size_t(limit)) {
    page.items.resize(std::size_t(limit));
    page.more = true;
    // A partial page reports its own last revision, so the next page starts right after it.
    page.rev = page.items.back().rev;
  } else {
    auto q = prepare("SELECT rev FROM accounts WHERE id = ?1");
    q.bind(1, account);
    page.rev = q.step() ? q.i64(0) : 0;
  }
  tx.commit();
  return page;
}

// A repeated id changes no row, so it returns false and adds nothing to the account's total.
bool SqliteStorage::putBlob(AccountId account, const std::string& blobId, const std::string& bytes) {
  Transaction tx(*this, true);
  prepare("INSERT INTO blobs(account_id, id, data, created_at) VALUES(?1, ?2, ?3, strftime('%s','now')) "
          "ON CONFLICT(account_id, id) DO NOTHING")
      .bind(1, account)
      .bind(2, blobId)
      .bindBlob(3, bytes)
      .run();
  const bool stored = sqlite3_changes(db_) > 0;
  if (stored) {
    auto q = prepare("UPDATE accounts SET blob_bytes = blob_bytes + ?2 WHERE id = ?1 RETURNING blob_bytes");
    q.bind(1, account).bind(2, std::int64_t(bytes.size()));
    // The total is tested after the addition, and the throw takes back both the blob and the new
    // total. Reaching the quota exactly is allowed. One step is enough, since SQLite finishes the
    // update before returning its first row.
    if (q.step() && q.i64(0) > quotas_.blobBytes)
      throw QuotaExceeded("the account's blobs would take " + std::to_string(q.i64(0)) + " bytes, its quota is " +
                          std::to_string(quotas_.blobBytes));
  }
  tx.commit();
  return stored;
}

std::optional<std::string> SqliteStorage::blob(AccountId account, const std::string& blobId) {
  auto q = prepare("SELECT data FROM blobs WHERE account_id = ?1 AND id = ?2");
  q.bind(1, account).bind(2, blobId);
  if (!q.step()) return std::nullopt;
  return q.blob(0);
}

// Time is taken from the request's creation time, not from a clock. Clearing old rows first does
// not loosen the quota: a request expired for over an hour was also created over an hour ago,
// outside the counted window, given that it expires no earlier than it was created.
void SqliteStorage::createHandover(AccountId account, const HandoverRecord& request) {
  Transaction tx(*this, true);
  prepare("DELETE FROM handovers WHERE account_id = ?1 AND expires_at < ?2")
      .bind(1, account)
      .bind(2, request.createdAt - kHandoverRetentionMs)
      .run();
  {
    auto q = prepare("SELECT count(*) FROM handovers WHERE account_id = ?1 AND created_at > ?2");
    q.bind(1, account).bind(2, request.createdAt - kHandoverQuotaWindowMs);
    // The new request is not yet counted, hence >=: with a quota of 60, the 60th passes with 59
    // counted and the 61st is refused.
    if (q.step() && q.i64(0) >= quotas_.handoversPerHour)
      throw QuotaExceeded("the account asked for " + std::to_string(quotas_.handoversPerHour) +
                          " handovers within the hour");
  }
  prepare("INSERT INTO handovers(id, account_id, device_id, status, created_at, expires_at, commitment) "
          "VALUES(?1, ?2, ?3, 'pending', ?4, ?5, ?6)")
      .bind(1, request.id)
      .bind(2, account)
      .bind(3, request.requesterDeviceId)
      .bind(4, request.createdAt)
      .bind(5, request.expiresAt)
      .bind(6, request.commitment)
      .run();
  tx.commit();
}

// Opens no transaction of its own, which lets advanceHandover() call it inside one; SQLite does
// not nest BEGIN.
std::optional<HandoverRecord> SqliteStorage::handover(AccountId account, const std::string& id) {
  auto q = prepare("SELECT device_id, status, commitment, approver_device_id, approver_public_key, approver_nonce, "
                   "requester_nonce, wrapped_key, created_at, expires_at FROM handovers "
                   "WHERE account_id = ?1 AND id = ?2");
  q.bind(1, account).bind(2, id);
  if (!q.step()) return std::nullopt;
  // The values fill the record by position, so the column list, these indexes and the record's
  // field order have to change together.
  return HandoverRecord{id,           q.text(0),    q.text(1),    q.optText(2), q.optText(3), q.optText(4),
                        q.optText(5), q.optText(6), q.optText(7), q.i64(8),     q.i64(9)};
}

std::vector<PendingHandover> SqliteStorage::pendingHandovers(AccountId account, const std::string& caller,
                                                             std::int64_t now) {
  // The join leaves out requests whose device is gone. ?3 serves twice: it hides the caller's own
  // requests, and it keeps those the caller has already begun to answer while hiding those another
  // device took up.
  auto q = prepare("SELECT h.id, d.name, d.platform, d.public_key, h.commitment, h.created_at, h.expires_at "
                   "FROM handovers h JOIN devices d ON d.id = h.device_id AND d.account_id = h.account_id "
                   "WHERE h.account_id = ?1 AND h.status = 'pending' AND h.expires_at > ?2 AND h.device_id <> ?3 "
                   "AND (h.approver_device_id IS NULL OR h.approver_device_id = ?3) "
                   "ORDER BY h.created_at, h.id");
  q.bind(1, account).bind(2, now).bind(3, caller);
  std::vector<PendingHandover> out;
  while (q.step())
    out.push_back(PendingHandover{q.text(0), q.text(1), q.text(2), q.text(3), q.optText(4), q.i64(5), q.i64(6)});
  return out;
}

// Reading, deciding and writing happen under one write lock, so of two devices answering at once
// the second sees what the first stored.
HandoverResolution SqliteStorage::advanceHandover(AccountId account, const std::string& id, const HandoverStep& step,
                                                  std::int64_t now) {
  Transaction tx(*this, true);
  std::optional<HandoverRecord> request = handover(account, id);
  if (!request) return HandoverResolution::notFound;
  const HandoverResolution resolution = step.applyTo(*request, now);
  // applyTo worked on a copy in memory, so returning here leaves the stored request as it was.
  if (resolution != HandoverResolution::resolved) return resolution;
  prepare("UPDATE handovers SET status = ?3, approver_device_id = ?4, approver_public_key = ?5, approver_nonce = ?6, "
          "requester_nonce = ?7, wrapped_key = ?8 WHERE account_id = ?1 AND id = ?2")
      .bind(1, account)
      .bind(2, id)
      .bind(3, request->status)
      .bind(4, request->approverDeviceId)
      .bind(5, request->approverPublicKey)
      .bind(6, request->approverNonce)
      .bind(7, request->requesterNonce)
      .bind(8, request->wrappedKey)
      .run();
  // The mark commits together with the approval, for the requesting device and for the one taking
  // this step.
  if (step.kind == HandoverStep::Kind::approve) {
    prepare("UPDATE devices SET has_key = 1 WHERE id IN (?1, ?3) AND account_id = ?2")
        .bind(1, request->requesterDeviceId)
        .bind(2, account)
        .bind(3, step.deviceId)
        .run();
  }
  tx.commit();
  return HandoverResolution::resolved;
}

} // namespace velmo::service
