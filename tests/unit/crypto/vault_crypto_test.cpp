/*
 * Tests the vault's encryption from base64 text and sealed envelopes up to item sealing, key
 * handover between devices and the six-digit handover code. Opening an item runs in stages: text
 * to bytes, envelope to plaintext, plaintext to JSON, and each stage reports its own kind of
 * error. CryptoFailure covers several causes, so tests tell them apart by exact message through
 * failureOf, while malformed text and wrong shapes raise std::invalid_argument or a JSON parse
 * error. The bad-input table near the end reuses one vault and one device key pair, both created
 * on first use.
 */
#include "core/crypto/crypto_failure.h"
#include "core/crypto/crypto_helpers.h"
#include "core/crypto/envelope.h"
#include "core/crypto/handover_transcript.h"
#include "core/crypto/vault_crypto.h"
#include "unit/crypto/test_bytes.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace velmo {
namespace {

using nlohmann::ordered_json;

// Two different ids, so a test can open with an id other than the one it sealed under.
const QString kItemId = QStringLiteral("6f1c2d3e-4b5a-4c6d-8e7f-0a1b2c3d4e5f");
const QString kOtherId = QStringLiteral("7a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d");

// Turns the outcome into text, so a call that wrongly succeeds shows up as a mismatch with "no
// failure". Only CryptoFailure is caught; another exception type escapes and gtest fails the test.
std::string failureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const CryptoFailure& failure) {
    return failure.message();
  }
  return "no failure";
}

TEST(CryptoFailure, textFormIsPrefixedMessage) {
  // what() carries the type name as a prefix, while message(), which failureOf returns, does not.
  EXPECT_STREQ(CryptoFailure(CryptoFailure::kTooShort).what(), "CryptoFailure: ciphertext too short");
}

TEST(VaultKey, fromBytesAcceptsExactly32Bytes) {
  // Covers empty, one byte either side of the right length, and double the length.
  for (const int length : {0, 31, 33, 64}) {
    EXPECT_EQ(failureOf([&] { VaultCrypto::fromBytes(QByteArray(length, 'k')); }), "vault key must be 32 bytes")
        << length;
  }
  const QByteArray key = randomBytes(32);
  EXPECT_EQ(VaultCrypto::fromBytes(key).keyBytes(), key);
  EXPECT_NE(VaultCrypto::generate().keyBytes(), VaultCrypto::generate().keyBytes());
}

TEST(Envelope, layoutLengthsAndFreshNonces) {
  const QByteArray key = randomBytes(32);
  const QByteArray first = VaultCrypto::seal(key, "same text", "label");
  const QByteArray second = VaultCrypto::seal(key, "same text", "label");
  // The 9 bytes of text grow by a 24-byte nonce and a 16-byte tag, 40 in all.
  EXPECT_EQ(first.size(), 9 + 40);
  // The nonce comes first, so these 24 bytes must differ even when key, text and label are the
  // same. Reusing a nonce under one key would break the cipher's secrecy.
  EXPECT_NE(first.left(24), second.left(24));
  EXPECT_NE(first, second);
  EXPECT_EQ(VaultCrypto::open(key, first, "label"), "same text");
  EXPECT_EQ(VaultCrypto::open(key, second, "label"), "same text");

  const QByteArray empty = VaultCrypto::seal(key, QByteArray(), "label");
  // With no plaintext, only nonce and tag remain, which makes 40 the smallest valid envelope.
  ASSERT_EQ(empty.size(), 40);
  EXPECT_TRUE(VaultCrypto::open(key, empty, "label").isEmpty());
  // One byte below the minimum is reported as too short, a different failure from a full-length
  // envelope that does not authenticate.
  EXPECT_EQ(failureOf([&] { VaultCrypto::open(key, empty.left(39), "label"); }), "ciphertext too short");
  EXPECT_EQ(failureOf([&] { VaultCrypto::open(key, QByteArray(), "label"); }), "ciphertext too short");
}

