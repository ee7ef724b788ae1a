// The account and vault lifecycle of NotesSession: sign-in, the vault check, creating, unlocking and
// re-wrapping the vault, the ready step, sign-out and the wipe.
#include "core/api/api_exception.h"
#include "core/api/device_platform.h"
#include "core/api/notes_api.h"
#include "core/auth/velmo_id_login.h"
#include "core/crypto/crypto_helpers.h"
#include "core/state/notes_session.h"
#include "core/sync/sync_engine.h"
#include "core/system/app_log.h"
#include "core/system/folder_removal.h"
#include "core/system/launch_detached.h"

#include <QCoroSignal>
#include <QHostInfo>
#include <QSysInfo>
#include <exception>
#include <stdexcept>

namespace velmo {
namespace {

// Clears a flag when the scope ends, however it ends.
class FlagScope {
public:
  explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;
  ~FlagScope() { flag_ = false; }

private:
  bool& flag_;
};

std::string utf8(const QString& text) {
  return text.toStdString();
}

std::optional<QString> textEntry(const SecretMap& map, const char* key) {
  const auto entry = map.find(key);
  if (entry == map.end() || !entry->is_string()) return std::nullopt;
  return QString::fromStdString(entry->get<std::string>());
}

} // namespace

QCoro::Task<> NotesSession::signIn() {
  try {
    const QString idToken = co_await login_->signIn();
    const DeviceKeyPair pair = VaultCrypto::newDeviceKeyPair();
    QCoro::Task<AuthResult> auth =
        api_->authWithVelmoId(deviceName(), idToken, VaultCrypto::publicKeyOf(pair), devicePlatform());
    const AuthResult result = co_await auth;
    api_->setToken(result.token);
    name_ = result.name;

    // The local store holds another account's plaintext unless it is known to be this account's: by the owner it
    // records, or, for a store written before stores recorded it, by the secrets file. A lost secrets file alone
    // must not hand one account's notes, dirty rows and pull position to the next.
    const std::optional<QString> previousSub = textEntry(secretMap_, "sub");
    const std::optional<QString> owner = store_->owner() ? store_->owner() : previousSub;
    if (owner != result.sub || (previousSub && *previousSub != result.sub)) co_await eraseAccountData();
    store_->setOwner(result.sub);
    secretMap_ = SecretMap{{"token", utf8(result.token)},
                           {"deviceId", utf8(result.deviceId)},
                           {"sub", utf8(result.sub)},
                           {"name", result.name ? SecretMap(utf8(*result.name)) : SecretMap(nullptr)},
                           {"seed", utf8(b64(pair.seed))}};
    secrets_->write(secretMap_);
    endedRemotely_ = false;
    co_await checkVault();
  } catch (const std::exception& e) {
    AppLog::error(QStringLiteral("signIn"), e);
    throw;
  }
}

QCoro::Task<> NotesSession::checkVault() {
  try {
    const std::optional<VaultInfo> vault = co_await api_->vault();
    set(vault ? NotesStatus::unlock : NotesStatus::createVault);
    co_return;
  } catch (const ApiException& e) {
    if (e.status() != 401) {
      // Offline or a service fault: the unlock screen still shows, and unlocking reports the problem.
      set(NotesStatus::unlock);
      co_return;
    }
  }
  co_await signedOutRemotely();
}

QCoro::Task<> NotesSession::createVault(QString password) {
  const VaultCrypto vault = VaultCrypto::generate();
  const PasswordWrap wrap = co_await vault.wrapWithPassword(password);
  co_await api_->putVault(0, wrap.salt, wrap.wrappedKey);
  ready(vault);
}

QCoro::Task<> NotesSession::unlockWithPassword(QString password) {
  const std::optional<VaultInfo> record = co_await api_->vault();
  if (!record) {
    set(NotesStatus::createVault);
    co_return;
  }
  const VaultCrypto vault =
      co_await VaultCrypto::unwrapWithPassword(password, record->salt, record->wrappedKey, record->kdf);
  ready(vault);
}

QCoro::Task<> NotesSession::changePassword(QString password) {
  if (!crypto_) throw std::logic_error("the vault is locked");
  const VaultCrypto vault = *crypto_;
  const std::optional<VaultInfo> record = co_await api_->vault();
  const PasswordWrap wrap = co_await vault.wrapWithPassword(password);
  co_await api_->putVault(record ? record->version : 0, wrap.salt, wrap.wrappedKey);
}

void NotesSession::ready(const VaultCrypto& vault) {
  // The key is kept in memory only once it is safely stored, so a failed write leaves the vault locked.
  SecretMap secrets = secretMap_;
  secrets["vaultKey"] = utf8(b64(vault.keyBytes()));
  secrets_->write(secrets);
  secretMap_ = std::move(secrets);
  crypto_ = vault;
  set(NotesStatus::ready);
  sync_->start();
  launchDetached(QStringLiteral("NotesSession::refreshHandovers"), refreshHandovers());
}

QCoro::Task<> NotesSession::signOut() {
  {
    // A 401 to this call or to a sync request racing it is the sign-out itself, not a remote one.
    const FlagScope signingOut(signingOut_);
    try {
      co_await api_->signOut();
    } catch (...) {
      // The device is wiped whatever the service answers.
    }
  }
  co_await wipe();
}

QCoro::Task<> NotesSession::wipe() {
  co_await sync_->stop();
  // The device signs out even when erasing fails (the failure is recorded): keeping a token the service has
  // revoked, or the user asked to drop, helps nobody.
  try {
    co_await eraseAccountData();
  } catch (const std::exception& e) {
    AppLog::error(QStringLiteral("wipe"), e);
  }
  secrets_->clear();
  secretMap_ = SecretMap::object();
  crypto_.reset();
  api_->setToken(std::nullopt);
  name_.reset();
  handovers_.clear();
  set(NotesStatus::signedOut);
}

QCoro::Task<> NotesSession::eraseAccountData() {
  store_->wipe();
  forgetFound();
  removeFolderTree(blobsDir_);
  if (!openCopiesDir_.isEmpty()) removeFolderTree(openCopiesDir_);
  if (!onWipe_) co_return;
  try {
    co_await onWipe_();
  } catch (const std::exception& e) {
    AppLog::error(QStringLiteral("wipe"), e);
  }
}

QCoro::Task<> NotesSession::signedOutRemotely() {
  // Several requests may get 401 at once; the first one signs the device out and the others wait for it.
  if (wiping_) {
    while (wiping_ && status_ != NotesStatus::signedOut)
      co_await qCoro(this, &NotesSession::changed);
    co_return;
  }
  const FlagScope wiping(wiping_);
  endedRemotely_ = true;
  co_await wipe();
}

QString NotesSession::deviceName() {
  const QString computer = QSysInfo::machineHostName();
  return computer.isEmpty() ? QHostInfo::localHostName() : computer;
}

} // namespace velmo
