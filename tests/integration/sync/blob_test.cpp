/*
 * Takes attachments from one signed-in device to another through a proxy and a running service.
 * addBlob copies a file into the device's blob folder and records a pending row, a later run
 * uploads the sealed bytes, and blobFile on a second device downloads, opens and stores them. The
 * proxy's list of requests shows what crossed the network, and its hook puts altered or refusing
 * answers in place of the service's. Other tests pin the edges: media types, id shapes, file
 * permissions, the size limit, a missing copy and the growing wait between retries.
 */
#include "core/crypto/crypto_failure.h"
#include "core/sync/blob_transfer.h"
#include "core/system/app_log.h"
#include "integration/sync/sync_fixture.h"
#include "unit/system/test_data_dir.h"

#include <QFile>
#include <QFileInfo>

namespace velmo::test {
namespace {

// The QFile destructor closes the file on return, so the bytes are written out before the caller
// hands the path on. `dir` has to outlive the use of the path, because QTemporaryDir removes its
// folder when destroyed.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = QDir(dir.path()).filePath(name);
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
  return path;
}

// A file that cannot be opened reads as empty, so a comparison with non-empty expected bytes fails
// without a separate check.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(BlobMediaType, ChosenByTheLowerCasedExtension) {
  // Only the last extension counts: archive.tar.gz is looked up as gz, which has no entry and gets
  // the fallback type, as do a name without a dot and one that ends in a dot.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"photo.png", "image/png"},
      {"PHOTO.JPG", "image/jpeg"},
      {"a.jpeg", "image/jpeg"},
      {"anim.gif", "image/gif"},
      {"pic.WebP", "image/webp"},
      {"doc.pdf", "application/pdf"},
      {"notes.txt", "text/plain"},
      {"readme.md", "text/markdown"},
      {"archive.tar.gz", "application/octet-stream"},
      {"Makefile", "application/octet-stream"},
      {"trailing.", "application/octet-stream"},
  };
  for (const auto& [name, type] : cases)
    EXPECT_EQ(BlobTransfer::mediaTypeFor(QString::fromUtf8(name)), type) << name;
}

// An id becomes a file name in the blob folder and the end of a request path, so nothing looser
// may pass. The last three bad strings are all 36 characters long: one lacks the hyphens, and the
// other two have them in place but end in a slash or in g, which is no hex digit. A check of the
// length alone would let them through.
TEST(BlobId, OnlyIdShapedNamesAreAccepted) {
  EXPECT_TRUE(BlobTransfer::isBlobId(newId()));
  for (const char* bad : {"", "../../etc/passwd", "0123456789abcdef0123456789abcdef0123",
                          "01234567-89ab-cdef-0123-456789abcde/", "01234567-89ab-cdef-0123-456789abcdeg"})
    EXPECT_FALSE(BlobTransfer::isBlobId(QString::fromLatin1(bad))) << bad;
}

TEST_F(SyncTest, BlobGoesUpSealedAndComesDownOnAnotherDeviceOnce) {
  auto a = device("Desk");
  QTemporaryDir source;
  // PNG bytes under a .JPG name: the expected image/jpeg below shows that the type comes from the
  // name and not from the content. The size is 8 + 5000 = 5008 bytes.
  const QByteArray bytes = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(5000, 'x');
  const BlobInfo added = awaitTask(a->engine->addBlob(writeFile(source, "Photo.JPG", bytes), "Photo.JPG"));

  EXPECT_EQ(added.mime, "image/jpeg");
  EXPECT_EQ(added.name, "Photo.JPG");
  EXPECT_EQ(added.size, bytes.size());
  EXPECT_FALSE(added.uploaded);
  EXPECT_EQ(added.localPath, QDir(a->blobsDir()).filePath(added.id));
  EXPECT_EQ(readFile(*added.localPath), bytes);
  EXPECT_EQ(a->store->pendingBlobs().size(), 1);

  ASSERT_TRUE(spinUntil([&] { return a->runs == 1 && !a->engine->syncing(); })) << "addBlob schedules a run";
  EXPECT_TRUE(a->store->blob(added.id)->uploaded);
  EXPECT_TRUE(a->store->pendingBlobs().isEmpty());
  const auto puts = proxy_->requestsTo("PUT", "/api/v1/blobs/" + added.id.toUtf8());
  ASSERT_EQ(puts.size(), 1u);
  // Sealing adds 40 bytes here, so 5008 plain bytes go out as 5048.
  EXPECT_EQ(puts[0].body.size(), bytes.size() + 40);
  // mid(8, 100) skips the header and takes 100 of the x bytes, a run that would show up in the
  // body if it were sent unsealed.
  EXPECT_FALSE(puts[0].body.contains(bytes.mid(8, 100))) << "only the sealed copy leaves the device";

  auto b = device("Laptop");
  const QString path = awaitTask(b->engine->blobFile(added.id));
  EXPECT_EQ(path, QDir(b->blobsDir()).filePath(added.id));
  EXPECT_EQ(readFile(path), bytes);
  const auto row = b->store->blob(added.id);
  ASSERT_TRUE(row.has_value());
  // The second device had no row for this id and learns only the id and the bytes from the
  // download, so the id stands in for the name and the type is the general one.
  EXPECT_EQ(row->name, added.id);
  EXPECT_EQ(row->mime, "application/octet-stream");
  EXPECT_EQ(row->size, bytes.size());
  EXPECT_TRUE(row->uploaded);

  // Counted after the first download, so that an unchanged count shows the second call was met
  // from the local file.
  const auto gets = proxy_->requestsTo("GET", "/api/v1/blobs/").size();
  EXPECT_EQ(awaitTask(b->engine->blobFile(added.id)), path);
  EXPECT_EQ(proxy_->requestsTo("GET", "/api/v1/blobs/").size(), gets) << "a cached blob is not fetched again";

  // A lost local copy of an uploaded blob is fetched again.
  QFile::remove(*added.localPath);
  EXPECT_EQ(readFile(awaitTask(a->engine->blobFile(added.id))), bytes);
  EXPECT_EQ(a->store->blob(added.id)->name, "Photo.JPG") << "an existing row keeps its name";
}

