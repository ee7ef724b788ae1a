#include "core/sync/blob_transfer.h"

#include "core/api/notes_api.h"
#include "core/crypto/vault_crypto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <optional>
#include <stdexcept>

namespace velmo {

namespace {

const QString kOctetStream = QStringLiteral("application/octet-stream");

[[noreturn]] void fileError(const char* what, const QString& detail) {
  throw std::runtime_error(std::string(what) + ": " + detail.toStdString());
}

void requireBlobId(const QString& id) {
  if (!BlobTransfer::isBlobId(id)) throw std::invalid_argument("not a blob id");
}

} // namespace

BlobTransfer::BlobTransfer(NotesApi& api, LocalStore& store, QString blobsDir, VaultProvider vault)
    : api_(api), store_(store), blobsDir_(std::move(blobsDir)), vault_(std::move(vault)) {}

BlobTransfer::~BlobTransfer() {
  *alive_ = false;
}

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
}

BlobInfo BlobTransfer::add(const QString& sourceFile, const QString& displayName) {
  const QString id = newId();
  ensureDir();
  const QString copy = pathFor(id);
  if (!QFile::copy(sourceFile, copy)) fileError("cannot copy the attachment", sourceFile);
  BlobInfo blob{id, displayName, mediaTypeFor(sourceFile), QFileInfo(copy).size(), false, copy};
  store_.putBlob(blob);
  return blob;
}

QCoro::Task<> BlobTransfer::uploadPending() {
  std::optional<VaultCrypto> vault;
  for (BlobInfo blob : store_.pendingBlobs()) {
    if (!blob.localPath || !QFileInfo::exists(*blob.localPath)) continue;
    requireBlobId(blob.id);
    QFile file(*blob.localPath);
    if (!file.open(QIODevice::ReadOnly)) fileError("cannot read an attachment", *blob.localPath);
    const QByteArray plain = file.readAll();
    file.close();
    if (!vault) vault.emplace(vault_());
    QByteArray sealed = VaultCrypto::seal(vault->keyBytes(), plain, VaultCrypto::blobAad(blob.id));
    const std::shared_ptr<const bool> alive = alive_;
    co_await api_.putBlob(blob.id, std::move(sealed));
    if (!*alive) co_return;
    blob.uploaded = true;
    store_.putBlob(blob);
  }
}

QCoro::Task<QString> BlobTransfer::file(QString blobId) {
  requireBlobId(blobId);
  const std::optional<BlobInfo> row = store_.blob(blobId);
  if (row && row->localPath && QFileInfo::exists(*row->localPath)) co_return *row->localPath;

  const std::shared_ptr<const bool> alive = alive_;
  const QByteArray sealed = co_await api_.getBlob(blobId);
  if (!*alive) throw std::runtime_error("the attachment store was closed during the download");
  const QByteArray plain = vault_().openBlob(blobId, sealed);

  ensureDir();
  const QString path = pathFor(blobId);
  QSaveFile out(path); // written whole and flushed, or not at all
  if (!out.open(QIODevice::WriteOnly) || out.write(plain) != plain.size() || !out.commit())
    fileError("cannot write an attachment", path);

  store_.putBlob(BlobInfo{blobId, row ? row->name : blobId, row ? row->mime : kOctetStream, plain.size(), true, path});
  co_return path;
}

} // namespace velmo
