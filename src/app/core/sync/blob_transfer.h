#pragma once

#include "core/store/local_store.h"

#include <QString>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace velmo {

class NotesApi;
class VaultCrypto;

// Attachment blobs: a plaintext copy named by the blob id in the blobs directory, a row in the local store,
// and on the service a copy sealed under the vault key with the blob's label.
class BlobTransfer {
public:
  using VaultProvider = std::function<VaultCrypto()>;

  BlobTransfer(NotesApi& api, LocalStore& store, QString blobsDir, VaultProvider vault);
  ~BlobTransfer();
  BlobTransfer(const BlobTransfer&) = delete;
  BlobTransfer& operator=(const BlobTransfer&) = delete;

  // Media type by the lower-cased extension of `fileName`; "application/octet-stream" when unknown.
  static QString mediaTypeFor(const QString& fileName);
  // Whether `id` has the form of a blob id (36 characters, hexadecimal groups 8-4-4-4-12); only such ids ever
  // become file names or service paths.
  static bool isBlobId(const QString& id);

  // Copies the file in as a new pending blob and returns its row.
  BlobInfo add(const QString& sourceFile, const QString& displayName);
  // Seals and uploads every pending blob whose local copy exists, one after another, marking each uploaded.
  // The first failure ends the whole upload; the rest stay pending.
  QCoro::Task<> uploadPending();
  // The local plaintext copy, downloaded and opened when it is missing. Nothing is written when the download
  // or the opening fails.
  QCoro::Task<QString> file(QString blobId);

private:
  QString pathFor(const QString& blobId) const;
  void ensureDir() const;

  NotesApi& api_;
  LocalStore& store_;
  QString blobsDir_;
  VaultProvider vault_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true); // false once destroyed; transfers check it
};

} // namespace velmo
