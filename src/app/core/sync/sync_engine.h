#pragma once

#include "core/api/api_exception.h"
#include "core/store/local_store.h"
#include "core/sync/sync_timings.h"
#include "core/system/liveness.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

namespace velmo {

class BlobTransfer;
class VersionSync;
class LiveChannel;
class NotesApi;
class VaultCrypto;
struct PullResult;
struct PushOutcome;
struct SyncItem;

// The end of one sync run, for the callers of syncNow that wait for it. Shared by the run and its waiters rather
// than owned by the engine, so that waiters are released even when the engine is destroyed while the run is out.
class SyncRunEnd : public QObject {
  Q_OBJECT

public:
  bool done = false;
  std::exception_ptr error;

signals:
  void ended();
};

// Keeps the local store and the notes service in agreement: uploads pending attachment blobs, pushes dirty
// items sealed with the vault key, pulls and applies the service's changes, resolves conflicts, and listens on
// the live channel for changes made elsewhere. Observable: changed() after every status change and after each
// pulled page that changed local data; events() carries the names of live-channel events.
//
// Everything runs on the thread that owns the engine; at most one run exists at a time. The engine must
// outlive its runs (the session keeps it for the life of the process).
class SyncEngine : public QObject {
  Q_OBJECT

public:
  // Returns the unlocked vault key; throws when the vault is locked. Asked only when there is something to
  // seal or open.
  using VaultProvider = std::function<VaultCrypto()>;
  // The language of the interface ("ru", "en"; tests also pass locale names such as "en_US"); it picks the word of
  // a conflict copy's title. By default the application's language setting, so the copy reads like the rest of the UI.
  using LocaleProvider = std::function<QString()>;

  static constexpr int kPushBatch = 200;

  SyncEngine(NotesApi& api, QString blobsDir, LocalStore& store, VaultProvider vault, SyncTimings timings = {},
             QObject* parent = nullptr);
  ~SyncEngine() override;

  // Observable status.
  bool syncing() const { return syncing_; }
  const std::optional<QDateTime>& lastSyncAt() const { return lastSyncAt_; }
  const std::optional<ApiException>& lastError() const { return lastError_; }
  bool online() const { return online_; }
  bool liveConnected() const;
  bool periodicActive() const { return periodic_ != nullptr; }
  // The merges of the last completed run that changed anything (a change pushed, pulled or merged): notes in which a
  // change from elsewhere met a local one, and how many places in them were changed two ways (kept both, the
  // server's text first). A run that changes nothing, such as the one the echo of a pushed merge starts, keeps them.
  struct Merges {
    int notes = 0;
    int conflicts = 0;
  };
  const Merges& lastRunMerges() const { return lastRunMerges_; }

  // Restarts the debounce timer; its expiry runs syncNow, so changes close together give one run. While the service
  // has asked to be left alone (429 or 503 with Retry-After), runs started by timers, events and the live channel wait
  // until that time; syncNow itself, asked for by the user, does not.
  void schedule();
  // Starts a run, or, while one runs, asks it for one more pass and waits for it. Every caller sees the same
  // end; an ApiException is recorded in lastError rather than thrown, any other failure is thrown to the callers.
  QCoro::Task<> syncNow();
  // Periodic runs, the live channel, and a run now.
  void start();
  // No more periodic runs or reconnects; the live channel is closed (the task ends when it has closed).
  // A run in progress is not interrupted.
  QCoro::Task<> stop();
  // stop, and from then on no notification and no run.
  void dispose();

  // Copies `sourceFile` into the blobs directory as a new pending blob named `displayName`, and schedules a run.
  QCoro::Task<BlobInfo> addBlob(QString sourceFile, QString displayName);
  // A local file with the blob's plaintext, fetched and opened on first use.
  QCoro::Task<QString> blobFile(QString blobId);

