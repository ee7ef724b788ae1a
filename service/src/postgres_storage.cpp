/*
 * Stores accounts, devices, vaults, items, blobs and handovers in PostgreSQL through one
 * connection. Operations get that connection from db(), which reconnects if needed; simple reads
 * and touchDevice are single statements, while the other writes run in a PgTransaction that rolls
 * back on an exception or an early return. The account row carries the revision counter and the
 * quota totals, so push locks it and putBlob updates it to keep concurrent writers in order. The
 * constructor can bring the schema up to date before anything else runs.
 */
#include "postgres_storage.h"

#include <iterator>
#include <map>
#include <stdexcept>

namespace velmo::service {
namespace {

// Each entry moves the schema one version on; entries are only ever appended.
constexpr const char* kMigrations[] = {
    R"sql(
CREATE TABLE accounts(
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  sub TEXT NOT NULL UNIQUE,
  name TEXT,
  rev BIGINT NOT NULL DEFAULT 0,
  created_at BIGINT NOT NULL);
CREATE TABLE devices(
  id TEXT PRIMARY KEY,
  account_id BIGINT NOT NULL REFERENCES accounts(id),
  name TEXT NOT NULL,
  platform TEXT NOT NULL,
  public_key TEXT NOT NULL,
  token_hash BYTEA NOT NULL UNIQUE,
  created_at BIGINT NOT NULL,
  expires_at BIGINT NOT NULL,
  last_seen_at BIGINT,
  has_key BOOLEAN NOT NULL DEFAULT FALSE);
CREATE INDEX devices_account ON devices(account_id);
CREATE TABLE vaults(
  account_id BIGINT PRIMARY KEY REFERENCES accounts(id),
  salt TEXT NOT NULL,
  kdf TEXT NOT NULL,
  wrapped_key TEXT NOT NULL,
  version BIGINT NOT NULL);
CREATE TABLE items(
  account_id BIGINT NOT NULL REFERENCES accounts(id),
  id TEXT NOT NULL,
  kind TEXT NOT NULL,
  rev BIGINT NOT NULL,
  ciphertext TEXT,
  deleted BOOLEAN NOT NULL,
  PRIMARY KEY(account_id, id));
-- Unique: a revision belongs to one item of the account, whichever process assigned it.
CREATE UNIQUE INDEX items_rev ON items(account_id, rev);
CREATE TABLE blobs(
  account_id BIGINT NOT NULL REFERENCES accounts(id),
  id TEXT NOT NULL,
  data BYTEA NOT NULL,
  created_at BIGINT NOT NULL,
  PRIMARY KEY(account_id, id));
CREATE TABLE handovers(
  id TEXT PRIMARY KEY,
  account_id BIGINT NOT NULL REFERENCES accounts(id),
  device_id TEXT NOT NULL,
  status TEXT NOT NULL,
  wrapped_key TEXT,
  approver_public_key TEXT,
  created_at BIGINT NOT NULL,
  expires_at BIGINT NOT NULL);
CREATE INDEX handovers_account ON handovers(account_id, status);
)sql",
    // Sealed items do not compress: keep them in the row up to a page (no compression attempt, no second table
    // to write and read), and store larger ones out of line as they are.
    R"sql(
ALTER TABLE items SET (toast_tuple_target = 8160);
ALTER TABLE items ALTER COLUMN ciphertext SET STORAGE EXTERNAL;
)sql",
    // The handover's exchange of commitments and random values.
    R"sql(
ALTER TABLE handovers ADD COLUMN commitment TEXT, ADD COLUMN approver_device_id TEXT, ADD COLUMN approver_nonce TEXT,
  ADD COLUMN requester_nonce TEXT;
)sql",
    // What each account holds, kept beside its revision so that quotas cost no counting.
    R"sql(
