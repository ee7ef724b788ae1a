/*
 * Tests how a vault key is wrapped under a password and opened again. wrapWithPassword derives a
 * key from the password and a salt, then seals the vault key with it; unwrapWithPassword repeats
 * the derivation from the stored salt and cost parameters. The tests rebuild records by hand with
 * derivePasswordKey and seal, then damage one part at a time. Both calls return tasks, so
 * awaitTask runs them and passes on what they throw.
 */
#include "core/crypto/crypto_failure.h"
#include "core/crypto/crypto_helpers.h"
#include "core/crypto/crypto_labels.h"
#include "core/crypto/vault_crypto.h"
#include "support/await_task.h"
#include "unit/crypto/test_bytes.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

namespace velmo {
namespace {

using test::awaitTask;

// Catches CryptoFailure only, the error for a record that does not open. std::invalid_argument,
// raised for unusable input, passes through to the caller.
std::string unwrapFailure(const QString& password, const PasswordWrap& wrap, const KdfParams& params) {
  try {
    awaitTask(VaultCrypto::unwrapWithPassword(password, wrap.salt, wrap.wrappedKey, params));
  } catch (const CryptoFailure& failure) {
    return failure.message();
  }
  return "no failure";
}

class PasswordWrapTest : public testing::Test {
protected:
  // The tasks need an event loop. This runs before each test, so the call has to bear repetition.
  void SetUp() override { test::ensureQtApp(); }
};

TEST_F(PasswordWrapTest, wrapsUnderTheProgramParametersAndUnwrapsOnlyWithTheSamePasswordAndParams) {
  const VaultCrypto vault = VaultCrypto::generate();
  const QString password = QStringLiteral(u"  Пароль с пробелами 🔑 ");
  const PasswordWrap wrap = awaitTask(vault.wrapWithPassword(password));
  // Sizes are in base64: a 16-byte salt takes 24 characters. The sealed key is 32 bytes plus 40 of
  // overhead, and 72 bytes take 96 characters.
  EXPECT_EQ(wrap.salt.size(), 24);
  EXPECT_EQ(wrap.wrappedKey.size(), 96);

  // The same derivation done synchronously with the program's fixed parameters opens the wrap.
  const QByteArray passwordKey =
      VaultCrypto::derivePasswordKey(password.toUtf8(), unb64(wrap.salt), KdfParams{65536, 3, 1});
  EXPECT_EQ(VaultCrypto::open(passwordKey, unb64(wrap.wrappedKey), QString::fromLatin1(labels::kVaultLabel.data())),
            vault.keyBytes());

  const VaultCrypto opened =
      awaitTask(VaultCrypto::unwrapWithPassword(password, wrap.salt, wrap.wrappedKey, KdfParams::standard()));
  EXPECT_EQ(opened.keyBytes(), vault.keyBytes());

  // Typed exactly: no trimming or normalisation.
  EXPECT_EQ(unwrapFailure(password.trimmed(), wrap, KdfParams::standard()), "authentication failed");
  // A wrong password and wrong parameters both just derive another key, so they give the same
  // message and cannot be told apart.
  EXPECT_EQ(unwrapFailure("wrong password", wrap, KdfParams::standard()), "authentication failed");
  EXPECT_EQ(unwrapFailure(password, wrap, KdfParams{65536, 2, 1}), "authentication failed");
  EXPECT_EQ(unwrapFailure(password, wrap, KdfParams{32768, 3, 1}), "authentication failed");
}

// Even the same key and password must give different records, so equal passwords do not show.
TEST_F(PasswordWrapTest, eachWrapUsesAFreshSalt) {
  const VaultCrypto vault = VaultCrypto::generate();
  const PasswordWrap first = awaitTask(vault.wrapWithPassword("same password"));
  const PasswordWrap second = awaitTask(vault.wrapWithPassword("same password"));
  EXPECT_NE(first.salt, second.salt);
  EXPECT_NE(first.wrappedKey, second.wrappedKey);
}

TEST_F(PasswordWrapTest, unwrapUsesTheRecordParametersAndRejectsNonKeys) {
  // Far below the standard cost, which keeps the test quick and also proves that the record's
  // parameters are used: the standard ones would derive a different key.
  const KdfParams cheap{64, 1, 1};
  const QByteArray salt = randomBytes(16);
  const QByteArray passwordKey = VaultCrypto::derivePasswordKey("pw", salt, cheap);
  const QString label = QString::fromLatin1(labels::kVaultLabel.data());
  const QByteArray key = randomBytes(32);
  const PasswordWrap good{b64(salt), b64(VaultCrypto::seal(passwordKey, key, label))};
  EXPECT_EQ(awaitTask(VaultCrypto::unwrapWithPassword("pw", good.salt, good.wrappedKey, cheap)).keyBytes(), key);

  // Sealed correctly, so authentication passes and only the length check on the opened key can
  // reject it.
  const PasswordWrap shortKey{b64(salt), b64(VaultCrypto::seal(passwordKey, QByteArray(31, 1), label))};
  EXPECT_EQ(unwrapFailure("pw", shortKey, cheap), "vault key must be 32 bytes");
  // One byte less than the 40 bytes of overhead, so it is refused before any decryption.
  const PasswordWrap truncated{b64(salt), b64(QByteArray(39, 1))};
  EXPECT_EQ(unwrapFailure("pw", truncated, cheap), "ciphertext too short");
}

TEST_F(PasswordWrapTest, badRecordsRaiseTypedErrorsThroughTheTask) {
  // Has the length of a real wrapped key, so the rows that use it fail because of the other
  // argument.
  const QString wrapped = b64(QByteArray(72, 1));
  EXPECT_THROW(awaitTask(VaultCrypto::unwrapWithPassword("pw", "%%%", wrapped, {64, 1, 1})), std::invalid_argument);
  EXPECT_THROW(awaitTask(VaultCrypto::unwrapWithPassword("pw", b64(QByteArray(16, 1)), "A", {64, 1, 1})),
               std::invalid_argument);
  // Failures inside the worker (here: parameters libsodium refuses) come back on this thread.
  EXPECT_THROW(awaitTask(VaultCrypto::unwrapWithPassword("pw", b64(QByteArray(15, 1)), wrapped, {64, 1, 1})),
               std::invalid_argument);
  EXPECT_THROW(awaitTask(VaultCrypto::unwrapWithPassword("pw", b64(QByteArray(16, 1)), wrapped, {64, 1, 4})),
               std::invalid_argument);
}

TEST_F(PasswordWrapTest, costsBeyondTheAcceptedRangeAreRefusedBeforeAnyDerivation) {
  const QString salt = b64(QByteArray(16, 1));
  const QString wrapped = b64(QByteArray(72, 1));
  // The first and third rows exceed one limit by one while the other cost stays minimal, so each
  // limit is tested alone. The limits are inclusive: kMaxArgonIterations itself is accepted
  // further down.
  const std::vector<KdfParams> refused = {
      {VaultCrypto::kMaxArgonMemoryKiB + 1, 1, 1},
      {4 * 1024 * 1024, 3, 1}, // 4 GiB
      {64, VaultCrypto::kMaxArgonIterations + 1, 1},
      {65536, 1'000'000, 1},
  };
  for (const KdfParams& params : refused) {
    SCOPED_TRACE(std::to_string(params.memoryKiB) + " KiB, " + std::to_string(params.iterations) + " passes");
    try {
      awaitTask(VaultCrypto::unwrapWithPassword("pw", salt, wrapped, params));
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      // The type alone would not do, since a refusal by the derivation is also
      // std::invalid_argument; the text shows that the range check fired.
      EXPECT_NE(std::string(e.what()).find("outside the accepted range"), std::string::npos) << e.what();
    }
  }
  // The written value and its neighbours still derive (and then fail only on the wrong key).
  for (const KdfParams& params : {KdfParams::standard(), KdfParams{64, VaultCrypto::kMaxArgonIterations, 1}})
    EXPECT_EQ(unwrapFailure("pw", {salt, wrapped}, params), "authentication failed");
}

// Takes the vault by value so that the coroutine frame owns it while the derivation is running.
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
    // Ticks after the wrap has finished prove nothing, so they are not counted.
    if (!finished) {
      ++ticksWhileDeriving;
    }
  });
  timer.start();
  // If the derivation ran on this thread the task would be done before the loop ever turned: zero ticks.
  const PasswordWrap wrap = awaitTask(wrapThenMark(VaultCrypto::generate(), &finished));
  EXPECT_TRUE(finished);
  EXPECT_FALSE(wrap.wrappedKey.isEmpty());
  EXPECT_GE(ticksWhileDeriving, 3);
}

} // namespace
} // namespace velmo
