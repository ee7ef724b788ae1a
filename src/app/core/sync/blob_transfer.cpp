/*
 * Moves attachments between the user's files, a local folder of plaintext copies and the server,
 * which receives them sealed. A file is first copied in and recorded as not uploaded; a later
 * upload run seals and sends it, and a request for a blob without a local copy downloads and opens
 * it. File and cipher work runs on a one-thread pool, while the store is updated by the coroutines
 * themselves. After each wait they check a liveness watch before touching members, since the
 * object may have been closed meanwhile.
 */
#include "core/sync/blob_transfer.h"

#include "core/api/api_exception.h"
#include "core/api/notes_api.h"
#include "core/crypto/vault_crypto.h"
#include "core/system/app_log.h"
#include "core/system/off_thread.h"
#include "core/system/owner_only.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <algorithm>
#include <optional>
#include <stdexcept>

namespace velmo {

namespace {

const QString kOctetStream = QStringLiteral("application/octet-stream");
// Waits for a refused blob stop growing after this many doublings of the retry unit.
constexpr int kMaxRetryDoublings = 10;

[[noreturn]] void fileError(const char* what, const QString& detail) {
  throw std::runtime_error(std::string(what) + ": " + detail.toStdString());
}

// The id becomes a file name in the blobs folder, so it must have the strict form that isBlobId()
// checks, which leaves no room for path separators.
void requireBlobId(const QString& id) {
  if (!BlobTransfer::isBlobId(id)) throw std::invalid_argument("not a blob id");
}

// Copies `source` to `copy`, readable by its owner only; the size of the copy.
qint64 copyIn(const QString& source, const QString& copy) {
  // QFile::copy refuses to overwrite an existing file, so a copy under an id already present fails
  // here.
  if (!QFile::copy(source, copy)) fileError("cannot copy the attachment", source);
  OwnerOnly::restrictFile(copy); // a copy keeps the source's mode otherwise
  return QFileInfo(copy).size();
}

QByteArray readLocalCopy(const QString& path) {
  QFile file(path);
  // Checked before reading, so that an oversized file is never loaded into memory; exactly
  // kMaxBlobBytes still passes.
  if (file.size() > BlobTransfer::kMaxBlobBytes) throw BlobTooLarge("the attachment is larger than 25 MB");
  if (!file.open(QIODevice::ReadOnly)) fileError("cannot read an attachment", path);
  QByteArray plain = file.readAll();
  // readAll() returns what it got before an error, so without this check a truncated attachment
  // would be sealed and uploaded.
  if (file.error() != QFileDevice::NoError) fileError("cannot read an attachment", path);
  return plain;
}

// Opens the downloaded envelope and writes the plaintext whole and flushed, or not at all; its size.
qint64 writeOpened(const VaultCrypto& vault, const QString& blobId, const QByteArray& sealed, const QString& path) {
  // Opening comes first: if it throws, nothing has been written. QSaveFile then puts the file in
  // place only on commit(), which matters because file() takes an existing file as a complete one.
  const QByteArray plain = vault.openBlob(blobId, sealed);
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly) || out.write(plain) != plain.size() || !out.commit())
    fileError("cannot write an attachment", path);
  OwnerOnly::restrictFile(path);
  return plain.size();
}

} // namespace

BlobTransfer::BlobTransfer(NotesApi& api, LocalStore& store, QString blobsDir, VaultProvider vault,
                           std::chrono::milliseconds retryUnit)
    : api_(api), store_(store), blobsDir_(std::move(blobsDir)), vault_(std::move(vault)), retryUnit_(retryUnit) {
  // With one thread the jobs run one after another, so two attachments are not read or sealed at
  // the same time.
  fileWork_.setMaxThreadCount(1);
}

BlobTransfer::~BlobTransfer() = default;