ALTER TABLE accounts ADD COLUMN item_count BIGINT NOT NULL DEFAULT 0, ADD COLUMN blob_bytes BIGINT NOT NULL DEFAULT 0;
UPDATE accounts a SET item_count = (SELECT count(*) FROM items i WHERE i.account_id = a.id),
  blob_bytes = (SELECT coalesce(sum(octet_length(b.data)), 0) FROM blobs b WHERE b.account_id = a.id);
CREATE INDEX handovers_created ON handovers(account_id, created_at);
)sql",
};

// Any fixed number: service processes starting together take turns at migrating.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(74616265)";

// Keeps the order and any duplicates of the batch; push copes with an id that occurs twice.
std::vector<std::optional<std::string>> idsOf(const std::vector<ItemChange>& changes) {
  std::vector<std::optional<std::string>> ids;
  ids.reserve(changes.size());
  for (const auto& c : changes)
    ids.emplace_back(c.id);
  return ids;
}

} // namespace

// With migrate false the schema is neither changed nor checked here.
PostgresStorage::PostgresStorage(const std::string& conninfo, PgTimeouts timeouts, AccountQuotas quotas, bool migrate)
    : conn_(conninfo, timeouts), quotas_(quotas) {
  if (migrate) this->migrate();
}

// Call this once at the start of an operation and keep the reference: a transaction lives in its
// session, so the connection must not be replaced between its statements.
PgConnection& PostgresStorage::db() {
  if (!conn_.ensureOpen()) throw StorageUnavailable("PostgreSQL is unreachable: " + conn_.lastError());
  return conn_;
}

// Everything happens in one transaction, and PostgreSQL rolls back schema changes too, so a
// failing step leaves both the tables and the recorded version as they were.
void PostgresStorage::migrate() {
  PgTransaction tx(conn_);
  // Taken before the version table is even created, and held until the transaction ends. A process
  // that waited here then reads the version the first one stored and finds no steps left to run.
  conn_.exec(kMigrationLock);
  conn_.exec("CREATE TABLE IF NOT EXISTS velmo_schema(version INTEGER NOT NULL)");
  const auto current = conn_.run("SELECT version FROM velmo_schema");
  // A missing row means a new database at version 0. The row is inserted so that the UPDATE below
  // has something to change.
  std::int64_t version = current.rows() ? current.i64(0, 0) : 0;
  if (!current.rows()) conn_.exec("INSERT INTO velmo_schema(version) VALUES(0)");
  constexpr auto kLatest = std::int64_t(std::size(kMigrations));
  // An older service must not work on a schema it does not know, so it stops here instead of
  // writing a lower version number.
  if (version > kLatest)
    throw PgError("the database schema (version " + std::to_string(version) + ") is newer than this service");
  // The version is also the index of the next entry: a database at version 2 runs kMigrations[2]
  // and kMigrations[3], then stores 4. Reordering or removing entries would break this. The
  // entries use exec because several of them hold more than one statement, which a prepared
  // statement cannot.
  for (; version < kLatest; ++version)
    conn_.exec(kMigrations[version]);
  conn_.run("UPDATE velmo_schema SET version = $1", PgParams().add(kLatest));
  tx.commit();
}

// Finds or creates the account by its sub and adds the device in the same transaction, so a failed
// device insert leaves no new account behind.
AccountId PostgresStorage::signIn(const std::string& sub, const std::optional<std::string>& name,
                                  const NewDevice& device) {
  auto& c = db();
  PgTransaction tx(c);
  // DO UPDATE makes RETURNING yield the id for an existing account as well; DO NOTHING would
  // return no row. An existing account keeps its rev and created_at, but its name is replaced,
  // with NULL when no name is given.
  const auto account = c.run("INSERT INTO accounts(sub, name, rev, created_at) VALUES($1, $2, 0, $3) "
                             "ON CONFLICT(sub) DO UPDATE SET name = excluded.name RETURNING id",
                             PgParams().add(sub).add(name).add(device.createdAt))
                           .i64(0, 0);
  // $7 is bound once and used for both created_at and last_seen_at. A new device starts without
  // the key; putVault, push or an approved handover sets has_key later.
  tx.commitAfter({{"INSERT INTO devices(id, account_id, name, platform, public_key, token_hash, created_at, "
                   "expires_at, last_seen_at, has_key) VALUES($1, $2, $3, $4, $5, $6, $7, $8, $7, FALSE)",
                   PgParams()
                       .add(device.id)
                       .add(account)
                       .add(device.name)
                       .add(device.platform)
                       .add(device.publicKey)
                       .addBytes(device.tokenHash)
                       .add(device.createdAt)
                       .add(device.expiresAt)}});
  return account;
}

