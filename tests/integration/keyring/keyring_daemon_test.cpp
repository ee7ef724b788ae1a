// Runs inside with_test_keyring.sh: a real gnome-keyring-daemon answers on the session bus.
#include "core/crypto/file_secret_store.h"
#include "platform/device_key_protector.h"
#include "platform/keyring_secret.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

namespace velmo {
namespace {

using namespace std::chrono_literals;

// Serves two purposes: being set makes this program act as the reader process, and its value is
// the folder to read from.
constexpr char kChildVariable[] = "VELMO_KEYRING_READER_DIR";

// Includes a null value, so the round trip also shows that null survives storage.
SecretMap sample() {
  return SecretMap{{"token", "device-token-123"}, {"sub", "user-42"}, {"name", nullptr}, {"vaultKey", "a2V5"}};
}

QString keyFileIn(const QString& dir) {
  return dir + QStringLiteral("/config/VelmoNotes/device.key");
}

// Builds a new store and protector on each call, so nothing is carried over in memory from an
// earlier one.
FileSecretStore storeIn(const QString& dir) {
  return FileSecretStore((dir + QStringLiteral("/data")).toStdString(),
                         std::make_unique<DeviceKeyProtector>(DeviceKeyProtector::Options{keyFileIn(dir), true, 10s}));
}

// The entry the device key lives under in the desktop keyring.
KeyringSecret deviceKeyEntry() {
  return KeyringSecret(QStringLiteral("VelmoNotes"), QStringLiteral("device-key"), 10s);
}

TEST(DesktopKeyring, holdsTheDeviceKeyForEveryProcessAndTheKeyFileStaysUnused) {
  ASSERT_TRUE(KeyringSecret::sessionBusConfigured()) << "run this test through with_test_keyring.sh";
  // The keyring must start without the entry; otherwise finding it later would not show that this
  // write created it.
  ASSERT_EQ(deviceKeyEntry().read().status, KeyringSecret::Status::missing);

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  storeIn(dir.path()).write(sample());

  const KeyringSecret::ReadResult stored = deviceKeyEntry().read();
  ASSERT_EQ(stored.status, KeyringSecret::Status::found);
  EXPECT_EQ(stored.data.size(), 32);
  EXPECT_FALSE(QFile::exists(keyFileIn(dir.path())));

  // A second process finds the key in the keyring and opens the file.
  QProcess reader;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(kChildVariable), dir.path());
  reader.setProcessEnvironment(environment);
  // Starts this same test program again; the variable sends it into readSecretsIn() instead of the
  // tests.
  reader.start(QCoreApplication::applicationFilePath(), {});
  ASSERT_TRUE(reader.waitForFinished(60000));
  EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
  EXPECT_EQ(SecretMap::parse(reader.readAllStandardOutput().toStdString()), sample());
  EXPECT_FALSE(QFile::exists(keyFileIn(dir.path())));
}

// The second process: prints what it reads from the store in the given folder.
int readSecretsIn(const QString& dir) {
  const SecretMap secrets = storeIn(dir).read();
  // The parent parses the whole standard output as JSON, so nothing else may be printed there.
  std::printf("%s", secrets.dump().c_str());
  return secrets.empty() ? 1 : 0;
}

} // namespace
} // namespace velmo

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  // Checked before GoogleTest starts, since a reader that ran the tests would mix their report
  // into its output and could start readers of its own.
  if (qEnvironmentVariableIsSet(velmo::kChildVariable)) {
    return velmo::readSecretsIn(qEnvironmentVariable(velmo::kChildVariable));
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
