// A service that answers wrongly on purpose: oversized bodies, pages that never end, pushes it never takes,
// ciphertexts moved between items or kinds, vault records with absurd key-derivation costs. The client must refuse
// each with a clear error, stay within its caps, and write nothing it could not open.

#include "core/crypto/crypto_failure.h"
#include "integration/sync/sync_fixture.h"

#include <QFileInfo>
#include <functional>
#include <stdexcept>

namespace velmo::test {
namespace {

using Json = nlohmann::ordered_json;

QByteArray pageOf(const std::vector<Json>& items, std::int64_t rev, bool more) {
  Json page = Json::object();
  page["items"] = Json::array();
  for (const Json& item : items)
    page["items"].push_back(item);
  page["rev"] = rev;
  page["more"] = more;
  return QByteArray::fromStdString(page.dump());
}

Json itemObject(const QString& id, const char* kind, std::int64_t rev, const QString& ciphertext) {
  Json item = Json::object();
  item["id"] = id.toStdString();
  item["kind"] = kind;
  item["rev"] = rev;
  item["ciphertext"] = ciphertext.toStdString();
  item["deleted"] = false;
  return item;
}

// The sync fixture's service, proxy and account, under a name of this campaign.
class HostileServiceTest : public SyncTest {};

bool isPull(const ProxiedRequest& r) {
  return r.method == "GET" && r.target.startsWith("/api/v1/sync?");
}
bool isPush(const ProxiedRequest& r) {
  return r.method == "POST" && r.target == "/api/v1/sync/push";
}

// ---- answers that would keep a run going for ever, or fill memory ---------------------------------------------

struct RunCase {
  const char* name;
  bool (*answers)(const ProxiedRequest&); // the requests the hostile service answers
  QByteArray body;                        // the whole raw response it gives them
  const char* code;                       // the error the run must end with
  std::size_t maxAnswered;                // how many such requests one run may send at most
};

std::vector<RunCase> runCases(const QString& dirtyId) {
  QByteArray streamed = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
  const QByteArray chunk(1024 * 1024, ' ');
  for (qint64 sent = 0; sent <= NotesApi::kMaxJsonResponseBytes; sent += chunk.size())
    streamed += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
  streamed += "0\r\n\r\n";
  Json rejected = Json::object();
  rejected["ok"] = false;
  rejected["id"] = dirtyId.toStdString();
  rejected["current"] =
      Json{{"id", dirtyId.toStdString()}, {"kind", "note"}, {"rev", 5}, {"ciphertext", nullptr}, {"deleted", true}};
  const Json refuseAll = Json{{"results", Json::array({rejected})}};
  const Json acceptStrangers =
      Json{{"results", Json::array({Json{{"ok", true}, {"id", newId().toStdString()}, {"rev", 9}}})}};
  // The push cases come first, while the edit has not gone out yet.
  return {
      {"a push that rejects every change, every time", isPush,
       ServiceProxy::response(200, QByteArray::fromStdString(refuseAll.dump())), "PUSH_REFUSED", 2},
      {"a push that accepts only changes nobody sent", isPush,
       ServiceProxy::response(200, QByteArray::fromStdString(acceptStrangers.dump())), "PUSH_REFUSED", 2},
      {"a pull page that asks for more without moving on", isPull, ServiceProxy::response(200, pageOf({}, 0, true)),
       "BAD_RESPONSE", 1},
      {"a pull page that declares a body over the cap", isPull,
       "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 99999999999\r\n\r\n{",
       "RESPONSE_TOO_LARGE", 1},
      {"a pull page that streams past the cap", isPull, streamed, "RESPONSE_TOO_LARGE", 1},
  };
}

TEST_F(HostileServiceTest, HostileAnswersEndTheRunWithAClearErrorWithinTheCapsAndTheNextRunRecovers) {
  auto a = device("Desk");
  const Note dirty = saveNote(*a, QStringLiteral("kept through every bad answer"));
  for (const RunCase& c : runCases(dirty.id)) {
    SCOPED_TRACE(c.name);
    std::size_t answered = 0;
    proxy_->setHook([&](const ProxiedRequest& r) -> std::optional<QByteArray> {
      if (!c.answers(r)) return std::nullopt;
      // A run that keeps asking is the fault itself: stop feeding it long before it could fill anything.
      if (++answered > 20) return ServiceProxy::response(500, "{}");
      return c.body;
    });
    a->sync();
    ASSERT_TRUE(a->engine->lastError().has_value());
    EXPECT_EQ(a->engine->lastError()->code(), c.code);
    EXPECT_FALSE(a->engine->lastError()->message().isEmpty());
    EXPECT_LE(answered, c.maxAnswered);
    EXPECT_FALSE(a->engine->syncing());
    const std::optional<LocalItem> local = a->store->local(dirty.id);
    ASSERT_TRUE(local.has_value());
    if (c.answers == isPush) {
      EXPECT_TRUE(local->dirty) << "the edit is still waiting to go out";
    }
    EXPECT_EQ(a->store->note(dirty.id)->title, dirty.title);
    EXPECT_EQ(a->store->notes().size(), 1) << "nothing was written from the bad answers";
  }

  proxy_->setHook({});
  a->sync();
  EXPECT_FALSE(a->engine->lastError().has_value());
  EXPECT_FALSE(a->store->local(dirty.id)->dirty);
  auto b = device("Laptop");
  b->sync();
  ASSERT_TRUE(b->store->note(dirty.id).has_value());
  EXPECT_EQ(b->store->note(dirty.id)->title, dirty.title);
}

// ---- ciphertexts that are genuine but do not belong where the service puts them -------------------------------

TEST_F(HostileServiceTest, CiphertextsMovedBetweenItemsKindsOrBlobsAreNeverWritten) {
  auto a = device("Desk");
  const Note original = saveNote(*a, QStringLiteral("the real one"));
  a->sync();
  const QString sealedNote = vault_->sealItem(original.id, "note", original.toJson());

  const QString movedId = newId();
  const QString relabelledId = newId();
  const QString blobId = newId();
  const QByteArray blobEnvelope = VaultCrypto::seal(vault_->keyBytes(), "{}", VaultCrypto::blobAad(blobId));
  const QString fromBlob = QString::fromLatin1(blobEnvelope.toBase64());
  struct Case {
    const char* name;
    Json item;
  };
  const std::vector<Case> cases = {
      {"another item's envelope under a new id", itemObject(movedId, "note", 100, sealedNote)},
      {"a note's envelope listed as a task", itemObject(original.id, "task", 101, sealedNote)},
      {"a blob's envelope listed as a note", itemObject(relabelledId, "note", 102, fromBlob)},
  };
  std::vector<Json> items;
  for (const Case& c : cases)
    items.push_back(c.item);
  const QByteArray page = pageOf(items, 102, false);
  proxy_->setHook([&](const ProxiedRequest& r) -> std::optional<QByteArray> {
    if (isPull(r)) return ServiceProxy::response(200, page);
    return std::nullopt;
  });

  auto b = device("Laptop");
  b->sync();
  EXPECT_FALSE(b->engine->lastError().has_value()) << "items that do not open are skipped, not fatal";
  EXPECT_EQ(b->since(), "102");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(b->store->local(QString::fromStdString(c.item["id"].get<std::string>())).has_value());
  }