// The token hash is unique, so at most one row comes back. The expiry is returned and not compared
// with the clock; that decision is the caller's.
std::optional<DeviceAuth> PostgresStorage::deviceByTokenHash(const std::string& tokenHash) {
  const auto r =
      db().run("SELECT account_id, id, expires_at FROM devices WHERE token_hash = $1", PgParams().addBytes(tokenHash));
  if (!r.rows()) return std::nullopt;
  return DeviceAuth{r.i64(0, 0), r.text(0, 1), r.i64(0, 2)};
}

// An unknown device id changes no row and is not reported.
void PostgresStorage::touchDevice(const std::string& deviceId, std::int64_t now, std::int64_t expiresAt) {
  db().run("UPDATE devices SET last_seen_at = $2, expires_at = $3 WHERE id = $1",
           PgParams().add(deviceId).add(now).add(expiresAt));
}

// Sorting by id as well keeps the order stable for devices created at the same moment.
std::vector<DeviceRecord> PostgresStorage::devices(AccountId account) {
  const auto r = db().run("SELECT id, name, platform, created_at, last_seen_at, has_key FROM devices "
                          "WHERE account_id = $1 ORDER BY created_at, id",
                          PgParams().add(account));
  std::vector<DeviceRecord> out;
  for (int i = 0; i < r.rows(); ++i) {
    DeviceRecord d{r.text(i, 0), r.text(i, 1), r.text(i, 2), r.i64(i, 3), std::nullopt, r.boolean(i, 5)};
    // A NULL last_seen_at stays an empty optional, distinct from a stored time of 0.
    if (!r.isNull(i, 4)) d.lastSeenAt = r.i64(i, 4);
    out.push_back(std::move(d));
  }
  return out;
}

// Returns whether the device existed in this account. Another account's device is left alone,
// since both statements also match on account_id.
bool PostgresStorage::removeDevice(AccountId account, const std::string& deviceId) {
  PgTransaction tx(db());
  // handovers.device_id has no foreign key, so the device's requests would stay behind unless they
  // are deleted here.
  const auto results = tx.commitAfter(
      {{"DELETE FROM handovers WHERE account_id = $1 AND device_id = $2", PgParams().add(account).add(deviceId)},
       {"DELETE FROM devices WHERE account_id = $1 AND id = $2", PgParams().add(account).add(deviceId)}});
  // Index 1 is the DELETE on devices; the number of handovers removed does not affect the answer.
  return results[1].affected() > 0;
}

std::optional<VaultRecord> PostgresStorage::vault(AccountId account) {
  const auto r =
      db().run("SELECT salt, kdf, wrapped_key, version FROM vaults WHERE account_id = $1", PgParams().add(account));
  if (!r.rows()) return std::nullopt;
  return VaultRecord{r.text(0, 0), r.text(0, 1), r.text(0, 2), r.i64(0, 3)};
}