QString BlobTransfer::mediaTypeFor(const QString& fileName) {
  static const QHash<QString, QString> kTypes = {
      {QStringLiteral("png"), QStringLiteral("image/png")},
      {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
      {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
      {QStringLiteral("gif"), QStringLiteral("image/gif")},
      {QStringLiteral("webp"), QStringLiteral("image/webp")},
      {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
      {QStringLiteral("txt"), QStringLiteral("text/plain")},
      {QStringLiteral("md"), QStringLiteral("text/markdown")},
  };
  // Only the last suffix counts, in either case: "Photo.JPG" gives image/jpeg, while "a.tar.gz"
  // and a name without a suffix give the octet stream type.
  return kTypes.value(QFileInfo(fileName).suffix().toLower(), kOctetStream);
}

bool BlobTransfer::isBlobId(const QString& id) {
  if (id.size() != 36) return false;
  const auto hex = [](QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
  };
  for (qsizetype i = 0; i < id.size(); ++i) {
    // The dashes split the 36 characters into groups of 8-4-4-4-12.
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? id[i] != u'-' : !hex(id[i])) return false;
  }
  return true;
}

QString BlobTransfer::pathFor(const QString& blobId) const {
  return QDir(blobsDir_).filePath(blobId);
}

void BlobTransfer::ensureDir() const {
  if (!QDir().mkpath(blobsDir_)) fileError("cannot create the blobs directory", blobsDir_);
  OwnerOnly::restrictFolder(blobsDir_); // attachments are kept in plaintext
}

QCoro::Task<BlobInfo> BlobTransfer::add(QString sourceFile, QString displayName) {
  // A missing source has size 0 and passes this check; the copy then fails and reports it.
  if (QFileInfo(sourceFile).size() > kMaxBlobBytes)
    throw BlobTooLarge("the attachment is larger than 25 MB: " + sourceFile.toStdString());
  const QString id = newId();
  ensureDir();
  const QString copy = pathFor(id);
  const Liveness::Watch alive = liveness_.watch();
  // The job holds its own copies of both paths and does not use this object, which may be closed
  // while it runs.
  QCoro::Task<qint64> copying = runOffThread(fileWork_, [sourceFile, copy] { return copyIn(sourceFile, copy); });
  const qint64 size = co_await std::move(copying);
  if (!alive) throw std::runtime_error("the attachment store was closed while a file was copied in");
  // The type comes from the source file's name, not from the display name. The row is stored only
  // after the copy is complete, so a failed copy leaves no row behind.
  BlobInfo blob{id, std::move(displayName), mediaTypeFor(sourceFile), size, false, copy};
  store_.putBlob(blob);
  co_return blob;
}

void BlobTransfer::holdBack(const QString& blobId, const QString& problem) {
  HeldBack& entry = heldBack_[blobId];
  // Only the first refusal in a row is logged; the repeats just lengthen the wait.
  if (entry.refusals == 0)
    AppLog::error(QStringLiteral("sync"), QStringLiteral("BlobRefused"),
                  QStringLiteral("attachment %1 was not uploaded: %2").arg(blobId, problem), QString());
  // The wait is 1 unit after the first refusal, then 2, 4 and so on, up to 1024 units from the
  // eleventh on.
  const int doublings = std::min(entry.refusals, kMaxRetryDoublings);
  entry.until = QDeadlineTimer(retryUnit_ * (qint64(1) << doublings));
  ++entry.refusals;
}

QCoro::Task<> BlobTransfer::uploadPending() {
  std::optional<VaultCrypto> vault;
  for (BlobInfo blob : store_.pendingBlobs()) {
    // A blob whose local file is gone is passed over and its row stays as it is.
    if (!blob.localPath || !QFileInfo::exists(*blob.localPath)) continue;
    if (const auto held = heldBack_.constFind(blob.id); held != heldBack_.constEnd() && !held->until.hasExpired())
      continue;
    requireBlobId(blob.id);
    // The vault is asked for only when a blob is really due, and then serves the rest of the run.
    if (!vault) vault.emplace(vault_());
    const Liveness::Watch alive = liveness_.watch();
    QByteArray sealed;
    try {
      // The job gets the key and the blob's associated data by value. That data is derived from
      // the id, and openBlob() is given the same id when the blob comes back.
      QCoro::Task<QByteArray> sealing = runOffThread(
          fileWork_, [key = vault->keyBytes(), path = *blob.localPath, aad = VaultCrypto::blobAad(blob.id)] {
            return VaultCrypto::seal(key, readLocalCopy(path), aad);
          });
      sealed = co_await std::move(sealing);
    } catch (const std::runtime_error& e) {
      if (!alive) co_return;
      // A local failure, such as an unreadable file, is held back like a server refusal, so that
      // it does not stop the blobs after it.
      holdBack(blob.id, QString::fromUtf8(e.what()));
      continue;
    }
    if (!alive) co_return;
    std::optional<ApiException> failure;
    try {
      co_await api_.putBlob(blob.id, std::move(sealed));
    } catch (const ApiException& e) {
      failure = e;
    }
    // If the object closed during the upload, the row is not marked even when the server accepted
    // the blob; it stays pending and is sent again under the same id.
    if (!alive) co_return;
    if (failure) {
      // Offline or cut off: nothing is wrong with the blob; the push and pull of this run report the outage.
      if (failure->isNetwork()) co_return;
      holdBack(blob.id, failure->code() + QStringLiteral(" ") + QString::number(failure->status()) +
                            QStringLiteral(": ") + failure->message());
      continue;
    }
    // Forgetting the entry restarts the count, so a later refusal is logged again and waits one
    // unit.
    heldBack_.remove(blob.id);
    blob.uploaded = true;
    store_.putBlob(blob);
  }
}

QCoro::Task<QString> BlobTransfer::file(QString blobId) {
  requireBlobId(blobId);
  const std::optional<BlobInfo> row = store_.blob(blobId);
  // An existing local copy is returned without asking the server.
  if (row && row->localPath && QFileInfo::exists(*row->localPath)) co_return *row->localPath;

  const Liveness::Watch alive = liveness_.watch();
  QByteArray sealed = co_await api_.getBlob(blobId);
  if (!alive) throw std::runtime_error("the attachment store was closed during the download");

  ensureDir();
  const QString path = pathFor(blobId);
  // The vault is fetched here, before the job starts, and the job keeps its own copy.
  QCoro::Task<qint64> opening = runOffThread(fileWork_, [vault = vault_(), blobId, sealed = std::move(sealed), path] {
    return writeOpened(vault, blobId, sealed, path);
  });
  const qint64 size = co_await std::move(opening);
  if (!alive) throw std::runtime_error("the attachment store was closed while an attachment was opened");

  // Without a stored row the id stands in for the name and the type is the generic one. The blob
  // came from the server, so it is marked as uploaded.
  store_.putBlob(BlobInfo{blobId, row ? row->name : blobId, row ? row->mime : kOctetStream, size, true, path});
  co_return path;
}

} // namespace velmo