TEST(Envelope, anyAlteredByteOrWrongKeyOrLabelFailsAuthentication) {
  const QByteArray key = randomBytes(32);
  const QByteArray envelope = VaultCrypto::seal(key, "secret note text", "label");
  // The text is 16 bytes, so the envelope has 56: indexes 0 to 23 are the nonce, 24 to 39 the
  // ciphertext and 40 to 55 the tag. A change in any of the three must be noticed.
  for (int i = 0; i < envelope.size(); ++i) {
    QByteArray altered = envelope;
    altered[i] = static_cast<char>(altered[i] ^ 0x80);
    EXPECT_EQ(failureOf([&] { VaultCrypto::open(key, altered, "label"); }), "authentication failed") << i;
  }
  EXPECT_EQ(failureOf([&] { VaultCrypto::open(randomBytes(32), envelope, "label"); }), "authentication failed");
  EXPECT_EQ(failureOf([&] { VaultCrypto::open(key, envelope, "label2"); }), "authentication failed");
  // An extra byte at the end shifts which 16 bytes are taken as the tag.
  EXPECT_EQ(failureOf([&] { VaultCrypto::open(key, envelope + "x", "label"); }), "authentication failed");
}

TEST(Envelope, keysOfWrongLengthAreRefused) {
  // A well-formed envelope, so that the key length is the only thing wrong when opening.
  const QByteArray envelope = VaultCrypto::seal(randomBytes(32), "x", "label");
  for (const int length : {0, 16, 31, 33}) {
    EXPECT_EQ(failureOf([&] { VaultCrypto::seal(QByteArray(length, 'k'), "x", "label"); }),
              "vault key must be 32 bytes");
    EXPECT_EQ(failureOf([&] { VaultCrypto::open(QByteArray(length, 'k'), envelope, "label"); }),
              "vault key must be 32 bytes");
  }
}

// The exact text matters because it is authenticated with each envelope: changing one character of
// the format would make everything sealed earlier fail to open.
TEST(Labels, itemAndBlobLabelsCarryIdsAndKind) {
  EXPECT_EQ(VaultCrypto::itemAad(kItemId, "note"), "vn:v1:item:" + kItemId + ":note");
  EXPECT_EQ(VaultCrypto::blobAad(kItemId), "vn:v1:blob:" + kItemId);
}

TEST(Items, roundTripKeepsKeyOrderAndNumberForms) {
  const VaultCrypto vault = VaultCrypto::generate();
  // ordered_json keeps members in the order they were read, whereas plain nlohmann::json sorts
  // them. The number 1.50 is parsed as a double and dumps as 1.5, so the comparison below is
  // between two dumps and not with this source text.
  const auto item = ordered_json::parse(R"({"id":"x","title":"Заметка ✓","pinned":false,"n":1.50,"z":1,"a":[]})");
  const QString sealed = vault.sealItem(kItemId, "note", item);
  const ordered_json opened = vault.openItem(kItemId, "note", sealed);
  EXPECT_EQ(opened.dump(), item.dump());
  // Sizes are counted in UTF-8 bytes, so each Cyrillic letter adds two.
  EXPECT_EQ(unb64(sealed).size(), static_cast<qsizetype>(item.dump().size()) + 40);
}