// Writes only if the caller saw the latest version. Base 0 means no vault exists yet and creates
// version 1; with version 3 stored, base 3 writes version 4, while base 2 matches no row and
// returns nullopt. The version inside the given record is ignored.
std::optional<VaultRecord> PostgresStorage::putVault(AccountId account, const std::string& deviceId,
                                                     std::int64_t baseVersion, const VaultRecord& vault) {
  auto& c = db();
  PgTransaction tx(c);
  // Each form is one conditional statement, so two processes writing at once cannot both win: the second
  // waits for the first's row (or key) and then finds the version moved on.
  const auto params = PgParams().add(account).add(vault.salt).add(vault.kdfJson).add(vault.wrappedKey);
  // Both forms share $1 to $4; only the update needs the base version, so it is appended to a copy
  // as $5.
  const auto written =
      baseVersion == 0
          ? c.run("INSERT INTO vaults(account_id, salt, kdf, wrapped_key, version) VALUES($1, $2, $3, $4, 1) "
                  "ON CONFLICT(account_id) DO NOTHING RETURNING version",
                  params)
          : c.run("UPDATE vaults SET salt = $2, kdf = $3, wrapped_key = $4, version = version + 1 "
                  "WHERE account_id = $1 AND version = $5 RETURNING version",
                  PgParams(params).add(baseVersion));
  // The caller lost the race or had an old version. Returning destroys the transaction
  // uncommitted, and has_key stays as it was.
  if (!written.rows()) return std::nullopt;
  VaultRecord next = vault;
  next.version = written.i64(0, 0);
  // A device that wrote the vault is recorded as having the key, in the same commit as the vault
  // itself.
  tx.commitAfter(
      {{"UPDATE devices SET has_key = TRUE WHERE id = $1 AND account_id = $2", PgParams().add(deviceId).add(account)}});
  return next;
}

