#pragma once

#include <QSet>
#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

namespace velmo {

class LocalStore;
class NotesApi;
class VaultCrypto;
struct SyncItem;

// The sync of notes' earlier versions, items of their own kind: pushes the versions taken or thinned here and
// applies those pulled. Versions never change once taken, so a rejected push only means the service has the
// version already (or has deleted it); nothing is merged.
class VersionSync {
public:
  using VaultAccess = std::function<const VaultCrypto&()>;

  // A push carries at most this many versions and about this much text, well inside what the service takes.
  static constexpr int kBatch = 200;
  static constexpr std::size_t kBatchBytes = 1536 * 1024;

  VersionSync(NotesApi& api, LocalStore& store, std::function<VaultCrypto()> vault);

  static bool handles(const SyncItem& item);
  // Pushes every dirty version. A service that refuses the kind (an older one) leaves them dirty and is recorded
  // once; it does not fail the run.
  QCoro::Task<> push();
  // Applies one pulled version. One that does not open or read is left out and recorded; a version of a note
  // deleted here for good is deleted as well.
  void apply(const SyncItem& item, const VaultAccess& vault);
  // Thins the notes whose versions arrived since the last call.
  void thinArrived();

private:
  NotesApi& api_;
  LocalStore& store_;
  std::function<VaultCrypto()> vault_;
  QSet<QString> arrived_;
  bool refusalRecorded_ = false;
};

} // namespace velmo