TEST(Items, storedTextSealsAndOpensAsTheObjectForms) {
  const VaultCrypto vault = VaultCrypto::generate();
  // Written just as dump() would print it, without spaces and with 1.5 instead of 1.50. That lets
  // the text and object forms be compared byte for byte.
  const QByteArray text = R"({"title":"Заметка ✓","n":1.5,"doc":{"document":{"type":"page"}}})";
  const QByteArray sealed = vault.sealItemText(kItemId, "note", text);
  // Opening with the general function and the item label shows that the text form adds no framing
  // of its own.
  EXPECT_EQ(VaultCrypto::open(vault.keyBytes(), unb64Ascii(sealed), VaultCrypto::itemAad(kItemId, "note")), text)
      << "the usual envelope under the item label";
  EXPECT_EQ(vault.openItem(kItemId, "note", QString::fromLatin1(sealed)).dump(), text.toStdString());
  EXPECT_EQ(vault.openItemText(kItemId, "note", sealed), text);
  const QString fromObject = vault.sealItem(kItemId, "note", ordered_json::parse(text.toStdString()));
  EXPECT_EQ(vault.openItemText(kItemId, "note", fromObject.toLatin1()), text);

  const QByteArray envelope = unb64Ascii(sealed);
  for (qsizetype at = 0; at < envelope.size(); ++at) {
    QByteArray altered = envelope;
    altered[at] = static_cast<char>(altered[at] ^ 0x01);
    // The altered bytes are encoded again, so the text is valid base64 and the change can only be
    // caught by authentication.
    EXPECT_EQ(failureOf([&] { vault.openItemText(kItemId, "note", altered.toBase64()); }), "authentication failed")
        << "byte " << at;
  }
  EXPECT_EQ(failureOf([&] { vault.openItemText(kOtherId, "note", sealed); }), "authentication failed");
  EXPECT_EQ(failureOf([&] { vault.openItemText(kItemId, "note", QByteArray(39, 'x').toBase64()); }),
            "ciphertext too short");
  EXPECT_THROW(vault.openItemText(kItemId, "note", "AAAA*AAA"), std::invalid_argument);
}

TEST(Items, envelopeIsBoundToIdKindAndPurpose) {
  const VaultCrypto vault = VaultCrypto::generate();
  const QString note = vault.sealItem(kItemId, "note", ordered_json{{"id", "x"}});
  EXPECT_EQ(failureOf([&] { vault.openItem(kItemId, "task", note); }), "authentication failed");
  EXPECT_EQ(failureOf([&] { vault.openItem(kOtherId, "note", note); }), "authentication failed");
  // Same key and same id, but the item was sealed under the item label and is opened under the
  // blob label. Without separate labels, one kind of data could pass for the other.
  EXPECT_EQ(failureOf([&] { vault.openBlob(kItemId, unb64(note)); }), "authentication failed");

  const QByteArray blob = VaultCrypto::seal(vault.keyBytes(), "blob bytes", VaultCrypto::blobAad(kItemId));
  EXPECT_EQ(vault.openBlob(kItemId, blob), "blob bytes");
  EXPECT_EQ(failureOf([&] { vault.openBlob(kOtherId, blob); }), "authentication failed");
  // Items travel as base64 text and blobs as raw bytes, hence the conversion before trying a blob
  // as an item.
  EXPECT_EQ(failureOf([&] { vault.openItem(kItemId, "note", b64(blob)); }), "authentication failed");
  EXPECT_EQ(failureOf([&] { VaultCrypto::generate().openItem(kItemId, "note", note); }), "authentication failed");
}

// Each side combines its own key pair with the other's public key and arrives at the same X25519
// secret, so wrapping and unwrapping take mirrored arguments. The request id must match as well.
TEST(Handover, swappedKeyPairsAgreeAndRequestIdIsBound) {
  const VaultCrypto vault = VaultCrypto::generate();
  const DeviceKeyPair approver = VaultCrypto::newDeviceKeyPair();
  const DeviceKeyPair requester = VaultCrypto::newDeviceKeyPair();
  const QString wrapped = vault.wrapForDevice(approver, VaultCrypto::publicKeyOf(requester), "request-1");

  const VaultCrypto received =
      VaultCrypto::unwrapFromDevice(requester, VaultCrypto::publicKeyOf(approver), "request-1", wrapped);
  EXPECT_EQ(received.keyBytes(), vault.keyBytes());
  // A 32-byte vault key plus 40 bytes of nonce and tag.
  EXPECT_EQ(unb64(wrapped).size(), 72);
  EXPECT_EQ(failureOf([&] {
              VaultCrypto::unwrapFromDevice(requester, VaultCrypto::publicKeyOf(approver), "request-2", wrapped);
            }),
            "authentication failed");
  // The same two pairs wrap again under another id, so a failure below can come only from the id.
  const QString otherWrap = vault.wrapForDevice(approver, VaultCrypto::publicKeyOf(requester), "request-2");
  EXPECT_EQ(failureOf([&] {
              VaultCrypto::unwrapFromDevice(requester, VaultCrypto::publicKeyOf(approver), "request-1", otherWrap);
            }),
            "authentication failed");
  // A third device cannot open it.
  EXPECT_EQ(failureOf([&] {
              VaultCrypto::unwrapFromDevice(VaultCrypto::newDeviceKeyPair(), VaultCrypto::publicKeyOf(approver),
                                            "request-1", wrapped);
            }),
            "authentication failed");
}