// Judges each change against the item's current revision, then writes the accepted ones together.
// Outcomes line up with the input by index: an accepted one carries its new revision, a refused
// one the copy it conflicts with. A refusal does not stop the other changes, but an exception
// discards the whole batch.
std::vector<PushOutcome> PostgresStorage::push(AccountId account, const std::string& deviceId,
                                               const std::vector<ItemChange>& changes) {
  auto& c = db();
  PgTransaction tx(c);
  // The account's row lock puts every push of the account in one order, whichever process serves it, so
  // revisions come out strictly increasing without gaps or repeats. The stored revisions are read by a statement
  // of their own after the lock is held (a join would re-check only the locked row and could see older items);
  // both travel in one round trip. Joined with the list of ids, each is looked up by key.
  const auto first = c.pipeline(
      {{"SELECT rev, item_count FROM accounts WHERE id = $1 FOR UPDATE", PgParams().add(account)},
       {"SELECT i.id, i.rev FROM unnest($2::text[]) AS u(id) JOIN items i ON i.account_id = $1 AND i.id = u.id",
        PgParams().add(account).add(pgTextArray(idsOf(changes)))}});
  if (!first[0].rows()) throw std::runtime_error("unknown account");
  std::int64_t rev = first[0].i64(0, 0);
  const std::int64_t itemCount = first[0].i64(0, 1);
  std::map<std::string, std::int64_t> currentRev; // stored, then as this batch changes it
  // An id pushed twice also comes back twice from the join. The map keeps one entry, so
  // storedItems below counts distinct items.
  for (int i = 0; i < first[1].rows(); ++i)
    currentRev.emplace(first[1].text(i, 0), first[1].i64(i, 1));
  // Taken before the loop adds new ids, so that the growth of the map gives the number of new
  // items.
  const std::size_t storedItems = currentRev.size();

  // Changes are judged one after another, as if pushed singly: a later change of the same item in the batch
  // is checked against the earlier one's revision.
  std::vector<PushOutcome> out(changes.size());
  std::map<std::string, std::size_t> lastWrite; // item id → index of its last accepted change
  std::vector<std::size_t> needStoredCopy;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const ItemChange& change = changes[i];
    PushOutcome& outcome = out[i];
    outcome.id = change.id;
    const auto current = currentRev.find(change.id);
    // An item that is not stored counts as revision 0. With the account at 10 and an item at 7, a
    // change from base 7 gets 11, a following one from base 11 gets 12, and a third from base 7 is
    // refused with the copy at 12.
    if ((current == currentRev.end() ? 0 : current->second) == change.baseRev) {
      outcome.accepted = true;
      outcome.rev = ++rev;
      currentRev[change.id] = rev;
      // A later accepted change replaces the index, so only the last content of an item reaches
      // the table. In the example above revision 11 is reported to the caller but stored in no
      // row.
      lastWrite[change.id] = i;
    } else if (current == currentRev.end()) {
      // A revision the service never had: an empty copy at revision 0 lets the next push from base 0 through.
      outcome.current = ItemRecord{change.id, change.kind, 0, std::nullopt, true};
    } else if (const auto w = lastWrite.find(change.id); w != lastWrite.end()) {
      // The table does not have this content yet, so the copy is built from the earlier change in
      // the batch.
      const ItemChange& written = changes[w->second];
      outcome.current = ItemRecord{change.id, written.kind, current->second,
                                   written.deleted ? std::nullopt : written.ciphertext, written.deleted};
    } else {
      // Collected here and read with one query after the loop, instead of one query per conflict.
      needStoredCopy.push_back(i);
    }
  }

  // Must run before the items are written. If a later change of the same item was accepted, the
  // conflict still has to show the stored copy it was judged against.
  if (!needStoredCopy.empty()) {
    std::vector<std::optional<std::string>> wanted;
    wanted.reserve(needStoredCopy.size());
    for (const std::size_t i : needStoredCopy)
      wanted.emplace_back(changes[i].id);
    const auto copies = c.run("SELECT i.id, i.kind, i.rev, i.ciphertext, i.deleted FROM unnest($2::text[]) AS u(id) "
                              "JOIN items i ON i.account_id = $1 AND i.id = u.id",
                              PgParams().add(account).add(pgTextArray(wanted)));
    std::map<std::string, ItemRecord> byId;
    for (int r = 0; r < copies.rows(); ++r)
      byId.emplace(copies.text(r, 0), ItemRecord{copies.text(r, 0), copies.text(r, 1), copies.i64(r, 2),
                                                 copies.optText(r, 3), copies.boolean(r, 4)});
    for (const std::size_t i : needStoredCopy) {
      const auto it = byId.find(changes[i].id);
      // The first query found this row, so its absence now is an unexpected state; throwing rolls
      // the push back.
      if (it == byId.end()) throw std::runtime_error("item vanished during push");
      out[i].current = it->second;
    }
  }

  // With no accepted change there is nothing to write. Committing ends the transaction and
  // releases the account's row lock.
  if (lastWrite.empty()) {
    tx.commit();
    return out;
  }
  // Deleted items keep their rows, so deleting never lowers the count, and a new id that arrives
  // already deleted still adds one.
  const std::int64_t added = std::int64_t(currentRev.size() - storedItems);
  // Updates and deletions of existing items pass even when the account is at its quota, because
  // they add nothing. With 98 items and a quota of 100, two new items fit and three refuse the
  // whole batch.
  if (added > 0 && itemCount + added > quotas_.items)
    throw QuotaExceeded("the account holds " + std::to_string(itemCount) + " items, its quota is " +
                        std::to_string(quotas_.items));
  // Parallel arrays: unnest pairs them by position, so each must get exactly one entry per item.
  std::vector<std::optional<std::string>> ids, kinds, revs, ciphertexts, deleted;
  // One row per id is required, not just cheaper: PostgreSQL rejects an ON CONFLICT DO UPDATE that
  // would touch the same row twice in one statement.
  for (const auto& [id, index] : lastWrite) {
    const ItemChange& change = changes[index];
    ids.emplace_back(id);
    kinds.emplace_back(change.kind);
    revs.emplace_back(std::to_string(currentRev.at(id)));
    // A deleted item is stored without content, even if the change carried some.
    ciphertexts.push_back(change.deleted ? std::nullopt : change.ciphertext);
    deleted.emplace_back(change.deleted ? "t" : "f");
  }
  // The whole batch in one statement, sent with the counter, the device's mark and COMMIT in one round trip.
  tx.commitAfter({{"INSERT INTO items(account_id, id, kind, rev, ciphertext, deleted) "
                   "SELECT $1, u.id, u.kind, u.rev, u.ciphertext, u.deleted "
                   "FROM unnest($2::text[], $3::text[], $4::bigint[], $5::text[], $6::boolean[]) "
                   "AS u(id, kind, rev, ciphertext, deleted) "
                   "ON CONFLICT(account_id, id) DO UPDATE SET kind = excluded.kind, rev = excluded.rev, "
                   "ciphertext = excluded.ciphertext, deleted = excluded.deleted",
                   PgParams()
                       .add(account)
                       .add(pgTextArray(ids))
                       .add(pgTextArray(kinds))
                       .add(pgTextArray(revs))
                       .addBytes(pgBinaryTextArray(ciphertexts))
                       .add(pgTextArray(deleted))},
                  {"UPDATE accounts SET rev = $2, item_count = item_count + $3 WHERE id = $1",
                   PgParams().add(account).add(rev).add(added)},
                  {"UPDATE devices SET has_key = TRUE WHERE id = $1 AND account_id = $2 AND NOT has_key",
                   PgParams().add(deviceId).add(account)}});
  return out;
}

