/*
 * Exercises an encrypted secret file and the device key that protects it, using real files inside
 * a temporary directory. A FileSecretStore is built from a data directory and a
 * DeviceKeyProtector, which is pointed at a key file elsewhere, so a test can vary the secrets,
 * the key and the keyring separately. Content that cannot be decrypted or parsed must read as an
 * empty map, while a write that cannot finish must throw and leave the old file alone. The keyring
 * and config tests change process-wide environment variables, which ScopedEnv puts back at the end
 * of the test.
 */
#include "core/crypto/file_secret_store.h"
#include "platform/device_key_file.h"
#include "platform/device_key_protector.h"
#include "support/await_task.h"
#include "unit/crypto/test_bytes.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

namespace velmo {
namespace {

using namespace std::chrono_literals;

// Yields only the permission bits, so results compare directly with values such as 0600. A failed
// stat gives -1, which no real mode equals, so a missing file fails the comparison.
int modeOf(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
}

// Sets (or unsets, for nullopt) an environment variable for one scope.
class ScopedEnv {
public:
  ScopedEnv(const char* name, std::optional<QByteArray> value) : name_(name) {
    // The old value is saved before the change. Testing for presence first keeps a variable set to
    // an empty string distinct from an unset one, and each is restored as it was.
    if (qEnvironmentVariableIsSet(name)) {
      old_ = qgetenv(name);
    }
    value ? qputenv(name, *value) : qunsetenv(name);
  }
  // Tests declare these objects before the store, so the store is destroyed first and the changed
  // environment outlasts it.
  ~ScopedEnv() { old_ ? qputenv(name_, *old_) : qunsetenv(name_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  // Only the pointer is kept, so the name must outlive this object, as a string literal does.
  const char* name_;
  std::optional<QByteArray> old_;
};

class SecretStoreTest : public testing::Test {
protected:
  void SetUp() override {
    test::ensureQtApp();
    ASSERT_TRUE(root_.isValid());
    // The directory is only named here, not created, so the first write has to create it.
    dataDir_ = root_.filePath("data");
  }

  // The subfolder matches what DeviceKeyFile::defaultPath() returns once XDG_CONFIG_HOME points at
  // config under root_; the platform store test relies on that.
  QString keyPath(const QString& name = "device.key") const { return root_.filePath("config/VelmoNotes/" + name); }

  // Each call builds a new protector with no memory of earlier ones, which lets a test stand in
  // for a restarted process.
  std::unique_ptr<DeviceKeyProtector> protector(const QString& keyFile, bool useKeyring = false) const {
    return std::make_unique<DeviceKeyProtector>(DeviceKeyProtector::Options{keyFile, useKeyring, 2000ms});
  }

  FileSecretStore store(const QString& keyFile) const { return FileSecretStore(dataDir(), protector(keyFile)); }
  FileSecretStore store() const { return store(keyPath()); }

  std::filesystem::path dataDir() const { return dataDir_.toStdString(); }
  QString secretsPath() const { return QDir(dataDir_).filePath("secrets.bin"); }

  // Old content is dropped, so a shorter replacement leaves no tail behind. ASSERT_TRUE returns
  // from this helper only, not from the calling test.
  void writeRaw(const std::string& bytes) const {
    QDir().mkpath(dataDir_);
    QFile file(secretsPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes.data(), static_cast<qsizetype>(bytes.size()));
  }

  std::string readRaw() const {
    QFile file(secretsPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
  }

  // The null entry is there because a null value must survive the round trip as null instead of
  // disappearing.
  static SecretMap sample() {
    return SecretMap{{"token", "device-token-123"}, {"deviceId", "d-1"}, {"sub", "user-42"}, {"name", nullptr},
                     {"seed", "c2VlZA=="},          {"vaultKey", "a2V5"}};
  }

  QTemporaryDir root_;
  QString dataDir_;
};

TEST_F(SecretStoreTest, missingFileReadsEmpty) {
  EXPECT_EQ(store().read(), SecretMap::object());
  // Reading never creates a device key.
  EXPECT_FALSE(QFile::exists(keyPath()));
}

TEST_F(SecretStoreTest, writeThenReadReturnsEqualMapAndLeavesNoTemporaryFile) {
  FileSecretStore secrets = store();
  secrets.write(sample());
  EXPECT_EQ(secrets.read(), sample());
  EXPECT_TRUE(secrets.read().at("name").is_null());
  EXPECT_FALSE(QFile::exists(secretsPath() + ".tmp"));
  EXPECT_EQ(modeOf(secretsPath()), 0600);

  // Nothing in the file is readable without the device key.
  const std::string raw = readRaw();
  // Both a value and an entry name are searched for, because the names must be hidden too.
  EXPECT_EQ(raw.find("device-token-123"), std::string::npos);
  EXPECT_EQ(raw.find("token"), std::string::npos);

  // The key lives outside the data directory, readable by the user only.
  EXPECT_EQ(modeOf(keyPath()), 0600);
  EXPECT_EQ(modeOf(QFileInfo(keyPath()).absolutePath()), 0700);
  // A missing key becomes an empty array here, so the check fails with size 0 instead of throwing.
  EXPECT_EQ(DeviceKeyFile(keyPath()).load().value_or(QByteArray()).size(), 32);

  // A new process (new protector, same key file) reads the same map; a write replaces every key.
  EXPECT_EQ(store().read(), sample());
  store().write(SecretMap{{"token", "other"}});
  // The older object must see what another store wrote, so a read has to go to the file and not to
  // a remembered map.
  EXPECT_EQ(secrets.read(), (SecretMap{{"token", "other"}}));
}

TEST_F(SecretStoreTest, emptyMapRoundTripsAndClearIsIdempotent) {
  FileSecretStore secrets = store();
  secrets.write(SecretMap::object());
  EXPECT_TRUE(QFile::exists(secretsPath()));
  EXPECT_EQ(secrets.read(), SecretMap::object());
  secrets.write(sample());
  secrets.clear();
  EXPECT_FALSE(QFile::exists(secretsPath()));
  EXPECT_NO_THROW(secrets.clear());
  EXPECT_EQ(secrets.read(), SecretMap::object());
}

TEST_F(SecretStoreTest, fileFromAnotherUserOrMachineReadsEmpty) {
  // Both stores share one secrets.bin; only the key file differs.
  store(keyPath("a.key")).write(sample());
  EXPECT_EQ(store(keyPath("b.key")).read(), SecretMap::object());
  // A machine where the key is gone altogether.
  QFile::remove(keyPath("a.key"));
  EXPECT_EQ(store(keyPath("a.key")).read(), SecretMap::object());
}

// make receives the intact file and a protector with the same key, and returns the whole
// replacement content. A case can therefore break the ciphertext or properly protect content that
// is no usable map.
struct Damage {
  const char* name;
  std::function<std::string(const std::string& good, DeviceKeyProtector& protector)> make;
};

class SecretStoreDamage : public SecretStoreTest, public testing::WithParamInterface<Damage> {};

TEST_P(SecretStoreDamage, readsEmpty) {
  FileSecretStore secrets = store();
  secrets.write(sample());
  // Built after the write, when the key file already exists, so whatever it protects can be
  // decrypted by the store. The protected cases thereby reach the checks that follow decryption.
  auto sameKey = protector(keyPath());
  writeRaw(GetParam().make(readRaw(), *sameKey));
  EXPECT_EQ(secrets.read(), SecretMap::object());
  EXPECT_EQ(store().read(), SecretMap::object());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SecretStoreDamage,
    testing::Values(
        Damage{"emptyFile", [](const std::string&, DeviceKeyProtector&) { return std::string(); }},
        Damage{"truncated",
               [](const std::string& good, DeviceKeyProtector&) { return good.substr(0, good.size() - 1); }},
        Damage{"shorterThanNonceAndTag",
               [](const std::string& good, DeviceKeyProtector&) { return good.substr(0, 20); }},
        Damage{"flippedByte",
               [](const std::string& good, DeviceKeyProtector&) {
                 std::string bad = good;
                 // XOR with a non-zero mask changes the byte whatever its value was.
                 bad[bad.size() / 2] = static_cast<char>(bad[bad.size() / 2] ^ 0x20);
                 return bad;
               }},
        Damage{"plainJson", [](const std::string&, DeviceKeyProtector&) { return std::string(R"({"token":"t"})"); }},
        Damage{"protectedJsonArray",
               [](const std::string&, DeviceKeyProtector& p) { return p.protect(R"(["token","t"])"); }},
        Damage{"protectedJsonNumber", [](const std::string&, DeviceKeyProtector& p) { return p.protect("42"); }},
        Damage{"protectedNotUtf8",
               [](const std::string&, DeviceKeyProtector& p) { return p.protect("{\"token\":\"\xff\xfe\"}"); }},
        Damage{"protectedNotJson", [](const std::string&, DeviceKeyProtector& p) { return p.protect("{token"); }}),
    [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

TEST_F(SecretStoreTest, failedWriteKeepsThePreviousFile) {
  FileSecretStore secrets = store();
  secrets.write(sample());
  // A directory where the temporary file must go makes the write fail.
  ASSERT_TRUE(QDir().mkpath(secretsPath() + ".tmp/blocker"));
  // The blocker subdirectory keeps the .tmp directory from being empty, so a plain remove cannot
  // clear it out of the way.
  EXPECT_THROW(secrets.write(SecretMap{{"token", "new"}}), std::runtime_error);
  EXPECT_EQ(secrets.read(), sample());
}

TEST_F(SecretStoreTest, staleTemporaryFileIsReplaced) {
  QDir().mkpath(dataDir_);
  QFile stale(secretsPath() + ".tmp");
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.write("left over from a crash");
  // Closing flushes the buffered text to disk before the store meets the file.
  stale.close();
  store().write(sample());
  EXPECT_FALSE(QFile::exists(secretsPath() + ".tmp"));
  EXPECT_EQ(store().read(), sample());
}

TEST_F(SecretStoreTest, onlyObjectsAreWritten) {
  EXPECT_THROW(store().write(SecretMap::array()), std::invalid_argument);
  // The type check must come before any file is created.
  EXPECT_FALSE(QFile::exists(secretsPath()));
}

TEST_F(SecretStoreTest, damagedKeyFileIsReplacedOnWrite) {
  QDir().mkpath(QFileInfo(keyPath()).absolutePath());
  QFile key(keyPath());
  ASSERT_TRUE(key.open(QIODevice::WriteOnly));
  // Nine bytes instead of the 32 a key needs.
  key.write("too short");
  key.close();
  EXPECT_EQ(store().read(), SecretMap::object());
  store().write(sample());
  EXPECT_EQ(DeviceKeyFile(keyPath()).load().value_or(QByteArray()).size(), 32);
  // The test created this file with default permissions, so 0600 shows that the write tightened
  // them.
  EXPECT_EQ(modeOf(keyPath()), 0600);
  EXPECT_EQ(store().read(), sample());
}

// Without a desktop keyring that answers, the key goes to the key file, after a bounded attempt at most.
struct KeyringCase {
  const char* name;
  std::optional<QByteArray> busAddress;
};

class KeyringFallback : public SecretStoreTest, public testing::WithParamInterface<KeyringCase> {};

TEST_P(KeyringFallback, keyFileIsUsed) {
  const ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", GetParam().busAddress);
  // D-Bus clients may look for a socket named bus in this directory when no address is set, so it
  // is redirected away from the real session.
  const ScopedEnv runtime("XDG_RUNTIME_DIR", root_.path().toUtf8());
  FileSecretStore secrets(dataDir(), protector(keyPath(), true));
  secrets.write(sample());
  EXPECT_TRUE(DeviceKeyFile(keyPath()).load().has_value());
  EXPECT_EQ(FileSecretStore(dataDir(), protector(keyPath(), true)).read(), sample());
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyringFallback,
                         testing::Values(KeyringCase{"noSessionBus", std::nullopt},
                                         KeyringCase{"unreachableSessionBus",
                                                     QByteArray("unix:path=/nonexistent/velmo-test-bus")}),
                         [](const testing::TestParamInfo<KeyringCase>& info) { return std::string(info.param.name); });

TEST_F(SecretStoreTest, silentSessionBusIsAbandonedAfterTheTimeout) {
  // A socket that accepts connections but never says a word: the keyring attempt must give up on its own.
  QLocalServer silentBus;
  // The option takes effect only if set before listen().
  silentBus.setSocketOptions(QLocalServer::UserAccessOption);
  ASSERT_TRUE(silentBus.listen(root_.filePath("silent-bus")));
  const ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + silentBus.fullServerName().toUtf8());
  const ScopedEnv runtime("XDG_RUNTIME_DIR", root_.path().toUtf8());
  // The short limit keeps the test quick. No elapsed time is asserted; an attempt without a limit
  // would show up as a hang.
  FileSecretStore secrets(dataDir(),
                          std::make_unique<DeviceKeyProtector>(DeviceKeyProtector::Options{keyPath(), true, 300ms}));
  secrets.write(sample());
  EXPECT_TRUE(DeviceKeyFile(keyPath()).load().has_value());
  EXPECT_EQ(secrets.read(), sample());
}

TEST_F(SecretStoreTest, platformStoreKeepsItsKeyInTheUserConfigFolder) {
  const ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  const ScopedEnv runtime("XDG_RUNTIME_DIR", root_.path().toUtf8());
  const ScopedEnv config("XDG_CONFIG_HOME", root_.filePath("config").toUtf8());
  // An assertion that stops the test, so that nothing is written if the default path is not inside
  // the temporary directory.
  ASSERT_EQ(DeviceKeyFile::defaultPath(), keyPath());
  auto secrets = SecretStore::platform(dataDir_);
  secrets->write(sample());
  EXPECT_EQ(secrets->read(), sample());
  EXPECT_TRUE(QFile::exists(keyPath()));
  // Neither the key nor a temporary file may end up beside the secrets.
  EXPECT_EQ(QDir(dataDir_).entryList(QDir::Files), QStringList{"secrets.bin"});
}

} // namespace
} // namespace velmo
