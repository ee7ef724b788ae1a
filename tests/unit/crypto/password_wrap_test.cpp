#include "core/crypto/crypto_failure.h"
#include "core/crypto/crypto_helpers.h"
#include "core/crypto/crypto_labels.h"
#include "core/crypto/vault_crypto.h"
#include "unit/crypto/run_task.h"
#include "unit/crypto/test_bytes.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

namespace velmo {
namespace {

using test::runTask;

std::string unwrapFailure(const QString& password, const PasswordWrap& wrap, const KdfParams& params) {
  try {
    runTask(VaultCrypto::unwrapWithPassword(password, wrap.salt, wrap.wrappedKey, params));
  } catch (const CryptoFailure& failure) {
    return failure.message();
  }
  return "no failure";
}

class PasswordWrapTest : public testing::Test {
protected:
  void SetUp() override { test::ensureApp(); }
};

TEST_F(PasswordWrapTest, wrapsUnderTheProgramParametersAndUnwrapsOnlyWithTheSamePasswordAndParams) {
  const VaultCrypto vault = VaultCrypto::generate();
  const QString password = QStringLiteral(u"  Пароль с пробелами 🔑 ");
  const PasswordWrap wrap = runTask(vault.wrapWithPassword(password));
  EXPECT_EQ(wrap.salt.size(), 24);
  EXPECT_EQ(wrap.wrappedKey.size(), 96);

  // The same derivation done synchronously with the program's fixed parameters opens the wrap.
  const QByteArray passwordKey =
      VaultCrypto::derivePasswordKey(password.toUtf8(), unb64(wrap.salt), KdfParams{65536, 3, 1});
  EXPECT_EQ(VaultCrypto::open(passwordKey, unb64(wrap.wrappedKey), QString::fromLatin1(labels::kVaultLabel.data())),
            vault.keyBytes());

  const VaultCrypto opened =
      runTask(VaultCrypto::unwrapWithPassword(password, wrap.salt, wrap.wrappedKey, KdfParams::standard()));
  EXPECT_EQ(opened.keyBytes(), vault.keyBytes());

  // Typed exactly: no trimming or normalisation.
  EXPECT_EQ(unwrapFailure(password.trimmed(), wrap, KdfParams::standard()), "authentication failed");
  EXPECT_EQ(unwrapFailure("wrong password", wrap, KdfParams::standard()), "authentication failed");
  EXPECT_EQ(unwrapFailure(password, wrap, KdfParams{65536, 2, 1}), "authentication failed");
  EXPECT_EQ(unwrapFailure(password, wrap, KdfParams{32768, 3, 1}), "authentication failed");
}

TEST_F(PasswordWrapTest, eachWrapUsesAFreshSalt) {
  const VaultCrypto vault = VaultCrypto::generate();
  const PasswordWrap first = runTask(vault.wrapWithPassword("same password"));
  const PasswordWrap second = runTask(vault.wrapWithPassword("same password"));
  EXPECT_NE(first.salt, second.salt);
  EXPECT_NE(first.wrappedKey, second.wrappedKey);
}

TEST_F(PasswordWrapTest, unwrapUsesTheRecordParametersAndRejectsNonKeys) {
  const KdfParams cheap{64, 1, 1};
  const QByteArray salt = randomBytes(16);
  const QByteArray passwordKey = VaultCrypto::derivePasswordKey("pw", salt, cheap);
  const QString label = QString::fromLatin1(labels::kVaultLabel.data());
  const QByteArray key = randomBytes(32);
  const PasswordWrap good{b64(salt), b64(VaultCrypto::seal(passwordKey, key, label))};
  EXPECT_EQ(runTask(VaultCrypto::unwrapWithPassword("pw", good.salt, good.wrappedKey, cheap)).keyBytes(), key);

  const PasswordWrap shortKey{b64(salt), b64(VaultCrypto::seal(passwordKey, QByteArray(31, 1), label))};
  EXPECT_EQ(unwrapFailure("pw", shortKey, cheap), "vault key must be 32 bytes");
  const PasswordWrap truncated{b64(salt), b64(QByteArray(39, 1))};
  EXPECT_EQ(unwrapFailure("pw", truncated, cheap), "ciphertext too short");
}

TEST_F(PasswordWrapTest, badRecordsRaiseTypedErrorsThroughTheTask) {
  const QString wrapped = b64(QByteArray(72, 1));
  EXPECT_THROW(runTask(VaultCrypto::unwrapWithPassword("pw", "%%%", wrapped, {64, 1, 1})), std::invalid_argument);
  EXPECT_THROW(runTask(VaultCrypto::unwrapWithPassword("pw", b64(QByteArray(16, 1)), "A", {64, 1, 1})),
               std::invalid_argument);
  // Failures inside the worker (here: parameters libsodium refuses) come back on this thread.
  EXPECT_THROW(runTask(VaultCrypto::unwrapWithPassword("pw", b64(QByteArray(15, 1)), wrapped, {64, 1, 1})),
               std::invalid_argument);
  EXPECT_THROW(runTask(VaultCrypto::unwrapWithPassword("pw", b64(QByteArray(16, 1)), wrapped, {64, 1, 4})),
               std::invalid_argument);
}

QCoro::Task<PasswordWrap> wrapThenMark(VaultCrypto vault, bool* finished) {
  PasswordWrap wrap = co_await vault.wrapWithPassword("event loop keeps going");
  *finished = true;
  co_return wrap;
}

TEST_F(PasswordWrapTest, eventLoopKeepsRunningWhileArgon2idWorks) {
  bool finished = false;
  int ticksWhileDeriving = 0;
  QTimer timer;
  timer.setInterval(2);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (!finished) {
      ++ticksWhileDeriving;
    }
  });
  timer.start();
  // If the derivation ran on this thread the task would be done before the loop ever turned: zero ticks.
  const PasswordWrap wrap = runTask(wrapThenMark(VaultCrypto::generate(), &finished));
  EXPECT_TRUE(finished);
  EXPECT_FALSE(wrap.wrappedKey.isEmpty());
  EXPECT_GE(ticksWhileDeriving, 3);
}

} // namespace
} // namespace velmo