TEST_F(SyncTest, AlteredServiceCopyFailsAuthenticationAndWritesNothing) {
  auto a = device("Desk");
  QTemporaryDir source;
  const BlobInfo added = awaitTask(a->engine->addBlob(writeFile(source, "doc.pdf", "%PDF-1.7 body"), "doc.pdf"));
  a->sync();

  // Fetched before the hook is set, so this is the service's real sealed copy.
  QByteArray tampered = awaitTask(a->api().getBlob(added.id));
  // Flips one bit. The 13 plain bytes are 53 when sealed, so index 30 lies inside the sealed data
  // and the length stays right; only authentication can notice the change.
  tampered[30] = char(tampered[30] ^ 0x01);
  proxy_->setHook([&](const ProxiedRequest& r) -> std::optional<QByteArray> {
    if (r.method == "GET" && r.target.startsWith("/api/v1/blobs/"))
      return ServiceProxy::response(200, tampered, "application/octet-stream");
    return std::nullopt;
  });
  // This device has no local copy, so blobFile must download and meets the altered bytes.
  auto b = device("Laptop");
  try {
    awaitTask(b->engine->blobFile(added.id));
    ADD_FAILURE() << "an altered blob opened";
  } catch (const CryptoFailure& e) {
    EXPECT_EQ(e.message(), "authentication failed");
  }
  // A blob that is held locally is not fetched again, so a file or row left behind here could
  // stand in for the real attachment later.
  EXPECT_FALSE(QFileInfo::exists(QDir(b->blobsDir()).filePath(added.id)));
  EXPECT_FALSE(b->store->blob(added.id).has_value());
}

TEST_F(SyncTest, PendingBlobWithoutItsLocalCopyIsSkippedAndStaysPending) {
  auto a = device("Desk");
  QTemporaryDir source;
  const BlobInfo gone = awaitTask(a->engine->addBlob(writeFile(source, "gone.txt", "bye"), "gone.txt"));
  const BlobInfo kept = awaitTask(a->engine->addBlob(writeFile(source, "kept.md", "# hi"), "kept.md"));
  QFile::remove(*gone.localPath);

  // The second run shows that the skipped blob neither becomes an error nor loses its row once the
  // other one has gone up.
  a->sync();
  a->sync();
  EXPECT_FALSE(a->engine->lastError().has_value());
  EXPECT_TRUE(proxy_->requestsTo("PUT", "/api/v1/blobs/" + gone.id.toUtf8()).empty());
  EXPECT_FALSE(a->store->blob(gone.id)->uploaded);
  EXPECT_TRUE(a->store->blob(kept.id)->uploaded);
  EXPECT_EQ(a->store->pendingBlobs().size(), 1);
}

TEST_F(SyncTest, AttachmentCopiesAndTheirFolderAreReadableByTheOwnerAlone) {
  // The owner's bits are left out of the mask, so the check says nothing about what the owner may
  // do.
  constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                              QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
  auto a = device("Desk");
  auto b = device("Laptop");
  QTemporaryDir source;
  const QString shared = writeFile(source, "shared.txt", "for everyone");
  // QFile::copy() carries permissions over to the copy, so a source that others can read exposes a
  // copy made without tightening them.
  ASSERT_TRUE(QFile::setPermissions(shared, QFile::permissions(shared) | QFileDevice::ReadOther));
  const BlobInfo added = awaitTask(a->engine->addBlob(shared, "shared.txt"));
  a->sync();
  const QString fetched = awaitTask(b->engine->blobFile(added.id));
  // The adding and the fetching device create their folder and file on different paths through the
  // code, so both pairs are checked.
  for (const QString& path : {a->blobsDir(), *added.localPath, b->blobsDir(), fetched})
    EXPECT_EQ(QFile::permissions(path) & others, 0) << path.toStdString();
}

