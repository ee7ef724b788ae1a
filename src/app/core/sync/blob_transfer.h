#pragma once

#include "core/store/local_store.h"
#include "core/system/liveness.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QString>
#include <QThreadPool>
#include <chrono>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <stdexcept>

namespace velmo {

class NotesApi;
class VaultCrypto;

// An attachment over the size limit.
class BlobTooLarge : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Attachment blobs: a plaintext copy named by the blob id in the blobs directory, a row in the local store,
// and on the service a copy sealed under the vault key with the blob's label.
class BlobTransfer {
public:
  using VaultProvider = std::function<VaultCrypto()>;

  // The largest attachment: 25 MB of plaintext (the service takes the sealed copy, 40 bytes more).
  static constexpr qint64 kMaxBlobBytes = 25 * 1024 * 1024;

  // `retryUnit`: the first wait before a refused blob is tried again; each further refusal doubles it.
  BlobTransfer(NotesApi& api, LocalStore& store, QString blobsDir, VaultProvider vault,
               std::chrono::milliseconds retryUnit);
  ~BlobTransfer();
  BlobTransfer(const BlobTransfer&) = delete;
  BlobTransfer& operator=(const BlobTransfer&) = delete;

  // Media type by the lower-cased extension of `fileName`; "application/octet-stream" when unknown.
  static QString mediaTypeFor(const QString& fileName);
  // Whether `id` has the form of a blob id (36 characters, hexadecimal groups 8-4-4-4-12); only such ids ever
  // become file names or service paths.
  static bool isBlobId(const QString& id);

  // Copies the file in as a new pending blob and returns its row. A file over kMaxBlobBytes is refused with
  // BlobTooLarge before anything is copied.
  QCoro::Task<BlobInfo> add(QString sourceFile, QString displayName);
  // Seals and uploads every pending blob whose local copy exists, one after another, marking each uploaded.
  // Never throws for one blob's sake: a network failure leaves the rest for the next run; a blob the service
  // refuses or whose copy cannot be read is recorded in the error log once and held back, each further attempt
  // waiting twice as long as the one before. A locked vault or a failing store still ends the upload.
  QCoro::Task<> uploadPending();
  // The local plaintext copy, downloaded and opened when it is missing. Nothing is written when the download
  // or the opening fails.
  QCoro::Task<QString> file(QString blobId);

private:
  struct HeldBack {
    int refusals = 0;
    QDeadlineTimer until;
  };

  QString pathFor(const QString& blobId) const;
  void holdBack(const QString& blobId, const QString& problem);
  void ensureDir() const;

  NotesApi& api_;
  LocalStore& store_;
  QString blobsDir_;
  VaultProvider vault_;
  std::chrono::milliseconds retryUnit_;
  QHash<QString, HeldBack> heldBack_; // by blob id; in memory, so a restart tries every blob again
  // Copying, sealing and opening a 25 MB attachment take longer than a frame, so they run here, one at a time
  // and never on the shared pool (the raster painter waits for its own work there).
  QThreadPool fileWork_;
  Liveness liveness_; // last member: transfers see this object gone before any member is destroyed
};

} // namespace velmo