  // The same on the device that holds the real note: its copy stays as it was.
  a->sync();
  EXPECT_EQ(a->store->note(original.id)->title, original.title);
  EXPECT_EQ(a->store->local(original.id)->rev, 1);
  EXPECT_EQ(a->store->tasks().size(), 0);

  // A blob answered with another blob's envelope: refused, and no file or row is left behind.
  const QString askedId = newId();
  proxy_->setHook([&](const ProxiedRequest& r) -> std::optional<QByteArray> {
    if (r.method == "GET" && r.target.startsWith("/api/v1/blobs/"))
      return ServiceProxy::response(200, blobEnvelope, "application/octet-stream");
    return std::nullopt;
  });
  EXPECT_THROW(awaitTask(b->engine->blobFile(askedId)), CryptoFailure);
  EXPECT_FALSE(QFileInfo::exists(QDir(b->blobsDir()).filePath(askedId)));
  EXPECT_FALSE(b->store->blob(askedId).has_value());
}

// ---- vault records with absurd key-derivation costs -------------------------------------------------------------

TEST_F(HostileServiceTest, VaultRecordsWithAbsurdCostsAreRefusedBeforeAnyDerivation) {
  auto a = device("Desk");
  const PasswordWrap wrap = awaitTask(vault_->wrapWithPassword(QStringLiteral("correct horse battery")));
  const auto record = [&](const Json& kdf) {
    Json body = Json::object();
    body["salt"] = wrap.salt.toStdString();
    body["kdf"] = kdf;
    body["wrappedKey"] = wrap.wrappedKey.toStdString();
    body["version"] = 1;
    return ServiceProxy::response(200, QByteArray::fromStdString(body.dump()));
  };
  const auto kdf = [](std::int64_t memoryKiB, std::int64_t iterations, std::int64_t parallelism) {
    return Json{
        {"alg", "argon2id"}, {"memoryKiB", memoryKiB}, {"iterations", iterations}, {"parallelism", parallelism}};
  };
  struct Case {
    const char* name;
    QByteArray answer;
    const char* says; // a piece of the refusal's text
  };
  const std::vector<Case> cases = {
      {"64 GiB of memory", record(kdf(64LL * 1024 * 1024, 3, 1)), "outside the accepted range"},
      {"zero passes", record(kdf(65536, 0, 1)), "outside the accepted range"},
      {"a billion passes", record(kdf(65536, 1000000000, 1)), "outside the accepted range"},
      {"no memory at all", record(kdf(0, 3, 1)), "outside the accepted range"},
      {"memory that wraps round to 64 MiB in 32 bits", record(kdf((1LL << 32) + 65536, 3, 1)), "at most 32 bits"},
      {"passes that wrap round to 3 in 32 bits", record(kdf((1LL << 32) + 3, 3, 1)), "at most 32 bits"},
      {"sixteen lanes", record(kdf(65536, 3, 16)), "lane"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    proxy_->setHook([&](const ProxiedRequest& r) -> std::optional<QByteArray> {
      if (r.method == "GET" && r.target == "/api/v1/vault") return c.answer;
      return std::nullopt;
    });
    try {
      const std::optional<VaultInfo> info = awaitTask(a->api().vault());
      ASSERT_TRUE(info.has_value());
      awaitTask(VaultCrypto::unwrapWithPassword(QStringLiteral("correct horse battery"), info->salt, info->wrappedKey,
                                                info->kdf));
      ADD_FAILURE() << "the record was taken";
    } catch (const ApiException& e) {
      EXPECT_EQ(e.code(), "BAD_RESPONSE");
      EXPECT_TRUE(e.message().contains(QLatin1String(c.says))) << e.message().toStdString();
    } catch (const std::invalid_argument& e) {
      EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String(c.says))) << e.what();
    }
  }
}

} // namespace
} // namespace velmo::test