TEST(DeviceKeys, seedRecreatesThePairAndPublicKeyTextIs43Characters) {
  const DeviceKeyPair pair = VaultCrypto::newDeviceKeyPair();
  ASSERT_EQ(pair.seed.size(), 32);
  const DeviceKeyPair again = VaultCrypto::keyPairFromSeed(pair.seed);
  EXPECT_EQ(again.publicKey, pair.publicKey);
  const QString text = VaultCrypto::publicKeyOf(pair);
  // Base64 turns the first 30 bytes into 40 characters and the last 2 bytes into 3, giving 43
  // without the padding sign.
  EXPECT_EQ(text.size(), 43);
  EXPECT_FALSE(text.contains('='));
  EXPECT_EQ(unb64url(text), pair.publicKey);
  EXPECT_NE(VaultCrypto::newDeviceKeyPair().publicKey, pair.publicKey);
}

TEST(Base64, standardFormIsDecodedStrictly) {
  // The valid forms cover no, one and two padding signs, and the two characters, + and /, that the
  // URL alphabet replaces.
  const std::vector<std::pair<QByteArray, QByteArray>> valid = {
      {"", ""}, {"QQ==", "A"}, {"QUI=", "AB"}, {"QUJD", "ABC"}, {"QUJDRA==", "ABCD"}, {"+/+/", "\xfb\xff\xbf"}};
  for (const auto& [text, bytes] : valid) {
    EXPECT_EQ(unb64Ascii(text), bytes) << text.toStdString();
    EXPECT_EQ(unb64(QString::fromLatin1(text)), bytes) << text.toStdString();
  }
  // Covers wrong lengths, misplaced padding, URL-alphabet characters, whitespace and data after
  // padding. By default QByteArray::fromBase64 skips illegal characters, so a plain call would
  // quietly accept "QU D" as shorter data.
  for (const QByteArray text : {"QQ=", "Q===", "QQ=A", "=QQQ", "====", "QU-D", "QU_D", "QUJD\n", "QQ==QUJD", "QU D"})
    EXPECT_THROW(unb64Ascii(text), std::invalid_argument) << text.toStdString();
}

TEST(Base64Url, unpaddedAndPaddedFormsDecode) {
  const QByteArray bytes = randomBytes(32);
  const QString text = b64url(bytes);
  EXPECT_EQ(text.size(), 43);
  EXPECT_EQ(unb64url(text), bytes);
  EXPECT_EQ(unb64url(text + "="), bytes);
  // The bits of fb ff, padded with two zeros, split into 62, 63 and 60, which are the characters
  // -, _ and 8. Standard base64 writes the first two as + and /, as the last check shows.
  EXPECT_EQ(b64url(QByteArray("\xfb\xff", 2)), "-_8");
  EXPECT_EQ(unb64url("-_8"), QByteArray("\xfb\xff", 2));
  EXPECT_TRUE(unb64url("").isEmpty());
  EXPECT_EQ(b64(QByteArray("\xfb\xff", 2)), "+/8=");
}

