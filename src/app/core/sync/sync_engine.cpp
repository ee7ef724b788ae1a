#include "core/sync/sync_engine.h"

#include "core/api/notes_api.h"
#include "core/crypto/crypto_failure.h"
#include "core/crypto/vault_crypto.h"
#include "core/document/document_merge.h"
#include "core/settings/app_settings.h"
#include "core/store/format_error.h"
#include "core/store/json_reader.h"
#include "core/sync/blob_transfer.h"
#include "core/sync/live_channel.h"
#include "core/sync/version_sync.h"
#include "core/system/app_log.h"
#include "core/system/launch_detached.h"

#include <QHash>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <qcoro/qcorosignal.h>
#include <string>

namespace velmo {

namespace {
const QString kSinceKey = QStringLiteral("since");

// Throws when the item JSON does not read as a record of its kind.
void requireReadable(ItemKind kind, const QString& id, const Json& json) {
  switch (kind) {
  case ItemKind::note:
    Note::fromJson(id, json);
    return;
  case ItemKind::task:
    Task::fromJson(id, json);
    return;
  case ItemKind::folder:
    Folder::fromJson(id, json);
    return;
  }
}
void recordBothChanged(const QString& id, ItemKind kind, const std::vector<std::string>& keys) {
  if (keys.empty()) return;
  QStringList names;
  for (const std::string& key : keys)
    names << QString::fromStdString(key);
  // Names of fields only: their values are the user's content.
  AppLog::error(QStringLiteral("sync"), QStringLiteral("MergedBothWays"),
                QStringLiteral("%1 %2: changed here and on the service, the service's value kept: %3")
                    .arg(kindName(kind), id, names.join(QStringLiteral(", "))),
                QString());
}

// Writes a merged item as a local change, to go out on top of the service's revision.
void saveMerged(LocalStore& store, ItemKind kind, const QString& id, const Json& json) {
  switch (kind) {
  case ItemKind::note:
    store.saveNote(Note::fromJson(id, json));
    return;
  case ItemKind::task:
    store.saveTask(Task::fromJson(id, json));
    return;
  case ItemKind::folder:
    store.saveFolder(Folder::fromJson(id, json));
    return;
  }
}

void recordUnreadable(const SyncItem& item, const QString& problem) {
  AppLog::error(QStringLiteral("sync"), QStringLiteral("UnreadableItem"),
                QStringLiteral("pulled item %1 (%2, revision %3) left out: %4")
                    .arg(item.id, item.kind, QString::number(item.rev), problem),
                QString());
}
} // namespace

SyncEngine::LazyVault::LazyVault(const VaultProvider& provider) : provider_(provider) {}
SyncEngine::LazyVault::~LazyVault() = default;

const VaultCrypto& SyncEngine::LazyVault::get() {
  if (!vault_) vault_ = std::make_unique<VaultCrypto>(provider_());
  return *vault_;
}

SyncEngine::SyncEngine(NotesApi& api, QString blobsDir, LocalStore& store, VaultProvider vault, SyncTimings timings,
                       QObject* parent)
    : QObject(parent), api_(api), store_(store), vault_(std::move(vault)),
      locale_([] { return AppSettings::instance().locale(); }), timings_(timings),
      blobs_(std::make_unique<BlobTransfer>(api, store, std::move(blobsDir), vault_, timings.blobRetryUnit)),
      versions_(std::make_unique<VersionSync>(api, store, vault_)), live_(new LiveChannel(api, timings, this)) {
  debounce_.setSingleShot(true);
  connect(&debounce_, &QTimer::timeout, this, &SyncEngine::kick);
  connect(live_, &LiveChannel::connected, this, &SyncEngine::kick);
  // A dropped channel is the first sign that the service may be gone: a run finds out, so the status shows
  // offline (or stays synced) instead of the result of the last run before the drop.
  connect(live_, &LiveChannel::dropped, this, &SyncEngine::kick);
  // A service shutting down may close the channel and still answer the run the drop started; a reconnect that
  // then fails while the status says online is the next sign. Once offline, failing reconnects start nothing.
  connect(live_, &LiveChannel::connectFailed, this, [this] {
    if (online_ && !syncing_) kick();
  });
  // A silent service would leave a run waiting for its answers as long as the requests allow; the unanswered ping
  // already tells the status. The reconnect that succeeds starts the run that finds out for sure.
  connect(live_, &LiveChannel::unanswered, this, [this] {
    if (syncing_ || !online_) return;
    lastError_ = ApiException(QStringLiteral("NETWORK"), QStringLiteral("the live channel's ping went unanswered"), 0);
    online_ = false;
    notify();
  });
  connect(live_, &LiveChannel::textMessage, this, &SyncEngine::onLiveMessage);
  connect(live_, &LiveChannel::reconnectScheduled, this, &SyncEngine::reconnectScheduled);
}

SyncEngine::~SyncEngine() {
  // The run stops touching the engine when its request returns, and never reaches its end: release its waiters
  // here, or their frames stay suspended for good.
  if (currentRun_ && !currentRun_->done) {
    currentRun_->done = true;
    emit currentRun_->ended();
  }
}

void SyncEngine::LaterDeleter::operator()(QTimer* timer) const {
  // stop() may be reached from inside the timer's own timeout (through a listener of a run it started).
  timer->stop();
  timer->deleteLater();
}

bool SyncEngine::liveConnected() const {
  return live_->isConnected();
}

QString SyncEngine::localLabel(const QString& localeName) {
  return localeName.startsWith(QLatin1String("ru")) ? QStringLiteral("Это устройство:")
                                                    : QStringLiteral("This device:");
}

QString SyncEngine::conflictTitle(const QString& title, const QString& localeName) {
  const QString word =
      localeName.startsWith(QLatin1String("ru")) ? QStringLiteral("конфликт") : QStringLiteral("conflict");
  return title + QStringLiteral(" (") + word + QStringLiteral(")");
}

void SyncEngine::notify() {
  if (!disposed_) emit changed();
}

std::chrono::milliseconds SyncEngine::heldFor() const {
  return std::chrono::milliseconds(holdUntil_.remainingTime() > 0 ? holdUntil_.remainingTime() : 0);
}

void SyncEngine::kick() {
  if (disposed_) return;
  if (const auto held = heldFor(); held.count() > 0) {
    debounce_.start(held); // one run once the wait is over, however many asked meanwhile
    return;
  }
  // Nobody waits: a failure stays with the run (and goes to the error log), the engine stays usable.
  launchDetached(QStringLiteral("SyncEngine::syncNow"), syncNow());
}

void SyncEngine::schedule() {
  if (!disposed_) debounce_.start(std::max(timings_.debounce, heldFor()));
}

QCoro::Task<> SyncEngine::syncNow() {
  if (disposed_) co_return;
  std::shared_ptr<SyncRunEnd> state = currentRun_;
  if (state) {
    again_ = true;
  } else {
    state = currentRun_ = std::make_shared<SyncRunEnd>();
    launchDetached(QStringLiteral("SyncEngine::run"), run(state));
  }
  if (!state->done) co_await qCoro(state.get(), &SyncRunEnd::ended);
  if (state->error) std::rethrow_exception(state->error);
}

void SyncEngine::start() {
  if (disposed_) return;
  if (!periodic_) {
    periodic_ = TimerPtr(new QTimer());
    connect(periodic_.get(), &QTimer::timeout, this, &SyncEngine::kick);
    periodic_->start(timings_.periodic);
  }
  live_->start();
  kick();
}

QCoro::Task<> SyncEngine::stop() {
  periodic_.reset();
  debounce_.stop();
  co_await live_->stop();
}

void SyncEngine::dispose() {
  disposed_ = true;
  launchDetached(QStringLiteral("SyncEngine::stop"), stop()); // the live channel finishes closing on its own
  disconnect(this, &SyncEngine::changed, nullptr, nullptr);
  disconnect(this, &SyncEngine::events, nullptr, nullptr);
  disconnect(this, &SyncEngine::reconnectScheduled, nullptr, nullptr);
}

QCoro::Task<> SyncEngine::run(std::shared_ptr<SyncRunEnd> state) {
  // A run outlives nothing: if the engine is destroyed while a request is out, the run stops touching it.
  const Liveness::Watch alive = liveness_.watch();
  syncing_ = true;
  notify();
  runMerges_ = {};
  runChangedData_ = false;
  try {
    do {
      again_ = false;
      co_await blobs_->uploadPending();
      if (!alive) co_return;
      co_await pushAll();
      if (!alive) co_return;
      co_await pullAll();
      if (!alive) co_return;
      // After the pull: versions taken or deleted while applying it go out in the same pass.
      co_await versions_->push();
      if (!alive) co_return;
    } while (again_);
    lastError_.reset();
    online_ = true;
    if (runChangedData_ || runMerges_.notes > 0) lastRunMerges_ = runMerges_;
    lastSyncAt_ = QDateTime::currentDateTime();
  } catch (const ApiException& e) {
    if (!alive) co_return;
    lastError_ = e;
    online_ = !e.isNetwork();
    if (e.retryAfter())
      holdUntil_.setRemainingTime(std::chrono::duration_cast<std::chrono::milliseconds>(*e.retryAfter()));
  } catch (...) {
    state->error = std::current_exception();
  }
  if (!alive) co_return;
  syncing_ = false;
  currentRun_.reset();
  state->done = true;
  notify();
  emit state->ended();
}

QCoro::Task<> SyncEngine::pushAll() {
  int fruitlessRounds = 0;
  // How far this device knows every change on the service: "since", carried on past its own accepted changes for
  // as long as their revisions follow it without a gap. Those need no pull (each would be skipped as already
  // here), so a device that pushed a large batch does not download it all again. None once a gap was met.
  std::optional<std::int64_t> unbroken = since();
  for (;;) {
    const QList<DirtyItem> dirty = store_.dirtyTexts(kPushBatch);
    if (dirty.isEmpty()) co_return;

    LazyVault vault(vault_);
    const std::vector<QByteArray> sealed = sealAll(dirty, vault);
    nlohmann::ordered_json changes = nlohmann::ordered_json::array();
    // The exact text each item went out with: the store clears the dirty mark only if it is still the same.
    QHash<QString, std::string> sent;
    sent.reserve(dirty.size());
    for (qsizetype i = 0; i < dirty.size(); ++i) {
      const DirtyItem& item = dirty[i];
      const bool deleted = item.deleted;
      nlohmann::ordered_json change = nlohmann::ordered_json::object();
      change["id"] = item.id.toStdString();
      change["kind"] = kindName(item.kind).toStdString();
      change["baseRev"] = item.baseRev;
      if (deleted) {
        change["ciphertext"] = nullptr;
      } else {
        const QByteArray& text = sealed[static_cast<std::size_t>(i)];
        change["ciphertext"] = std::string(text.constData(), static_cast<size_t>(text.size()));
      }
      change["deleted"] = deleted;
      changes.push_back(std::move(change));
      sent.insert(item.id, deleted ? std::string() : item.text);
    }

    {
      auto transaction = store_.bulkWrite();
      // A deletion needs no record: only a server copy with content is ever matched against what went out.
      for (auto it = sent.constBegin(); it != sent.constEnd(); ++it)
        if (!it->empty()) store_.recordUnansweredPush(it.key(), *it);
      transaction.commit();
    }
    const Liveness::Watch alive = liveness_.watch();
    const std::vector<PushOutcome> outcomes = co_await api_.push(std::move(changes));
    if (!alive) co_return;
    const bool acceptedAny = recordOutcomes(outcomes, sent, vault, unbroken);
    runChangedData_ = runChangedData_ || acceptedAny;
    if (outcomes.empty()) co_return;
    // After a round that took none of the changes, the next one goes out on the bases the conflicts left; when
    // that one takes nothing either, the service is refusing them for good and asking again at once never ends.
    fruitlessRounds = acceptedAny ? 0 : fruitlessRounds + 1;
    if (fruitlessRounds >= 2) {
      throw ApiException(QStringLiteral("PUSH_REFUSED"),
                         QStringLiteral("the service took none of the changes in two rounds in a row"), 0);
    }
  }
}

std::vector<QByteArray> SyncEngine::sealAll(const QList<DirtyItem>& dirty, LazyVault& vault) {
  std::vector<QByteArray> sealed(static_cast<std::size_t>(dirty.size()));
  const bool anyContent = std::any_of(dirty.begin(), dirty.end(), [](const DirtyItem& d) { return !d.deleted; });
  if (!anyContent) return sealed;
  const VaultCrypto& key = vault.get();
  // Sealed from the stored text itself, the same bytes that markPushed compares with afterwards; on several cores,
  // each item on its own. The first text that does not read is rethrown here.
  std::vector<std::exception_ptr> failures(sealed.size());
  QtConcurrent::blockingMap(sealed, [&dirty, &key, &failures, first = sealed.data()](QByteArray& out) {
    const std::size_t i = static_cast<std::size_t>(&out - first);
    const DirtyItem& item = dirty[static_cast<qsizetype>(i)];
    if (item.deleted) return;
    try {
      LocalStore::decodeStored(item.id, item.text);
      out = key.sealItemText(item.id, kindName(item.kind), QByteArrayView(item.text));
    } catch (...) {
      failures[i] = std::current_exception();
    }
  });
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
  return sealed;
}

bool SyncEngine::recordOutcomes(const std::vector<PushOutcome>& outcomes, const QHash<QString, std::string>& sent,
                                LazyVault& vault, std::optional<std::int64_t>& unbroken) {
  // Accepted changes are recorded before any conflict is resolved, and kept even when a conflict fails (a locked
  // vault or a store error ends the run): the service has taken them, and forgetting that would turn them into
  // conflicts with ourselves on the next push. One transaction for the whole batch keeps it fast.
  auto transaction = store_.bulkWrite();
  bool acceptedAny = false;
  const std::optional<std::int64_t> known = unbroken;
  for (const PushOutcome& outcome : outcomes) {
    if (!outcome.accepted()) continue;
    const auto it = sent.constFind(outcome.id);
    if (it == sent.constEnd()) {
      unbroken.reset();
      continue; // not one of ours
    }
    store_.markPushed(outcome.id, *outcome.rev, *it);
    acceptedAny = true;
    if (unbroken && *outcome.rev == *unbroken + 1)
      ++*unbroken;
    else
      unbroken.reset();
  }
  if (unbroken && unbroken != known) store_.setMeta(kSinceKey, QString::number(*unbroken));
  try {
    for (const PushOutcome& outcome : outcomes)
      if (!outcome.accepted()) resolveConflict(*outcome.current, vault);
  } catch (...) {
    transaction.commit();
    throw;
  }
  transaction.commit();
  return acceptedAny;
}

QCoro::Task<> SyncEngine::pullAll() {
  bool startedOver = false;
  std::int64_t from = since();
  // The next page, asked for while this one is opened and written: the service reads and sends it meanwhile.
  std::optional<QCoro::Task<PullResult>> next;
  for (;;) {
    const Liveness::Watch alive = liveness_.watch();
    if (!next) next.emplace(api_.pull(from));
    const PullResult page = co_await std::move(*next);
    next.reset();
    if (!alive) co_return;
    if (page.more && page.rev <= from) {
      // Asking again from the same revision would bring the same page back, and this run would never end.
      throw ApiException(QStringLiteral("BAD_RESPONSE"),
                         QStringLiteral("a pull page asks for more without moving past revision %1").arg(from), 0);
    }
    if (page.items.empty() && !page.more && page.rev < from && !startedOver) {
      // The service is behind what this device has already pulled (it lost its newest commits, or was restored
      // from a backup): whatever it now holds under those revisions would never come down, so start over.
      store_.setMeta(kSinceKey, QStringLiteral("0"));
      from = 0;
      startedOver = true;
      continue;
    }
    // Where "since" stands once the page is written (a page without items leaves it).
    const std::int64_t following = page.items.empty() ? from : std::max(from, page.rev);
    if (page.more) next.emplace(api_.pull(following));
    applyPage(page);
    if (!page.more) co_return;
    from = following;
  }
}

void SyncEngine::applyPage(const PullResult& page) {
  if (page.items.empty()) return;
  LazyVault vault(vault_);
  std::vector<std::optional<Opened>> opened = openAhead(page, vault);
  // The page and its "since" mark commit together: after a crash the page is either all there or pulled again.
  auto transaction = store_.bulkWrite();
  for (std::size_t i = 0; i < page.items.size(); ++i) {
    const SyncItem& item = page.items[i];
    if (VersionSync::handles(item)) {
      versions_->apply(item, [&vault]() -> const VaultCrypto& { return vault.get(); });
      continue;
    }
    const std::optional<LocalItem> local = store_.local(item.id);
    if (local && local->rev == item.rev) continue;
    runChangedData_ = true;
    if (local && local->dirty) {
      resolveConflict(item, vault);
      continue;
    }
    // An item that does not open or read is left out (a newer revision is tried again); one bad item must
    // not hold back the rest of the page and every page after it.
    if (local && local->json) announceNoteChange(item.id, item.kind);
    std::optional<RemoteCopy> copy;
    if (opened[i]) {
      if (opened[i]->problem) recordUnreadable(item, *opened[i]->problem);
      copy = std::move(opened[i]->copy);
    } else {
      copy = readRemote(item, vault);
    }
    if (!copy) continue;
    if (copy->prepared)
      store_.applyRemote(item.id, copy->kind, item.rev, *copy->prepared);
    else
      store_.applyRemote(item.id, copy->kind, item.rev, copy->json);
  }
  versions_->thinArrived();
  store_.setMeta(kSinceKey, QString::number(std::max(since(), page.rev)));
  transaction.commit();
  notify();
}

std::vector<std::optional<SyncEngine::Opened>> SyncEngine::openAhead(const PullResult& page, LazyVault& vault) {
  // Opening, decoding and readying a copy for its write is most of a first pull's work and needs nothing but the
  // copy and the key. Ahead of the write, only the copies the apply will surely open: sealed ones of no local row
  // or a clean one at another revision. The rest are opened in place as before.
  std::vector<std::size_t> wanted;
  for (std::size_t i = 0; i < page.items.size(); ++i) {
    const SyncItem& item = page.items[i];
    if (VersionSync::handles(item) || item.deleted || !item.ciphertext) continue;
    const std::optional<LocalItem> local = store_.local(item.id);
    if (!local || (!local->dirty && local->rev != item.rev)) wanted.push_back(i);
  }
  std::vector<std::optional<Opened>> opened(page.items.size());
  if (wanted.empty()) return opened;
  const VaultCrypto& key = vault.get(); // here: a locked vault is the run's failure
  QList<Opened> results = QtConcurrent::blockingMapped<QList<Opened>>(
      wanted, [&page, &key](std::size_t i) { return openRemote(page.items[i], &key, true); });
  for (std::size_t n = 0; n < wanted.size(); ++n)
    opened[wanted[n]] = std::move(results[static_cast<qsizetype>(n)]);
  return opened;
}

SyncEngine::Opened SyncEngine::openRemote(const SyncItem& item, const VaultCrypto* key, bool prepare) {
  try {
    RemoteCopy copy{kindFromName(item.kind), std::nullopt, std::nullopt};
    if (key) {
      const QByteArray sealed = item.ciphertext->toLatin1();
      const QByteArray text = key->openItemText(item.id, item.kind, sealed);
      copy.json = parseJson(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
      if (!copy.json->is_object()) throw std::invalid_argument("item plaintext is not a JSON object");
      // A note is read while it is readied; other kinds are read here.
      if (!prepare || copy.kind != ItemKind::note) requireReadable(copy.kind, item.id, *copy.json);
    }
    if (prepare) {
      copy.prepared = PreparedItem::of(item.id, copy.kind, copy.json);
      copy.json.reset(); // the write needs only the prepared form
    }
    return {std::move(copy), std::nullopt};
  } catch (const CryptoFailure&) {
    return {}; // not ours to read, or damaged
  } catch (const FormatError& e) {
    return {std::nullopt, QString::fromUtf8(e.what())};
  } catch (const std::exception&) {
    // The decoder's message may quote the plaintext, which must not reach the log.
    return {std::nullopt, QStringLiteral("the opened text is not a JSON object")};
  }
}

std::optional<SyncEngine::RemoteCopy> SyncEngine::readRemote(const SyncItem& item, LazyVault& vault) const {
  const bool hasPlaintext = !item.deleted && item.ciphertext;
  // Outside the guard below: a locked vault is the run's failure, not the item's.
  const VaultCrypto* key = hasPlaintext ? &vault.get() : nullptr;
  Opened opened = openRemote(item, key, false);
  if (opened.problem) recordUnreadable(item, *opened.problem);
  return std::move(opened.copy);
}

void SyncEngine::announceNoteChange(const QString& id, const QString& kind) {
  if (!disposed_ && kind == kindName(ItemKind::note)) emit noteAboutToChange(id);
}

void SyncEngine::resolveConflict(const SyncItem& server, LazyVault& vault) {
  announceNoteChange(server.id, server.kind);
  const std::optional<LocalItem> local = store_.local(server.id);
  const std::optional<RemoteCopy> copy = readRemote(server, vault);
  if (copy && copy->json) {
    // The service took a change of ours and the answer was lost, and the row was edited since: the later edit
    // grew out of the server's version, so it goes out on top of it, as if the answer had come.
    for (const std::string& sent : store_.unansweredPushes(server.id)) {
      if (sent.empty() || Json::parse(sent, nullptr, false) != *copy->json) continue;
      store_.markPushed(server.id, server.rev, sent);
      return;
    }
  }
  // A server copy equal to the local one is this device's own change whose acceptance never reached it (an answer
  // lost to a dropped connection or a crash): no conflict, and no needless copy of the user's own note.
  const bool same = local && local->json && copy && copy->json && *local->json == *copy->json;
  if (local && local->dirty && !same) {
    if (copy && local->json && copy->json && mergeWithBase(server, *local->json, *copy)) return;
    if (!copy || copy->kind != ItemKind::note || !local->json || !copy->json) {
      // The local version wins: it stays dirty and goes out next on top of the server's revision. So does it
      // against a server copy this device cannot read, which would otherwise conflict again on every run.
      store_.setRev(server.id, server.rev);
      return;
    }
    Note conflictCopy = Note::fromJson(server.id, *local->json);
    conflictCopy.id = newId();
    conflictCopy.title = conflictTitle(conflictCopy.title, locale_());
    store_.saveNote(conflictCopy);
  }
  if (copy) store_.applyRemote(server.id, copy->kind, server.rev, copy->json);
}

bool SyncEngine::mergeWithBase(const SyncItem& server, const Json& local, const RemoteCopy& copy) {
  std::optional<Json> base;
  try {
    base = store_.base(server.id);
  } catch (const FormatError&) {
    // A damaged base: resolved as without one. The decoder's message may quote the plaintext; only the id is kept.
    AppLog::error(QStringLiteral("sync"), QStringLiteral("UnreadableBase"),
                  QStringLiteral("the base of %1 does not read; resolved without it").arg(server.id), QString());
  }
  if (!base) return false;
  Json merged;
  int conflicts = 0;
  if (copy.kind == ItemKind::note) {
    std::optional<NoteMerge> note = mergeNoteItem(*base, local, *copy.json, localLabel(locale_()).toStdString());
    if (!note) return false; // a document that does not read: a copy, as without a base
    merged = std::move(note->item);
    conflicts = note->conflicts;
    recordBothChanged(server.id, copy.kind, note->bothChanged);
  } else {
    FieldMerge fields = mergeFields(*base, local, *copy.json);
    merged = std::move(fields.merged);
    std::erase(fields.bothChanged, std::string("updatedAt"));
    recordBothChanged(server.id, copy.kind, fields.bothChanged);
  }
  // The server's version becomes the base; the merge goes out next as a change on top of its revision.
  store_.applyRemote(server.id, copy.kind, server.rev, copy.json);
  if (merged != *copy.json) {
    // A merge is a new version. Keeping either side's time would let a device that wrote that time take the merge
    // for its own text (an open editor compares times before it compares content) and never show the other words.
    merged["updatedAt"] = iso(Timestamp::now());
    saveMerged(store_, copy.kind, server.id, merged);
    again_ = true; // a merge met while pulling goes out in this run, not the next one
  }
  if (copy.kind == ItemKind::note) {
    ++runMerges_.notes;
    runMerges_.conflicts += conflicts;
    if (!disposed_) emit noteMerged(server.id, conflicts);
  }
  return true;
}

std::int64_t SyncEngine::since() {
  const std::optional<QString> text = store_.meta(kSinceKey);
  if (!text) return 0;
  bool ok = false;
  const qint64 value = text->toLongLong(&ok);
  return ok ? value : 0;
}

void SyncEngine::onLiveMessage(const QString& text) {
  try {
    const auto message = nlohmann::json::parse(text.toStdString());
    if (!message.is_object()) return;
    const auto event = message.find("event");
    if (event == message.end() || !event->is_string()) return;
    const QString name = QString::fromStdString(event->get<std::string>());
    if (name == QLatin1String("sync")) {
      const auto rev = message.find("rev");
      const std::int64_t announced = rev == message.end() || rev->is_null() ? 0 : rev->get<std::int64_t>();
      if (announced > since()) kick();
    }
    if (!disposed_) emit events(name);
  } catch (const std::exception&) {
    // A message that cannot be handled is ignored; the periodic run catches up anyway.
  }
}

QCoro::Task<BlobInfo> SyncEngine::addBlob(QString sourceFile, QString displayName) {
  QCoro::Task<BlobInfo> adding = blobs_->add(std::move(sourceFile), std::move(displayName));
  BlobInfo blob = co_await std::move(adding);
  schedule();
  co_return blob;
}

QCoro::Task<QString> SyncEngine::blobFile(QString blobId) {
  co_return co_await blobs_->file(std::move(blobId));
}

} // namespace velmo