// Returns the items changed after since, in revision order. One row more than limit is requested
// to learn whether another page follows without counting.
PullPage PostgresStorage::pull(AccountId account, std::int64_t since, int limit) {
  // One statement, so the page and the account's revision come from one snapshot.
  const auto r = db().run("SELECT a.rev, i.id, i.kind, i.rev, i.ciphertext, i.deleted FROM accounts a "
                          "LEFT JOIN LATERAL (SELECT id, kind, rev, ciphertext, deleted FROM items "
                          "WHERE account_id = a.id AND rev > $2 ORDER BY rev LIMIT $3) i ON TRUE "
                          "WHERE a.id = $1 ORDER BY i.rev",
                          PgParams().add(account).add(since).add(std::int64_t(limit) + 1));
  PullPage page;
  for (int row = 0; row < r.rows(); ++row) {
    // The left join yields one row with NULL item columns when nothing is newer, so that the
    // account's revision still arrives; that row is not an item.
    if (r.isNull(row, 1)) continue;
    page.items.push_back(
        ItemRecord{r.text(row, 1), r.text(row, 2), r.i64(row, 3), r.optText(row, 4), r.boolean(row, 5)});
  }
  // With limit 2 and items at revisions 4, 7 and 9, the page holds 4 and 7, sets more and reports
  // 7; pulling again from 7 then returns 9.
  if (page.items.size() > std::size_t(limit)) {
    page.items.resize(std::size_t(limit));
    page.more = true;
    // A partial page reports its own last revision, so the next page starts right after it.
    page.rev = page.items.back().rev;
  } else {
    // The page reaches the end, so it reports the account's own revision, or 0 for an unknown
    // account.
    page.rev = r.rows() ? r.i64(0, 0) : 0;
  }
  return page;
}

