/*
 * Takes real sessions through sign-in, vault creation, unlocking, password change, sign-out and
 * restart, and checks status, stored secrets and key after each step. The base fixture's helpers
 * build on one another: an initialised device, then a signed-in one, then one with a vault.
 * Devices given the same user name share an account, so a test can put several on one vault.
 * Secrets a test presets must be in place before init(), which picks the first status from them.
 * Two parameterised suites cover the wiping of a local store at sign-in and the first status after
 * a start.
 */
#include "core/api/api_exception.h"
#include "core/api/notes_api.h"
#include "core/auth/login_exception.h"
#include "core/crypto/crypto_failure.h"
#include "core/crypto/crypto_helpers.h"
#include "core/crypto/file_secret_store.h"
#include "core/sync/sync_engine.h"
#include "core/system/app_log.h"
#include "integration/session/session_fixture.h"
#include "integration/support/service_proxy.h"
#include "integration/support/test_account.h"
#include "platform/device_key_protector.h"

#include <QDir>
#include <QFile>

using namespace std::chrono_literals;

namespace velmo::test {
namespace {

const QString kPassword = QStringLiteral("correct horse battery");
const QString kOtherPassword = QStringLiteral("staple gun 9 lives");
// Nothing is expected to listen on this loopback port, so requests to it fail as network errors
// without leaving the machine.
const QUrl kNowhere(QStringLiteral("http://127.0.0.1:1"));
// Written in sorted order because keysOf() sorts and the lists are compared element by element.
// "vaultKey" is left out: a device whose vault is not open must not store it.
const QStringList kSignInKeys{"deviceId", "name", "seed", "sub", "token"};

class LifecycleTest : public SessionTest {
protected:
  // An empty url selects the suite's service. On the returned pointer, `d->` reaches the
  // SessionDevice, while `(*d)->` goes through its operator-> to the NotesSession.
  std::unique_ptr<SessionDevice> device(const QString& user, const QUrl& url = {}) {
    auto d = std::make_unique<SessionDevice>(url.isEmpty() ? serviceUrl() : url, user);
    d->init();
    return d;
  }
  std::unique_ptr<SessionDevice> signedIn(const QString& user, const QUrl& url = {}) {
    auto d = device(user, url);
    d->signIn();
    return d;
  }
  // Needs an account that has no vault yet. A second device of the same user would get a 409 here,
  // so tests use signedIn() and unlock for it.
  std::unique_ptr<SessionDevice> readyDevice(const QString& user, const QUrl& url = {}) {
    auto d = signedIn(user, url);
    awaitTask((*d)->createVault(kPassword));
    return d;
  }
};

TEST_F(LifecycleTest, SignInStoresExactlyTheFiveKeysThenCreatingTheVaultMakesItReady) {
  SessionDevice d(serviceUrl(), freshUser());
  // A leftover key without a token must not count as signed in, and signing in must drop it: the
  // key list checked below has no "vaultKey".
  d.secrets().map = {{"vaultKey", b64(QByteArray(32, 'k')).toStdString()}};
  d.init();
  EXPECT_EQ(d->status(), NotesStatus::signedOut);

  d.signIn();
  EXPECT_EQ(d->status(), NotesStatus::createVault);
  EXPECT_EQ(keysOf(d.secrets().map), kSignInKeys);
  EXPECT_EQ(d.secrets().map["name"], d.browser().user.toStdString());
  EXPECT_EQ(d->api().token(), QString::fromStdString(d.secrets().map["token"]));
  EXPECT_EQ(unb64(QString::fromStdString(d.secrets().map["seed"])).size(), 32);
  EXPECT_EQ(d->name(), d.browser().user);
  EXPECT_FALSE(d->crypto().has_value());

  awaitTask(d->createVault(kPassword));
  EXPECT_EQ(d->status(), NotesStatus::ready);
  QStringList withKey = kSignInKeys;
  withKey.append(QStringLiteral("vaultKey"));
  // The appended key has to be sorted in, since keysOf() returns its keys sorted.
  withKey.sort();
  EXPECT_EQ(keysOf(d.secrets().map), withKey);
  ASSERT_TRUE(d->crypto().has_value());
  EXPECT_EQ(unb64(QString::fromStdString(d.secrets().map["vaultKey"])), d->crypto()->keyBytes());
  // Nothing here asks for a sync; the first one must follow from the vault being created, so the
  // test waits for it.
  EXPECT_TRUE(spinUntil([&] { return d->sync().lastSyncAt().has_value(); }));
}

TEST_F(LifecycleTest, UnlockNeedsTheRightPasswordAndGivesTheSameKey) {
  const QString user = freshUser();
  auto first = readyDevice(user);
  auto second = signedIn(user);
  EXPECT_EQ((*second)->status(), NotesStatus::unlock);

  // A wrong password shows up as CryptoFailure, not as an API error, and must change nothing: the
  // device stays at unlock, stores no key and can try again.
  EXPECT_THROW(awaitTask((*second)->unlockWithPassword(kOtherPassword)), CryptoFailure);
  EXPECT_EQ((*second)->status(), NotesStatus::unlock);
  EXPECT_EQ(keysOf(second->secrets().map), kSignInKeys);
  EXPECT_FALSE((*second)->crypto().has_value());

  awaitTask((*second)->unlockWithPassword(kPassword));
  EXPECT_EQ((*second)->status(), NotesStatus::ready);
  // Equal bytes show that the second device recovered the first one's key instead of making its
  // own.
  EXPECT_EQ((*second)->crypto()->keyBytes(), (*first)->crypto()->keyBytes());
}

TEST_F(LifecycleTest, PasswordChangeLocksOutTheOldPasswordButNotUnlockedDevices) {
  const QString user = freshUser();
  auto a = readyDevice(user);
  auto b = signedIn(user);
  awaitTask((*b)->unlockWithPassword(kPassword));
  // Signed in before the change but still locked, so its unlock has to go by the vault as it
  // stands after the change.
  auto c = signedIn(user);

  awaitTask((*a)->changePassword(kOtherPassword));
  // Changing the password leaves the vault key itself as it was, which is why device b, unlocked
  // earlier, can carry on.
  EXPECT_EQ((*a)->crypto()->keyBytes(), (*b)->crypto()->keyBytes());

  EXPECT_THROW(awaitTask((*c)->unlockWithPassword(kPassword)), CryptoFailure);
  awaitTask((*c)->unlockWithPassword(kOtherPassword));
  EXPECT_EQ((*c)->crypto()->keyBytes(), (*a)->crypto()->keyBytes());

  // The device that already holds the key keeps syncing, and restarts straight into ready.
  (*b)->createNote();
  awaitTask((*b)->sync().syncNow());
  EXPECT_FALSE((*b)->sync().lastError().has_value());
  SessionDevice restarted(serviceUrl(), user);
  // Only the secrets are carried over; the data folder is new. Ready must therefore come from the
  // stored vault key, without a password.
  restarted.secrets().map = b->secrets().map;
  restarted.init();
  EXPECT_EQ(restarted->status(), NotesStatus::ready);
}

TEST_F(LifecycleTest, CreatingAVaultThatAnotherDeviceCreatedMeanwhileIsAConflict) {
  const QString user = freshUser();
  auto a = signedIn(user);
  auto b = signedIn(user);
  // Both devices must have seen an account without a vault before either creates one, or there
  // would be no conflict to test.
  ASSERT_EQ((*b)->status(), NotesStatus::createVault);
  awaitTask((*a)->createVault(kPassword));

  try {
    awaitTask((*b)->createVault(kOtherPassword));
    // Reached only when nothing was thrown. An exception of another type leaves the try block and
    // fails the test as well.
    ADD_FAILURE() << "the second vault was accepted";
  } catch (const ApiException& e) {
    EXPECT_EQ(e.status(), 409);
  }
  // The refused device keeps the status it had, with no key in memory or in its secrets, yet
  // unlocking works from that status too.
  EXPECT_EQ((*b)->status(), NotesStatus::createVault);
  EXPECT_FALSE((*b)->crypto().has_value());
  EXPECT_EQ(keysOf(b->secrets().map), kSignInKeys);

  // The device then unlocks the vault the other one made.
  awaitTask((*b)->unlockWithPassword(kPassword));
  EXPECT_EQ((*b)->crypto()->keyBytes(), (*a)->crypto()->keyBytes());
}

TEST_F(LifecycleTest, PasswordChangeOnAStaleVaultVersionIsAConflict) {
  const QString user = freshUser();
  ServiceProxy proxy(service().port());
  // Only this device goes through the proxy, so the faked answer set up below cannot reach b or c.
  auto a = readyDevice(user, proxy.baseUrl());
  // Has to be read before b changes the password, because this copy becomes the stale record.
  const std::optional<VaultInfo> seen = awaitTask((*a)->api().vault());
  ASSERT_TRUE(seen.has_value());
  auto b = signedIn(user);
  awaitTask((*b)->unlockWithPassword(kPassword));
  awaitTask((*b)->changePassword(kOtherPassword));

  // The first device still reads the record as it was before the other device's change.
  const nlohmann::ordered_json stale = {{"salt", seen->salt.toStdString()},
                                        {"kdf", seen->kdf.toJson()},
                                        {"wrappedKey", seen->wrappedKey.toStdString()},
                                        {"version", seen->version}};
  // Only reading the vault is faked. Other requests get nullopt and go on to the service, so the
  // 409 is the service's own answer to the old version.
  proxy.setHook([&](const ProxiedRequest& request) -> std::optional<QByteArray> {
    if (request.method == "GET" && request.target == "/api/v1/vault") {
      return ServiceProxy::response(200, QByteArray::fromStdString(stale.dump()));
    }
    return std::nullopt;
  });
  try {
    awaitTask((*a)->changePassword(QStringLiteral("third password here")));
    ADD_FAILURE() << "a stale version was accepted";
  } catch (const ApiException& e) {
    EXPECT_EQ(e.status(), 409);
  }
  EXPECT_EQ((*a)->status(), NotesStatus::ready);
  // The hook refers to `stale`, which is destroyed before device a and the proxy, so it is removed
  // while `stale` still exists.
  proxy.setHook({});

  auto c = signedIn(user);
  // That b's password still opens the vault shows the refused change left the record alone.
  awaitTask((*c)->unlockWithPassword(kOtherPassword));
  EXPECT_EQ((*c)->status(), NotesStatus::ready);
}

enum class Known { nothing, sameAccount, otherAccount };

struct AccountSwitchCase {
  const char* name;
  Known secretsSub; // the account the secrets file names
  Known storeOwner; // the account the local store says it belongs to
  // Expected result: true when both the notes and the "since" value are gone after sign-in.
  bool wiped;
};

class AccountSwitchTest : public LifecycleTest, public testing::WithParamInterface<AccountSwitchCase> {};

TEST_P(AccountSwitchTest, ALocalStoreNotKnownToBeTheAccountsIsWipedAtSignIn) {
  const QString user = freshUser();
  // A first device signs in to learn the "sub" of this user, so the tested device can be seeded
  // with the matching value before its own sign-in.
  auto reference = signedIn(user);
  const auto sub = reference->secrets().map["sub"];
  const auto subOf = [&](Known known) {
    return known == Known::sameAccount ? QString::fromStdString(sub.get<std::string>())
                                       : QStringLiteral("dev-someone-else");
  };

  SessionDevice d(serviceUrl(), user);
  d.secrets().map = SecretMap::object();
  if (GetParam().secretsSub != Known::nothing) d.secrets().map["sub"] = subOf(GetParam().secretsSub).toStdString();
  // The store is filled before init() and sign-in, as if left by an earlier run. The note and the
  // "since" value must be kept or wiped together.
  d->store().saveNote(Note::create());
  d->store().setMeta(QStringLiteral("since"), QStringLiteral("77"));
  if (GetParam().storeOwner != Known::nothing) d->store().setOwner(subOf(GetParam().storeOwner));
  d.init();
  // A "sub" without a token does not make a signed-in device.
  ASSERT_EQ(d->status(), NotesStatus::signedOut);
  d.signIn();
  EXPECT_EQ(d->store().notes().isEmpty(), GetParam().wiped);
  EXPECT_EQ(!d->store().meta(QStringLiteral("since")).has_value(), GetParam().wiped);
  // Whatever was seeded, the secrets and the store both name the signed-in account afterwards.
  EXPECT_EQ(d.secrets().map["sub"], sub);
  EXPECT_EQ(d->store().owner(), QString::fromStdString(sub.get<std::string>()));
}

// In these cases the store's own owner decides if it has one; otherwise the "sub" in the secrets
// does, and with neither the store is wiped. For example, secrets naming this account with a store
// owned by another give true, while the same secrets with an ownerless store give false.
INSTANTIATE_TEST_SUITE_P(
    Cases, AccountSwitchTest,
    testing::Values(
        AccountSwitchCase{"other_account", Known::otherAccount, Known::nothing, true},
        AccountSwitchCase{"same_account_before_stores_knew_their_owner", Known::sameAccount, Known::nothing, false},
        AccountSwitchCase{"same_account", Known::sameAccount, Known::sameAccount, false},
        AccountSwitchCase{"secrets_lost_store_of_another_account", Known::nothing, Known::otherAccount, true},
        AccountSwitchCase{"secrets_lost_store_of_nobody_known", Known::nothing, Known::nothing, true},
        AccountSwitchCase{"secrets_lost_store_of_this_account", Known::nothing, Known::sameAccount, false},
        AccountSwitchCase{"secrets_agree_store_of_another_account", Known::sameAccount, Known::otherAccount, true}),
    [](const testing::TestParamInfo<AccountSwitchCase>& info) { return info.param.name; });

TEST_F(LifecycleTest, SignOutWithTheServiceDownStillWipesWithoutTheRemoteNotice) {
  // A service of its own, because stopping the shared one would break the other tests of the
  // suite.
  TestService own(QStringLiteral(VELMO_SERVICE_BIN));
  auto d = readyDevice(freshUser(), own.baseUrl());
  (*d)->createNote();
  own.stop();

  // Must finish without throwing although the service cannot be told.
  awaitTask((*d)->signOut());
  EXPECT_EQ((*d)->status(), NotesStatus::signedOut);
  EXPECT_FALSE((*d)->endedRemotely());
  EXPECT_TRUE((*d)->store().notes().isEmpty());
  EXPECT_TRUE(d->secrets().map.empty());
  // The stored secrets and the session's own map are checked separately, since both have to be
  // emptied.
  EXPECT_TRUE((*d)->secretMap().empty());
  EXPECT_FALSE((*d)->crypto().has_value());
  EXPECT_FALSE((*d)->api().token().has_value());
  EXPECT_FALSE((*d)->name().has_value());
  EXPECT_FALSE((*d)->sync().liveConnected());
}

TEST_F(LifecycleTest, SignOutTellsTheServiceAndTheTokenStopsWorking) {
  auto d = readyDevice(freshUser());
  // Copied before signing out, which clears the token in the session. The separate NotesApi below
  // then tries it against the service.
  const QString token = *(*d)->api().token();
  awaitTask((*d)->signOut());
  EXPECT_EQ((*d)->status(), NotesStatus::signedOut);
  EXPECT_FALSE((*d)->endedRemotely());

  NotesApi stale(serviceUrl());
  stale.setToken(token);
  try {
    awaitTask(stale.vault());
    ADD_FAILURE() << "the token still works";
  } catch (const ApiException& e) {
    EXPECT_EQ(e.status(), 401);
  }
}

TEST_F(LifecycleTest, UnauthorizedSyncWhileReadyEndsInSignedOutWithTheNotice) {
  const QString user = freshUser();
  auto d = readyDevice(user);
  (*d)->createNote();
  // Once nothing is dirty the note has been synced, so the device is known to work before it is
  // removed.
  ASSERT_TRUE(spinUntil([&] { return (*d)->store().dirtyItems(10).isEmpty(); }));

  const TestDevice other = signInDevice(serviceUrl(), user, QStringLiteral("other"));
  awaitTask(other.api->removeDevice(QString::fromStdString(d->secrets().map["deviceId"])));
  // The removal closes the device's live channel, and the sync run that follows may have signed it out already;
  // otherwise the run of the next change does. (A note made after the sign-out would land in the wiped store.)
  if ((*d)->status() == NotesStatus::ready) (*d)->createNote();

  EXPECT_TRUE(spinUntil([&] { return (*d)->status() == NotesStatus::signedOut; }));
  // This tells a remote end from the user's own sign-out, after which the flag stays false.
  EXPECT_TRUE((*d)->endedRemotely());
  EXPECT_TRUE((*d)->store().notes().isEmpty());
  EXPECT_TRUE(d->secrets().map.empty());

  // Signing in again clears the notice.
  d->signIn();
  EXPECT_FALSE((*d)->endedRemotely());
  // Unlock rather than createVault: the account's vault outlived the removal of the device.
  EXPECT_EQ((*d)->status(), NotesStatus::unlock);
}

TEST_F(LifecycleTest, UnreachableServiceAtTheVaultCheckShowsUnlockAndUnlockingFailsOffline) {
  SessionDevice d(kNowhere, freshUser());
  // With a token but no vault key, init() has to ask the service about the vault. No answer leads
  // to unlock, not to createVault, which could wrongly offer a new vault.
  d.secrets().map = {{"token", "t"}, {"sub", "s"}};
  d.init();
  EXPECT_EQ(d->status(), NotesStatus::unlock);
  try {
    awaitTask(d->unlockWithPassword(kPassword));
    ADD_FAILURE() << "unlocked offline";
  } catch (const ApiException& e) {
    EXPECT_TRUE(e.isNetwork());
  }
  EXPECT_EQ(d->status(), NotesStatus::unlock);
}

struct StartCase {
  const char* name;
  SecretMap stored;
  bool realService; // else nothing answers
  NotesStatus status;
  bool endedRemotely;
};

class StartTest : public LifecycleTest, public testing::WithParamInterface<StartCase> {};

TEST_P(StartTest, StoredSecretsDecideTheFirstStatus) {
  const StartCase& c = GetParam();
  SessionDevice d(c.realService ? serviceUrl() : kNowhere, freshUser());
  d.secrets().map = c.stored;
  d.init();
  EXPECT_EQ(d->status(), c.status);
  EXPECT_EQ(d->endedRemotely(), c.endedRemotely);
  // A key is held exactly when the session is ready.
  EXPECT_EQ(d->crypto().has_value(), c.status == NotesStatus::ready);
}

// A token that is not text counts as none. A 32-byte vault key gives ready with no service
// answering, even with a null name. The revoked token needs the real service, whose refusal ends
// the session with the remote notice.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartTest,
    testing::Values(StartCase{"nothing_stored", SecretMap::object(), false, NotesStatus::signedOut, false},
                    StartCase{"token_not_text", {{"token", 5}}, false, NotesStatus::signedOut, false},
                    StartCase{"vault_key_needs_no_network",
                              {{"token", "t"}, {"name", nullptr}, {"vaultKey", b64(QByteArray(32, 'v')).toStdString()}},
                              false,
                              NotesStatus::ready,
                              false},
                    StartCase{"revoked_token", {{"token", "no-such-token"}}, true, NotesStatus::signedOut, true}),
    [](const testing::TestParamInfo<StartCase>& info) { return info.param.name; });

TEST_F(LifecycleTest, StoredVaultKeyOfTheWrongLengthLeavesLoading) {
  SessionDevice d(kNowhere, freshUser());
  // One byte short of the 32 used for valid keys in the other tests.
  d.secrets().map = {{"token", "t"}, {"vaultKey", b64(QByteArray(31, 'v')).toStdString()}};
  // The exception leaves init() before a new status is set, so the session stays at loading.
  EXPECT_THROW(d.init(), CryptoFailure);
  EXPECT_EQ(d->status(), NotesStatus::loading);
}

TEST_F(LifecycleTest, DamagedSecretsFileStartsSignedOut) {
  QTemporaryDir dir;
  // Keeps the device key in a file inside the temporary folder, so the test does not use the
  // system keyring.
  auto protector = std::make_unique<DeviceKeyProtector>(DeviceKeyProtector::Options{
      .keyFilePath = QDir(dir.path()).filePath(QStringLiteral("device.key")), .useKeyring = false});
  auto store = std::make_unique<FileSecretStore>(dir.path().toStdString(), std::move(protector));
  store->write({{"token", "t"}, {"vaultKey", b64(QByteArray(32, 'v')).toStdString()}});
  QFile file(QString::fromStdString(store->filePath().string()));
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  QByteArray bytes = file.readAll();
  // Flips a single bit of the middle byte, leaving the length unchanged. Reading moved the
  // position to the end, so seek(0) is needed to overwrite the content instead of appending to it.
  bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x40);
  file.seek(0);
  file.write(bytes);
  file.close();