TEST_F(SyncTest, AttachmentsOverTwentyFiveMegabytesAreRefusedWhenAdded) {
  auto a = device("Desk");
  QTemporaryDir source;
  // The limit itself is still accepted; one byte more is refused.
  for (const qint64 size : {BlobTransfer::kMaxBlobBytes, BlobTransfer::kMaxBlobBytes + 1}) {
    SCOPED_TRACE(size);
    const QString path = QDir(source.path()).filePath(QString::number(size));
    QFile file(path);
    // resize() sets the length without the test having to build and write 25 MB.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(size));
    file.close();
    if (size <= BlobTransfer::kMaxBlobBytes) {
      // The task is kept unawaited at first, because whether addBlob returned before its copy was
      // done can only be seen here.
      QCoro::Task<BlobInfo> adding = a->engine->addBlob(path, "big.bin");
      EXPECT_FALSE(adding.isReady()) << "the copy runs off the calling thread";
      EXPECT_EQ(awaitTask(std::move(adding)).size, size);
    } else {
      // The attachment accepted in the first round may still be pending, so the count is compared
      // with itself and not with zero.
      const auto pendingBefore = a->store->pendingBlobs().size();
      EXPECT_THROW(awaitTask(a->engine->addBlob(path, "big.bin")), BlobTooLarge);
      EXPECT_EQ(a->store->pendingBlobs().size(), pendingBefore) << "nothing stored";
    }
  }
}

TEST_F(SyncTest, BlobThatCannotGoUpHoldsBackNeitherItemsNorOtherBlobsAndIsRetriedLaterAndLater) {
  test::dataDir();
  SyncTimings timings = quickTimings();
  // One second is long enough for two runs in a row to fall within the first wait.
  timings.blobRetryUnit = std::chrono::milliseconds(1000);
  auto a = device("Desk", true, timings);
  QTemporaryDir source;
  const BlobInfo refused = awaitTask(a->engine->addBlob(writeFile(source, "refused.png", "png"), "refused.png"));
  const BlobInfo fine = awaitTask(a->engine->addBlob(writeFile(source, "fine.txt", "ok"), "fine.txt"));
  // A copy that exists but cannot be read: a folder where the file should be.
  const QString unreadableId = newId();
  QDir(a->dir.path()).mkpath(QStringLiteral("folder-copy"));
  // Written straight into the store, past addBlob. The path exists but opening a folder for
  // reading fails, which is a different case from a copy that is gone.
  a->store->putBlob(BlobInfo{unreadableId, "x.bin", "application/octet-stream", 3, false,
                             QDir(a->dir.path()).filePath(QStringLiteral("folder-copy"))});
  const Note note = saveNote(*a, QStringLiteral("with attachments"));
  const QByteArray refusedPath = "/api/v1/blobs/" + refused.id.toUtf8();
  // Only this one PUT is refused; returning nullopt lets the other requests go on to the service.
  proxy_->setHook([&](const ProxiedRequest& r) -> std::optional<QByteArray> {
    if (r.method == "PUT" && r.target == refusedPath)
      return ServiceProxy::response(413, R"({"error":{"code":"TOO_LARGE","message":"blob too large"}})");
    return std::nullopt;
  });
  const auto attempts = [&] { return proxy_->requestsTo("PUT", refusedPath).size(); };

  a->sync();
  EXPECT_FALSE(a->engine->lastError().has_value());
  EXPECT_FALSE(a->store->local(note.id)->dirty) << "the note went out although a blob did not";
  EXPECT_TRUE(a->store->blob(fine.id)->uploaded);
  EXPECT_FALSE(a->store->blob(refused.id)->uploaded);
  EXPECT_FALSE(a->store->blob(unreadableId)->uploaded);
  EXPECT_EQ(attempts(), 1u);

  a->sync();
  EXPECT_EQ(attempts(), 1u) << "held back, not tried on every run";
  // The predicate is never true, so this just runs the event loop for 1100 ms. That outlasts the
  // first wait of 1000 ms but not the second of 2000 ms, which is why the same pause gives a new
  // attempt once and none the next time.
  spinUntil([&] { return false; }, timings.blobRetryUnit + std::chrono::milliseconds(100));
  a->sync();
  EXPECT_EQ(attempts(), 2u) << "tried again after the first wait";
  spinUntil([&] { return false; }, timings.blobRetryUnit + std::chrono::milliseconds(100));
  a->sync();
  EXPECT_EQ(attempts(), 2u) << "the second wait is twice as long";

  QFile log(AppLog::file());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(log.readAll());
  // Two attempts have failed by now, yet the id stands in the log once.
  EXPECT_EQ(text.count(refused.id), 1) << "reported once";
  EXPECT_EQ(text.count(unreadableId), 1);

  proxy_->setHook({});
  // Together with the 1100 ms already spent this makes 3100 ms since the second attempt, past its
  // wait of 2000 ms.
  spinUntil([&] { return false; }, timings.blobRetryUnit * 2);
  a->sync();
  EXPECT_TRUE(a->store->blob(refused.id)->uploaded);
}

} // namespace
} // namespace velmo::test