// Returns true when the blob was added and false when the id was already there; the stored bytes
// are then kept, whatever was passed in.
bool PostgresStorage::putBlob(AccountId account, const std::string& blobId, const std::string& bytes) {
  auto& c = db();
  PgTransaction tx(c);
  // The account's total grows in the same statement, and only when the blob is new; past the quota the whole
  // transaction is rolled back.
  const auto total = c.run("WITH stored AS (INSERT INTO blobs(account_id, id, data, created_at) "
                           "VALUES($1, $2, $3, extract(epoch FROM now())::bigint) ON CONFLICT(account_id, id) "
                           "DO NOTHING RETURNING octet_length(data) AS size) "
                           "UPDATE accounts SET blob_bytes = blob_bytes + s.size FROM stored s "
                           "WHERE accounts.id = $1 RETURNING blob_bytes",
                           PgParams().add(account).add(blobId).addBytes(bytes));
  // No row means the insert met an existing id, so the total was not raised either.
  if (!total.rows()) {
    tx.commit();
    return false;
  }
  // The returned total already includes the new blob, so filling the quota exactly is allowed. The
  // row lock taken by the UPDATE makes a second upload for the account wait and add to the
  // committed total.
  if (total.i64(0, 0) > quotas_.blobBytes)
    throw QuotaExceeded("the account's blobs would take " + std::to_string(total.i64(0, 0)) + " bytes, its quota is " +
                        std::to_string(quotas_.blobBytes));
  tx.commit();
  return true;
}

std::optional<std::string> PostgresStorage::blob(AccountId account, const std::string& blobId) {
  // The last argument asks for a binary result, which bytes() requires; the other reads here use
  // the text form.
  const auto r =
      db().run("SELECT data FROM blobs WHERE account_id = $1 AND id = $2", PgParams().add(account).add(blobId), true);
  if (!r.rows()) return std::nullopt;
  return r.bytes(0, 0);
}

// Cleans up old requests, checks the rate limit and adds the new request. Both time limits are
// measured from request.createdAt, not from the database's clock.
void PostgresStorage::createHandover(AccountId account, const HandoverRecord& request) {
  auto& c = db();
  PgTransaction tx(c);
  const auto recent = c.pipeline({{"DELETE FROM handovers WHERE account_id = $1 AND expires_at < $2",
                                   PgParams().add(account).add(request.createdAt - kHandoverRetentionMs)},
                                  {"SELECT count(*) FROM handovers WHERE account_id = $1 AND created_at > $2",
                                   PgParams().add(account).add(request.createdAt - kHandoverQuotaWindowMs)}});
  // The new request is not in the count yet, so reaching the limit already refuses it: with a
  // quota of 5, the sixth within the window fails. The exception also rolls back the cleanup.
  if (recent[1].i64(0, 0) >= quotas_.handoversPerHour)
    throw QuotaExceeded("the account asked for " + std::to_string(quotas_.handoversPerHour) +
                        " handovers within the hour");
  // The status is fixed to pending, whatever the record says, and the approver's columns stay NULL
  // until advanceHandover fills them.
  tx.commitAfter({{"INSERT INTO handovers(id, account_id, device_id, status, created_at, expires_at, commitment) "
                   "VALUES($1, $2, $3, 'pending', $4, $5, $6)",
                   PgParams()
                       .add(request.id)
                       .add(account)
                       .add(request.requesterDeviceId)
                       .add(request.createdAt)
                       .add(request.expiresAt)
                       .add(request.commitment)}});
}

std::optional<HandoverRecord> PostgresStorage::handover(AccountId account, const std::string& id) {
  return readHandover(db(), account, id, false);
}

// With lock set, the row stays locked until the transaction ends, so the caller must have one
// open. An id that belongs to another account is reported as not found.
std::optional<HandoverRecord> PostgresStorage::readHandover(PgConnection& c, AccountId account, const std::string& id,
                                                            bool lock) {
  // Two full literals, because PgConnection names prepared statements by the address of their text
  // and a built string is not allowed. Keep the column lists identical, since the record below
  // reads both by position.
  const auto r = c.run(lock ? "SELECT device_id, status, commitment, approver_device_id, approver_public_key, "
                              "approver_nonce, requester_nonce, wrapped_key, created_at, expires_at "
                              "FROM handovers WHERE account_id = $1 AND id = $2 FOR UPDATE"
                            : "SELECT device_id, status, commitment, approver_device_id, approver_public_key, "
                              "approver_nonce, requester_nonce, wrapped_key, created_at, expires_at "
                              "FROM handovers WHERE account_id = $1 AND id = $2",
                       PgParams().add(account).add(id));
  if (!r.rows()) return std::nullopt;
  return HandoverRecord{id,
                        r.text(0, 0),
                        r.text(0, 1),
                        r.optText(0, 2),
                        r.optText(0, 3),
                        r.optText(0, 4),
                        r.optText(0, 5),
                        r.optText(0, 6),
                        r.optText(0, 7),
                        r.i64(0, 8),
                        r.i64(0, 9)};
}