// Fixed seeds and nonces make the code repeatable from run to run. The four byte values differ, so
// mixing up two fields would change the transcript.
HandoverTranscript sampleTranscript() {
  return {QStringLiteral("0b0e6f0c-1d2e-4f50-8a6b-7c8d9e0f1a2b"),
          VaultCrypto::publicKeyOf(VaultCrypto::keyPairFromSeed(QByteArray(32, '\x01'))),
          VaultCrypto::publicKeyOf(VaultCrypto::keyPairFromSeed(QByteArray(32, '\x02'))), QByteArray(32, '\x03'),
          QByteArray(32, '\x04')};
}

TEST(HandoverCode, sixDigitsThatDependOnEveryPartOfTheTranscript) {
  const HandoverTranscript honest = sampleTranscript();
  const QString code = honest.code();
  EXPECT_EQ(code.size(), 6);
  // A QString may hold digits of other scripts as well; isDigit() accepts those too.
  EXPECT_TRUE(std::all_of(code.begin(), code.end(), [](QChar c) { return c.isDigit(); })) << code.toStdString();
  EXPECT_EQ(honest.code(), code);

  // A relay that swaps any one part (either key, either value, or the request) gets another code.
  const std::vector<std::function<void(HandoverTranscript&)>> swaps{
      [](HandoverTranscript& t) { t.requestId = QStringLiteral("1b0e6f0c-1d2e-4f50-8a6b-7c8d9e0f1a2b"); },
      [](HandoverTranscript& t) { t.requesterPublicKey = VaultCrypto::publicKeyOf(VaultCrypto::newDeviceKeyPair()); },
      [](HandoverTranscript& t) { t.approverPublicKey = VaultCrypto::publicKeyOf(VaultCrypto::newDeviceKeyPair()); },
      [](HandoverTranscript& t) { t.requesterNonce = newHandoverNonce(); },
      [](HandoverTranscript& t) { t.approverNonce = newHandoverNonce(); },
      [](HandoverTranscript& t) { std::swap(t.requesterNonce, t.approverNonce); },
  };
  // Each round starts from a fresh copy, so the changes do not add up and every part is tested
  // alone. The last swap exchanges the two nonces without altering their bytes, which shows that
  // position counts. Six digits allow a million codes, so an unrelated transcript can match by
  // chance about once in a million.
  for (std::size_t i = 0; i < swaps.size(); ++i) {
    HandoverTranscript swapped = honest;
    swaps[i](swapped);
    EXPECT_NE(swapped.code(), code) << "swap " << i;
  }
}

TEST(HandoverCode, leadingZerosAreKept) {
  // Some transcript among a few hundred gives a value below 100000; its code still has six characters.
  HandoverTranscript t = sampleTranscript();
  bool sawLeadingZero = false;
  // If codes are evenly spread, one in ten starts with zero, and 400 draws without one have a
  // probability of about 5e-19. A value of 42317 has to appear as 042317, since dropping the zero
  // would leave five characters.
  for (int i = 0; i < 400 && !sawLeadingZero; ++i) {
    t.approverNonce = newHandoverNonce();
    const QString code = t.code();
    ASSERT_EQ(code.size(), 6);
    sawLeadingZero = code.startsWith(QLatin1Char('0'));
  }
  EXPECT_TRUE(sawLeadingZero);
}

// A commitment fixes a public key and a nonce before they are revealed. Each refusal below changes
// one argument and leaves the other two right.
TEST(HandoverCommitment, opensOnlyWithTheCommittedKeyAndValue) {
  const QString key = VaultCrypto::publicKeyOf(VaultCrypto::newDeviceKeyPair());
  const QByteArray value = newHandoverNonce();
  ASSERT_EQ(value.size(), HandoverTranscript::kNonceBytes);
  EXPECT_NE(newHandoverNonce(), value);
  const QString commitment = handoverCommitment(key, value);
  EXPECT_EQ(unb64url(commitment).size(), 32);
  EXPECT_NE(commitment, handoverCommitment(key, newHandoverNonce())); // a fresh value, a fresh commitment

  EXPECT_TRUE(handoverCommitmentOpens(commitment, key, value));
  EXPECT_FALSE(handoverCommitmentOpens(commitment, VaultCrypto::publicKeyOf(VaultCrypto::newDeviceKeyPair()), value));
  EXPECT_FALSE(handoverCommitmentOpens(commitment, key, newHandoverNonce()));
  // Wrong lengths must give false and not an exception; a throw here would fail the test.
  EXPECT_FALSE(handoverCommitmentOpens(commitment, key, value.left(31)));
  EXPECT_FALSE(handoverCommitmentOpens(commitment, key, QByteArray()));
  // A commitment is 43 characters of base64url, so this one has lost its last character.
  EXPECT_FALSE(handoverCommitmentOpens(commitment.left(42), key, value));
  EXPECT_FALSE(handoverCommitmentOpens(QString(), key, value));
}

