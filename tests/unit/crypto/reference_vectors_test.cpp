// Checks the primitives against values published or produced independently of this code.
#include "core/crypto/crypto_failure.h"
#include "core/crypto/crypto_helpers.h"
#include "core/crypto/crypto_labels.h"
#include "core/crypto/envelope.h"
#include "core/crypto/hkdf.h"
#include "core/crypto/vault_crypto.h"
#include "unit/crypto/test_bytes.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

using test::hex;
using test::ramp;
using test::toHex;

// XChaCha20-Poly1305 AEAD, draft-irtf-cfrg-xchacha, appendix A.3.1.
TEST(ReferenceVectors, xchacha20Poly1305EnvelopeOpensDraftVector) {
  const QByteArray key = hex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
  const QByteArray nonce = hex("404142434445464748494a4b4c4d4e4f5051525354555657");
  const QByteArray aad = hex("50515253c0c1c2c3c4c5c6c7");
  const QByteArray plaintext("Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the "
                             "future, sunscreen would be it.");
  const QByteArray ciphertext = hex(
      "bd6d179d3e83d43b9576579493c0e939572a1700252bfaccbed2902c21396cbb731c7f1b0b4aa6440bf3a82f4eda7e39ae64c6708c54c2"
      "16cb96b72e1213b4522f8c9ba40db5d945b11b69b982c1bb9e3f3fac2bc369488f76b2383565d3fff921f9664c97637da9768812f615c6"
      "8b13b52e");
  const QByteArray tag = hex("c0875924c1c7987947deafd8780acf49");

  // The envelope layout is nonce | ciphertext | tag, so the draft's pieces concatenated must open.
  const QByteArray envelope = nonce + ciphertext + tag;
  EXPECT_EQ(openEnvelope(key, envelope, aad), plaintext);

  QByteArray altered = envelope;
  altered[30] = static_cast<char>(altered[30] ^ 0x01);
  EXPECT_THROW(openEnvelope(key, altered, aad), CryptoFailure);
  EXPECT_THROW(openEnvelope(key, envelope, aad.left(11)), CryptoFailure);
}

// X25519, RFC 7748 section 6.1.
TEST(ReferenceVectors, x25519KeyPairsAndSharedSecretMatchRfc7748) {
  const QByteArray alicePrivate = hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
  const QByteArray alicePublic = hex("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
  const QByteArray bobPrivate = hex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
  const QByteArray bobPublic = hex("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
  const QByteArray shared = hex("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");

  const DeviceKeyPair alice = VaultCrypto::keyPairFromSeed(alicePrivate);
  const DeviceKeyPair bob = VaultCrypto::keyPairFromSeed(bobPrivate);
  EXPECT_EQ(toHex(alice.publicKey), toHex(alicePublic));
  EXPECT_EQ(toHex(bob.publicKey), toHex(bobPublic));
  EXPECT_EQ(VaultCrypto::publicKeyOf(alice), QStringLiteral("hSDwCYkwp1R0i33ctD73Wg2_Og0mOBr066SpjqqbTmo"));

  // The handover key is HKDF over exactly the RFC's shared secret: open Alice's wrap with a key derived here.
  const VaultCrypto vault = VaultCrypto::generate();
  const QString requestId = QStringLiteral("0b6f2c3e-4f1a-4d2b-9a7e-1c2d3e4f5a6b");
  const QString wrapped = vault.wrapForDevice(alice, VaultCrypto::publicKeyOf(bob), requestId);
  const QByteArray handoverKey =
      hkdfSha256(shared, QByteArray(labels::kHandoverSalt.data()), requestId.toUtf8(), VaultCrypto::kKeyBytes);
  const QString label = QString::fromLatin1(labels::kHandoverLabelPrefix.data()) + requestId;
  EXPECT_EQ(VaultCrypto::open(handoverKey, unb64(wrapped), label), vault.keyBytes());

  // A correctly sealed plaintext that is not 32 bytes is still no vault key.
  const QString shortKey = b64(VaultCrypto::seal(handoverKey, QByteArray(31, 7), label));
  try {
    VaultCrypto::unwrapFromDevice(bob, VaultCrypto::publicKeyOf(alice), requestId, shortKey);
    ADD_FAILURE() << "a 31-byte key was accepted";
  } catch (const CryptoFailure& failure) {
    EXPECT_EQ(failure.message(), "vault key must be 32 bytes");
  }
}

// HKDF-SHA256, RFC 5869 appendix A, test cases 1 to 3.
struct HkdfCase {
  const char* name;
  QByteArray ikm;
  QByteArray salt;
  QByteArray info;
  int length;
  const char* okm;
};

class HkdfRfc5869 : public testing::TestWithParam<HkdfCase> {};

TEST_P(HkdfRfc5869, outputMatches) {
  const HkdfCase& c = GetParam();
  EXPECT_EQ(toHex(hkdfSha256(c.ikm, c.salt, c.info, c.length)), QString::fromLatin1(c.okm));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HkdfRfc5869,
    testing::Values(
        HkdfCase{"basic", QByteArray(22, 0x0b), ramp(0x00, 13), ramp(0xf0, 10), 42,
                 "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
        HkdfCase{"longInputs", ramp(0x00, 80), ramp(0x60, 80), ramp(0xb0, 80), 82,
                 "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e590e09da32"
                 "75600c2f09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
        HkdfCase{"emptySaltAndInfo", QByteArray(22, 0x0b), QByteArray(), QByteArray(), 42,
                 "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"}),
    [](const testing::TestParamInfo<HkdfCase>& info) { return std::string(info.param.name); });

// Argon2id (version 0x13) against Debian's reference tool, /usr/bin/argon2 (package argon2 0~20171227-0.3+deb12u1).
// Each expected value was produced by the command in its comment.
struct Argon2Case {
  const char* name;
  QByteArray password;
  QByteArray salt;
  KdfParams params;
  const char* hash;
};

class Argon2idReference : public testing::TestWithParam<Argon2Case> {};

TEST_P(Argon2idReference, derivedKeyMatchesReferenceTool) {
  const Argon2Case& c = GetParam();
  EXPECT_EQ(toHex(VaultCrypto::derivePasswordKey(c.password, c.salt, c.params)), QString::fromLatin1(c.hash));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Argon2idReference,
    testing::Values(
        // printf '%s' 'correct horse battery staple' | argon2 0123456789abcdef -id -t 3 -k 65536 -p 1 -l 32 -r
        Argon2Case{"programParameters", "correct horse battery staple", "0123456789abcdef", KdfParams{65536, 3, 1},
                   "94c86f541abdb3d9aabfea59aa03963549483e9c0b1a79336e76b54cee6c917e"},
        // printf '%s' 'пароль🔑Velmo' | argon2 VelmoNotesSalt16 -id -t 2 -k 1024 -p 1 -l 32 -r
        Argon2Case{"utf8Password", QStringLiteral(u"пароль🔑Velmo").toUtf8(), "VelmoNotesSalt16", KdfParams{1024, 2, 1},
                   "5910f31b16988aa81f0c37c04caefcb7303b9b35e6c8a4664c2d71ab7449005b"},
        // printf '%s' 'a' | argon2 saltsaltsaltsalt -id -t 1 -k 8 -p 1 -l 32 -r
        Argon2Case{"minimumCost", "a", "saltsaltsaltsalt", KdfParams{8, 1, 1},
                   "c8a4887dc4b34ac73dbac631d8e376658510799ab5c21d70244837c58c8fa5fa"}),
    [](const testing::TestParamInfo<Argon2Case>& info) { return std::string(info.param.name); });

} // namespace
} // namespace velmo