  // With a store passed in, secrets() has no memory store behind it and must not be called on this
  // device.
  SessionDevice d(kNowhere, freshUser(), std::move(store));
  d.init();
  // The file held a token and a valid key, so a readable one would have given ready; a damaged one
  // is treated like having no secrets.
  EXPECT_EQ(d->status(), NotesStatus::signedOut);
}

TEST_F(LifecycleTest, FailedSignInIsLoggedWithoutSecrets) {
  SessionDevice d(serviceUrl(), freshUser());
  d.init();
  d.browser().extraQuery = QStringLiteral("&action=cancel");
  // Clears what was logged earlier, so the text checked below comes from the failed sign-in.
  QFile::remove(AppLog::file());
  EXPECT_THROW(d.signIn(), LoginException);
  EXPECT_EQ(d->status(), NotesStatus::signedOut);

  QFile log(AppLog::file());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(log.readAll());
  EXPECT_TRUE(text.contains(QStringLiteral("[signIn] ")));
  EXPECT_TRUE(text.contains(QStringLiteral("LoginException(cancelled): access_denied")));
  // Names a parameter of the token request; finding it would mean request contents had reached the
  // log.
  EXPECT_FALSE(text.contains(QStringLiteral("code_verifier")));
}

} // namespace
} // namespace velmo::test