// Inputs from outside (service records, peers, damaged data) end in a typed error, never a crash or an overread.
enum class Expect { invalidArgument, parseError, tooShort, authFailed };

// call is stored and runs only inside the test body, so a throwing input does no harm while the
// table is built.
struct BadInput {
  const char* name;
  std::function<void()> call;
  Expect expect;
};

class CryptoBadInput : public testing::TestWithParam<BadInput> {};

TEST_P(CryptoBadInput, raisesTypedError) {
  const BadInput& c = GetParam();
  // There is no default branch, so a compiler that checks enum switches can warn when a new value
  // of Expect is not handled.
  switch (c.expect) {
  case Expect::invalidArgument:
    EXPECT_THROW(c.call(), std::invalid_argument);
    break;
  case Expect::parseError:
    EXPECT_THROW(c.call(), nlohmann::json::parse_error);
    break;
  case Expect::tooShort:
    // This case and the next throw the same type, so only the message separates them.
    EXPECT_EQ(failureOf(c.call), "ciphertext too short");
    break;
  case Expect::authFailed:
    EXPECT_EQ(failureOf(c.call), "authentication failed");
    break;
  }
}

// Created on the first call, so no key is generated during static initialisation. All the cases
// that call this share the one vault.
const VaultCrypto& sharedVault() {
  static const VaultCrypto vault = VaultCrypto::generate();
  return vault;
}

// Seals arbitrary bytes with the right key and label, so that openItem gets past authentication
// and the error must come from the JSON stage.
QString sealedPlain(const QByteArray& plain) {
  return b64(VaultCrypto::seal(sharedVault().keyBytes(), plain, VaultCrypto::itemAad(kItemId, "note")));
}

const DeviceKeyPair& pairA() {
  static const DeviceKeyPair pair = VaultCrypto::newDeviceKeyPair();
  return pair;
}

void openItem(const QString& text) {
  sharedVault().openItem(kItemId, "note", text);
}

// The default wrap is valid base64 of the right size, 32 + 40 = 72 bytes, but was never sealed.
// With a good peer key it fails authentication; with a bad one the peer key must be refused first.
void unwrapWithPeer(const QString& peer, const QString& wrapped = b64(QByteArray(72, 1))) {
  VaultCrypto::unwrapFromDevice(pairA(), peer, "r", wrapped);
}

