#include "core/sync/blob_transfer.h"

#include "core/api/api_exception.h"
#include "core/api/notes_api.h"
#include "core/crypto/vault_crypto.h"
#include "core/system/app_log.h"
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

void requireBlobId(const QString& id) {
  if (!BlobTransfer::isBlobId(id)) throw std::invalid_argument("not a blob id");
}

} // namespace

BlobTransfer::BlobTransfer(NotesApi& api, LocalStore& store, QString blobsDir, VaultProvider vault,
                           std::chrono::milliseconds retryUnit)
    : api_(api), store_(store), blobsDir_(std::move(blobsDir)), vault_(std::move(vault)), retryUnit_(retryUnit) {}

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
  return kTypes.value(QFileInfo(fileName).suffix().toLower(), kOctetStream);
}

bool BlobTransfer::isBlobId(const QString& id) {
  if (id.size() != 36) return false;
  const auto hex = [](QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
  };
  for (qsizetype i = 0; i < id.size(); ++i) {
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

BlobInfo BlobTransfer::add(const QString& sourceFile, const QString& displayName) {
  if (QFileInfo(sourceFile).size() > kMaxBlobBytes)
    throw BlobTooLarge("the attachment is larger than 25 MB: " + sourceFile.toStdString());
  const QString id = newId();
  ensureDir();
  const QString copy = pathFor(id);
  if (!QFile::copy(sourceFile, copy)) fileError("cannot copy the attachment", sourceFile);
  OwnerOnly::restrictFile(copy); // a copy keeps the source's mode otherwise
  BlobInfo blob{id, displayName, mediaTypeFor(sourceFile), QFileInfo(copy).size(), false, copy};
  store_.putBlob(blob);
  return blob;
}

QByteArray BlobTransfer::readLocalCopy(const BlobInfo& blob) const {
  QFile file(*blob.localPath);
  if (file.size() > kMaxBlobBytes) throw BlobTooLarge("the attachment is larger than 25 MB");
  if (!file.open(QIODevice::ReadOnly)) fileError("cannot read an attachment", *blob.localPath);
  QByteArray plain = file.readAll();
  if (file.error() != QFileDevice::NoError) fileError("cannot read an attachment", *blob.localPath);
  return plain;
}

void BlobTransfer::holdBack(const QString& blobId, const QString& problem) {
  HeldBack& entry = heldBack_[blobId];
  if (entry.refusals == 0)
    AppLog::error(QStringLiteral("sync"), QStringLiteral("BlobRefused"),
                  QStringLiteral("attachment %1 was not uploaded: %2").arg(blobId, problem), QString());
  const int doublings = std::min(entry.refusals, kMaxRetryDoublings);
  entry.until = QDeadlineTimer(retryUnit_ * (qint64(1) << doublings));
  ++entry.refusals;
}

QCoro::Task<> BlobTransfer::uploadPending() {
  std::optional<VaultCrypto> vault;
  for (BlobInfo blob : store_.pendingBlobs()) {
    if (!blob.localPath || !QFileInfo::exists(*blob.localPath)) continue;
    if (const auto held = heldBack_.constFind(blob.id); held != heldBack_.constEnd() && !held->until.hasExpired())
      continue;
    requireBlobId(blob.id);
    if (!vault) vault.emplace(vault_());
    QByteArray sealed;
    try {
      sealed = VaultCrypto::seal(vault->keyBytes(), readLocalCopy(blob), VaultCrypto::blobAad(blob.id));
    } catch (const std::runtime_error& e) {
      holdBack(blob.id, QString::fromUtf8(e.what()));
      continue;
    }
    const Liveness::Watch alive = liveness_.watch();
    std::optional<ApiException> failure;
    try {
      co_await api_.putBlob(blob.id, std::move(sealed));
    } catch (const ApiException& e) {
      failure = e;
    }
    if (!alive) co_return;
    if (failure) {
      // Offline or cut off: nothing is wrong with the blob; the push and pull of this run report the outage.
      if (failure->isNetwork()) co_return;
      holdBack(blob.id, failure->code() + QStringLiteral(" ") + QString::number(failure->status()) +
                            QStringLiteral(": ") + failure->message());
      continue;
    }
    heldBack_.remove(blob.id);
    blob.uploaded = true;
    store_.putBlob(blob);
  }
}

QCoro::Task<QString> BlobTransfer::file(QString blobId) {
  requireBlobId(blobId);
  const std::optional<BlobInfo> row = store_.blob(blobId);
  if (row && row->localPath && QFileInfo::exists(*row->localPath)) co_return *row->localPath;

  const Liveness::Watch alive = liveness_.watch();
  const QByteArray sealed = co_await api_.getBlob(blobId);
  if (!alive) throw std::runtime_error("the attachment store was closed during the download");
  const QByteArray plain = vault_().openBlob(blobId, sealed);

  ensureDir();
  const QString path = pathFor(blobId);
  QSaveFile out(path); // written whole and flushed, or not at all
  if (!out.open(QIODevice::WriteOnly) || out.write(plain) != plain.size() || !out.commit())
    fileError("cannot write an attachment", path);
  OwnerOnly::restrictFile(path);

  store_.putBlob(BlobInfo{blobId, row ? row->name : blobId, row ? row->mime : kOctetStream, plain.size(), true, path});
  co_return path;
}

} // namespace velmo