std::vector<PendingHandover> PostgresStorage::pendingHandovers(AccountId account, const std::string& caller,
                                                               std::int64_t now) {
  // Lists what the caller could answer: not its own requests, and none that another device has
  // already taken up. A request stays visible to the device that took it up while it is still
  // pending. The join leaves out requests whose device no longer exists.
  const auto r = db().run("SELECT h.id, d.name, d.platform, d.public_key, h.commitment, h.created_at, h.expires_at "
                          "FROM handovers h JOIN devices d ON d.id = h.device_id AND d.account_id = h.account_id "
                          "WHERE h.account_id = $1 AND h.status = 'pending' AND h.expires_at > $2 "
                          "AND h.device_id <> $3 AND (h.approver_device_id IS NULL OR h.approver_device_id = $3) "
                          "ORDER BY h.created_at, h.id",
                          PgParams().add(account).add(now).add(caller));
  std::vector<PendingHandover> out;
  out.reserve(std::size_t(r.rows()));
  for (int i = 0; i < r.rows(); ++i) {
    out.push_back(PendingHandover{r.text(i, 0), r.text(i, 1), r.text(i, 2), r.text(i, 3), r.optText(i, 4), r.i64(i, 5),
                                  r.i64(i, 6)});
  }
  return out;
}

// Reads the request, lets the step judge and change the copy in memory, and writes it back only
// when the result is resolved.
HandoverResolution PostgresStorage::advanceHandover(AccountId account, const std::string& id, const HandoverStep& step,
                                                    std::int64_t now) {
  auto& c = db();
  PgTransaction tx(c);
  // Locked, so that two devices answering at once through different processes cannot both succeed.
  std::optional<HandoverRecord> request = readHandover(c, account, id, true);
  if (!request) return HandoverResolution::notFound;
  const HandoverResolution resolution = step.applyTo(*request, now);
  // The row has not been written at this point; leaving rolls back, releases the lock and discards
  // the copy in memory.
  if (resolution != HandoverResolution::resolved) return resolution;
  // Writes every column a step may fill, so one statement serves all kinds of step; values the
  // step left alone are written back as they were read, which the lock makes possible without
  // losing another's change.
  PgStep update{"UPDATE handovers SET status = $3, approver_device_id = $4, approver_public_key = $5, "
                "approver_nonce = $6, requester_nonce = $7, wrapped_key = $8 WHERE account_id = $1 AND id = $2",
                PgParams()
                    .add(account)
                    .add(id)
                    .add(request->status)
                    .add(request->approverDeviceId)
                    .add(request->approverPublicKey)
                    .add(request->approverNonce)
                    .add(request->requesterNonce)
                    .add(request->wrappedKey)};
  // Approval marks both the requesting and the approving device as having the key, in the same
  // commit as the handover's new state. Other steps change the handover alone.
  if (step.kind == HandoverStep::Kind::approve) {
    tx.commitAfter({std::move(update),
                    {"UPDATE devices SET has_key = TRUE WHERE id IN ($1, $3) AND account_id = $2",
                     PgParams().add(request->requesterDeviceId).add(account).add(step.deviceId)}});
  } else {
    tx.commitAfter({std::move(update)});
  }
  return HandoverResolution::resolved;
}

} // namespace velmo::service