// Each input is valid up to the stage it tests. The unpadded text has 4 + 41 + 1 = 46 characters,
// which is not a multiple of four. Empty text decodes to zero bytes and so counts as too short,
// not as malformed. A lone base64 character carries 6 bits, too few for one byte. The byte d0
// opens a two-byte UTF-8 sequence that the closing quote cuts off.
INSTANTIATE_TEST_SUITE_P(
    Cases, CryptoBadInput,
    testing::Values(
        BadInput{"itemBase64WithBadCharacter", [] { openItem("AAAA*AAA"); }, Expect::invalidArgument},
        BadInput{"itemBase64WithoutPadding", [] { openItem("QUJD" + QString(41, 'A') + "A"); },
                 Expect::invalidArgument},
        BadInput{"itemBase64NonAscii", [] { openItem(QStringLiteral(u"ЖЖЖЖ")); }, Expect::invalidArgument},
        BadInput{"itemEnvelopeTooShort", [] { openItem(b64(QByteArray(39, 'x'))); }, Expect::tooShort},
        BadInput{"itemEmpty", [] { openItem(QString()); }, Expect::tooShort},
        BadInput{"itemNotUtf8", [] { openItem(sealedPlain("{\"t\":\"\xff\xfe\"}")); }, Expect::parseError},
        BadInput{"itemTruncatedUtf8", [] { openItem(sealedPlain("{\"t\":\"\xd0\"}")); }, Expect::parseError},
        BadInput{"itemNotJson", [] { openItem(sealedPlain("not json")); }, Expect::parseError},
        BadInput{"itemJsonArray", [] { openItem(sealedPlain("[1,2]")); }, Expect::invalidArgument},
        BadInput{"itemJsonString", [] { openItem(sealedPlain("\"text\"")); }, Expect::invalidArgument},
        BadInput{"blobTooShort", [] { sharedVault().openBlob(kItemId, QByteArray(12, 'x')); }, Expect::tooShort},
        BadInput{"peerKeyTooShort", [] { unwrapWithPeer(b64url(QByteArray(31, 9))); }, Expect::invalidArgument},
        BadInput{"peerKeyTooLong", [] { unwrapWithPeer(b64url(QByteArray(33, 9))); }, Expect::invalidArgument},
        BadInput{"peerKeyMalformed", [] { unwrapWithPeer("not/base64url!"); }, Expect::invalidArgument},
        BadInput{"peerKeyLengthOneMod4", [] { unwrapWithPeer("A"); }, Expect::invalidArgument},
        BadInput{"peerKeyLowOrderPoint", [] { unwrapWithPeer(b64url(QByteArray(32, 0))); }, Expect::invalidArgument},
        BadInput{"handoverWrapMalformed", [] { unwrapWithPeer(VaultCrypto::publicKeyOf(pairA()), "%%%%"); },
                 Expect::invalidArgument},
        BadInput{"handoverWrapTooShort",
                 [] { unwrapWithPeer(VaultCrypto::publicKeyOf(pairA()), b64(QByteArray(20, 1))); }, Expect::tooShort},
        BadInput{"handoverWrapForged", [] { unwrapWithPeer(VaultCrypto::publicKeyOf(pairA())); }, Expect::authFailed},
        BadInput{"seedTooShort", [] { VaultCrypto::keyPairFromSeed(QByteArray(31, 1)); }, Expect::invalidArgument},
        BadInput{"ownSeedWrongLength",
                 [] {
                   // The peer key is valid, so the refusal comes from this side's own 5-byte seed.
                   VaultCrypto::generate().wrapForDevice(DeviceKeyPair{QByteArray(5, 1), QByteArray()},
                                                         VaultCrypto::publicKeyOf(pairA()), "r");
                 },
                 Expect::invalidArgument},
        BadInput{"saltNot16Bytes",
                 [] {
                   // The three costs are memory in KiB, passes and lanes. These are the smallest
                   // accepted values, which leaves the 15-byte salt as the only fault.
                   VaultCrypto::derivePasswordKey("pw", QByteArray(15, 1), {8, 1, 1});
                 },
                 Expect::invalidArgument},
        BadInput{"twoLanes",
                 [] {
                   // Argon2 needs 8 KiB per lane, so 64 would be enough for two; the lane count
                   // itself is what must be refused.
                   VaultCrypto::derivePasswordKey("pw", QByteArray(16, 1), {64, 1, 2});
                 },
                 Expect::invalidArgument},
        BadInput{"zeroPasses",
                 [] {
                   VaultCrypto::derivePasswordKey("pw", QByteArray(16, 1), {64, 0, 1});
                 },
                 Expect::invalidArgument},
        BadInput{"tooLittleMemory",
                 [] {
                   // One below the 8 KiB that a single lane needs.
                   VaultCrypto::derivePasswordKey("pw", QByteArray(16, 1), {7, 1, 1});
                 },
                 Expect::invalidArgument}),
    [](const testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

} // namespace
} // namespace velmo