  // For tests: the conflict word follows this instead of the language setting.
  void setLocaleProvider(LocaleProvider locale) { locale_ = std::move(locale); }
  // The title of the local copy kept when a note conflicts.
  static QString conflictTitle(const QString& title, const QString& localeName);
  // The label that starts a quote holding this device's text where both sides changed the same words.
  static QString localLabel(const QString& localeName);

signals:
  void changed();
  void events(const QString& name);
  // A reconnect of the live channel waits `seconds` back-off units (tests observe the sequence).
  void reconnectScheduled(int seconds);
  // A local change of the note met a change from elsewhere and both were merged into it; `conflicts` places were
  // changed two ways and hold both versions.
  void noteMerged(const QString& id, int conflicts);
  // A change from elsewhere is about to replace or merge into the stored note: the last moment to keep what it says.
  void noteAboutToChange(const QString& id);

private:
  // Lazily fetched vault key: asked once per batch or page, only when something needs it.
  class LazyVault {
  public:
    explicit LazyVault(const VaultProvider& provider);
    ~LazyVault();
    const VaultCrypto& get();

  private:
    const VaultProvider& provider_;
    std::unique_ptr<VaultCrypto> vault_;
  };

  QCoro::Task<> run(std::shared_ptr<SyncRunEnd> state);
  QCoro::Task<> pushAll();
  // The Base64 envelope of each item with content, by position (empty for a deletion). Each stored text is read
  // as it is sealed: one that does not read fails the push as reading it in the store would.
  std::vector<QByteArray> sealAll(const QList<DirtyItem>& dirty, LazyVault& vault);
  // Whether the service accepted any change that was sent. `unbroken` (see pushAll) moves past the accepted
  // revisions that follow it directly, or becomes none at a gap; "since" moves with it.
  bool recordOutcomes(const std::vector<PushOutcome>& outcomes, const QHash<QString, std::string>& sent,
                      LazyVault& vault, std::optional<std::int64_t>& unbroken);
  QCoro::Task<> pullAll();
  void applyPage(const PullResult& page);
  void resolveConflict(const SyncItem& server, LazyVault& vault);
  // A server copy as this device reads it: its kind and plaintext (none for a deletion).
  struct RemoteCopy {
    ItemKind kind;
    std::optional<Json> json;
    std::optional<PreparedItem> prepared; // worked out ahead for the page's write, when it was
  };
  // A copy opened, or why it was not: a problem to record, or none when it is not ours to read (or damaged).
  struct Opened {
    std::optional<RemoteCopy> copy;
    std::optional<QString> problem;
  };
  // Opens and reads the copy with `key` (null: the copy has no plaintext); `prepare` also readies it for writing.
  // Touches nothing but its arguments, so pages are opened on several threads at once.
  static Opened openRemote(const SyncItem& item, const VaultCrypto* key, bool prepare);
  // None when the copy cannot be opened or does not read as its kind (recorded in the error log).
  std::optional<RemoteCopy> readRemote(const SyncItem& item, LazyVault& vault) const;
  // The page's copies that the apply will open, opened ahead on the thread pool; by position in the page.
  std::vector<std::optional<Opened>> openAhead(const PullResult& page, LazyVault& vault);
  // Three-way merge of the local version with the server's over the base both last agreed on; false when there is
  // no base or a note's document does not read (the caller then keeps the old rule).
  bool mergeWithBase(const SyncItem& server, const Json& local, const RemoteCopy& copy);
  std::int64_t since();
  void onLiveMessage(const QString& text);
  void kick();
  void notify();
  void announceNoteChange(const QString& id, const QString& kind);
  // The wait the service asked for that is still ahead, or zero.
  std::chrono::milliseconds heldFor() const;

  NotesApi& api_;
  LocalStore& store_;
  VaultProvider vault_;
  LocaleProvider locale_;
  const SyncTimings timings_;
  std::unique_ptr<BlobTransfer> blobs_;
  std::unique_ptr<VersionSync> versions_;
  LiveChannel* live_; // child

  bool syncing_ = false;
  std::optional<QDateTime> lastSyncAt_;
  std::optional<ApiException> lastError_;
  bool online_ = false;
  Merges runMerges_;
  bool runChangedData_ = false;
  Merges lastRunMerges_;

  bool again_ = false;
  bool disposed_ = false;
  QDeadlineTimer holdUntil_{0}; // expired: the service has not asked to wait
  std::shared_ptr<SyncRunEnd> currentRun_;
  QTimer debounce_;
  struct LaterDeleter {
    void operator()(QTimer* timer) const;
  };
  using TimerPtr = std::unique_ptr<QTimer, LaterDeleter>;
  TimerPtr periodic_;
  Liveness liveness_; // last member: runs see the engine gone before any member is destroyed
};

} // namespace velmo
