// After a whole session (sign-in, vault, notes, key handover, password change, sign-out) on two devices, no token,
// password, vault key or device key may be found in the clear where they could leak: the error log, the data
// folders, the reminder units, the service's folder and everything the service printed. Each secret is searched for
// as its bytes, in Base64 (both alphabets, with and without padding) and in hex (both cases).

#include "core/crypto/crypto_helpers.h"
#include "core/crypto/file_secret_store.h"
#include "core/state/handover_approval.h"
#include "core/state/handover_wait.h"
#include "core/sync/sync_engine.h"
#include "core/system/app_paths.h"
#include "integration/session/session_fixture.h"
#include "platform/device_key_file.h"
#include "platform/device_key_protector.h"
#include "platform/notifications/systemd_notification_service.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <vector>

namespace velmo::test {
namespace {

using namespace std::chrono_literals;

const QString kFirstPassword = QStringLiteral("first correct horse battery");
const QString kSecondPassword = QStringLiteral("second staple paper clip");

struct Secret {
  QString what;
  QByteArray bytes;
};

// The forms a secret may take when some code writes it out.
std::vector<QByteArray> formsOf(const QByteArray& bytes) {
  std::vector<QByteArray> forms = {bytes, bytes.toHex(), bytes.toHex().toUpper()};
  for (const auto options : {QByteArray::Base64Encoding, QByteArray::Base64UrlEncoding}) {
    forms.push_back(bytes.toBase64(options));
    forms.push_back(bytes.toBase64(options | QByteArray::OmitTrailingEquals));
  }
  return forms;
}

// Where each secret shows up among `files` and `extra` (name -> contents); empty when it is nowhere.
QStringList findSecrets(const std::vector<Secret>& secrets, const QStringList& folders,
                        const std::vector<std::pair<QString, QByteArray>>& extra) {
  std::vector<std::pair<QString, QByteArray>> places = extra;
  for (const QString& folder : folders) {
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile file(it.next());
      if (file.open(QIODevice::ReadOnly)) places.emplace_back(file.fileName(), file.readAll());
    }
  }
  QStringList found;
  for (const Secret& secret : secrets)
    for (const QByteArray& form : formsOf(secret.bytes))
      for (const auto& [name, contents] : places)
        if (contents.contains(form)) found << secret.what + QStringLiteral(" in ") + name;
  return found;
}

// A device whose secrets go to a real secrets file, sealed under a device key kept in a key file outside its
// data folder (as on a desktop without a keyring).
struct ScannedDevice {
  QTemporaryDir secretsDir;
  QTemporaryDir keyDir;
  std::unique_ptr<SessionDevice> device;

  ScannedDevice(const QUrl& url, const QString& user) {
    DeviceKeyProtector::Options options;
    options.keyFilePath = QDir(keyDir.path()).filePath(QStringLiteral("device.key"));
    options.useKeyring = false;
    auto store = std::make_unique<FileSecretStore>(secretsDir.path().toStdString(),
                                                   std::make_unique<DeviceKeyProtector>(options));
    device = std::make_unique<SessionDevice>(url, user, std::move(store));
  }
  NotesSession& operator*() { return device->session(); }
  NotesSession* operator->() { return &device->session(); }
  QByteArray deviceKey() const {
    return DeviceKeyFile(QDir(keyDir.path()).filePath(QStringLiteral("device.key"))).load().value_or(QByteArray());
  }
  SecretMap secrets() { return device->session().secrets().read(); }
};

class SecretsScanTest : public SessionTest {};

TEST_F(SecretsScanTest, NoSecretIsLeftInTheClearAfterAWholeSession) {
  const QString user = freshUser();
  ScannedDevice a(serviceUrl(), user);
  a.device->init();
  a.device->signIn();
  awaitTask(a->createVault(kFirstPassword));
  Note note = a->createNote();
  note.title = QStringLiteral("Quarterly plan");
  a->saveNote(note);
  awaitTask(a->sync().syncNow());

  ScannedDevice b(serviceUrl(), user);
  b.device->init();
  b.device->signIn();
  const std::unique_ptr<HandoverWait> wait = awaitTask(b->requestHandover());
  ASSERT_TRUE(spinUntil([&] { return !a->handovers().empty(); }, 10s));
  HandoverApproval approval(*a, a->handovers().front(), 50ms);
  ASSERT_TRUE(spinUntil([&] { return approval.phase() == HandoverApproval::Phase::comparing; }, 10s));
  ASSERT_TRUE(awaitTask(approval.approve()));
  ASSERT_TRUE(spinUntil([&] { return b->status() == NotesStatus::ready; }, 10s));
  awaitTask(a->changePassword(kSecondPassword));
  awaitTask(b->sync().syncNow());
  ASSERT_TRUE(b->note(note.id).has_value());

  std::vector<Secret> secrets = {{"the first password", kFirstPassword.toUtf8()},
                                 {"the second password", kSecondPassword.toUtf8()},
                                 {"the vault key", a->crypto()->keyBytes()}};
  for (ScannedDevice* d : {&a, &b}) {
    const SecretMap map = d->secrets();
    const QString name = d == &a ? QStringLiteral("A") : QStringLiteral("B");
    secrets.push_back({"device " + name + "'s token", QByteArray::fromStdString(map.at("token").get<std::string>())});
    secrets.push_back(
        {"device " + name + "'s handover key", unb64(QString::fromStdString(map.at("seed").get<std::string>()))});
    secrets.push_back({"device " + name + "'s device key", d->deviceKey()});
    ASSERT_EQ(secrets.back().bytes.size(), 32) << "the device key was made";
  }
  const auto scan = [&] {
    return findSecrets(secrets,
                       {a.device->dataDir(), a.secretsDir.path(), b.device->dataDir(), b.secretsDir.path(),
                        AppPaths::logsDir(), AppPaths::openCopiesDir(), service().dataDir(),
                        SystemdNotificationService::defaultOptions().unitDir},
                       {{QStringLiteral("the service's output"), service().output()}});
  };
  // The scan sees what it should: the sealed secrets files are there, and a planted key is found in each form.
  for (ScannedDevice* d : {&a, &b})
    EXPECT_TRUE(
        QFileInfo::exists(QDir(d->secretsDir.path()).filePath(QString::fromLatin1(FileSecretStore::kFileName))));
  QTemporaryDir planted;
  for (const QByteArray& form : formsOf(secrets.front().bytes)) {
    QFile file(QDir(planted.path()).filePath(QStringLiteral("planted")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("before " + form + " after");
    file.close();
    EXPECT_FALSE(findSecrets({secrets.front()}, {planted.path()}, {}).isEmpty()) << form.toStdString();
  }

  const QStringList whileSignedIn = scan();
  EXPECT_TRUE(whileSignedIn.isEmpty()) << whileSignedIn.join(QLatin1Char('\n')).toStdString();

  awaitTask(b->signOut());
  awaitTask(a->signOut());
  EXPECT_EQ(a->status(), NotesStatus::signedOut);
  const QStringList afterSignOut = scan();
  EXPECT_TRUE(afterSignOut.isEmpty()) << afterSignOut.join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace velmo::test
