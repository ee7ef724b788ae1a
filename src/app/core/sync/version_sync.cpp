/*
 * Exchanges notes' earlier versions with the service: one path sends local changes in batches, the
 * other stores pulled items. Both go through the version store and hand it the service's revision,
 * which is how a later pull of the same revision is recognised and skipped. Text is sealed and
 * opened under the item's id and kind, and the key is asked for only when there is text. Pulled
 * versions also note which notes they belong to, so thinning can follow once the pulled items have
 * been applied.
 */
#include "core/sync/version_sync.h"

#include "core/api/api_exception.h"
#include "core/api/notes_api.h"
#include "core/crypto/crypto_failure.h"
#include "core/crypto/vault_crypto.h"
#include "core/store/format_error.h"
#include "core/store/local_store.h"
#include "core/system/app_log.h"

#include <QHash>

namespace velmo {
namespace {

const QString kKind = QString::fromLatin1(kVersionKind);

void recordUnreadable(const SyncItem& item, const QString& problem) {
  AppLog::error(
      QStringLiteral("sync"), QStringLiteral("UnreadableVersion"),
      QStringLiteral("pulled version %1 (revision %2) left out: %3").arg(item.id, QString::number(item.rev), problem),
      QString());
}

} // namespace

VersionSync::VersionSync(NotesApi& api, LocalStore& store, std::function<VaultCrypto()> vault)
    : api_(api), store_(store), vault_(std::move(vault)) {}

bool VersionSync::handles(const SyncItem& item) {
  return item.kind == kKind;
}

QCoro::Task<> VersionSync::push() {
  VersionStore& versions = store_.versions();
  int fruitlessRounds = 0;
  for (;;) {
    const QList<DirtyVersion> dirty = versions.dirty(kBatch, kBatchBytes);
    if (dirty.isEmpty()) co_return;
    std::optional<VaultCrypto> vault;
    nlohmann::ordered_json changes = nlohmann::ordered_json::array();
    // What was sent, by id: outcomes are matched through this, so their order does not matter and
    // an id outside the batch is ignored.
    QHash<QString, bool> sentDeleted;
    for (const DirtyVersion& item : dirty) {
      nlohmann::ordered_json change = nlohmann::ordered_json::object();
      change["id"] = item.id.toStdString();
      change["kind"] = kVersionKind;
      change["baseRev"] = item.baseRev;
      if (item.deleted) {
        change["ciphertext"] = nullptr;
      } else {
        // Asked for at the first item with text and kept for the batch, so a batch of deletions
        // alone goes out without the key.
        if (!vault) vault = vault_();
        const QByteArray sealed = vault->sealItemText(item.id, kKind, QByteArrayView(item.text));
        change["ciphertext"] = std::string(sealed.constData(), static_cast<std::size_t>(sealed.size()));
      }
      change["deleted"] = item.deleted;
      changes.push_back(std::move(change));
      sentDeleted.insert(item.id, item.deleted);
    }
    std::vector<PushOutcome> outcomes;
    try {
      outcomes = co_await api_.push(std::move(changes));
    } catch (const ApiException& e) {
      // Only a 400 counts as refusing the kind; any other failure goes on to the caller and ends
      // the push.
      if (e.status() != 400) throw;
      if (!refusalRecorded_) {
        refusalRecorded_ = true;
        AppLog::error(QStringLiteral("sync"), e);
      }
      co_return;
    }
    bool acceptedAny = false;
    auto transaction = store_.transaction();
    for (const PushOutcome& outcome : outcomes) {
      if (!sentDeleted.contains(outcome.id)) continue;
      if (outcome.accepted()) {
        versions.markPushed(outcome.id, *outcome.rev);
        acceptedAny = true;
      } else if (outcome.current->deleted) {
        versions.applyRemote(outcome.id, outcome.current->rev, std::nullopt);
      } else if (sentDeleted.value(outcome.id)) {
        versions.setRev(outcome.id, outcome.current->rev); // the deletion goes out again on top of it
      } else {
        versions.markPushed(outcome.id, outcome.current->rev); // already there: an answer that was lost
      }
    }
    transaction.commit();
    // With no outcomes nothing has left the dirty list, so another round would send the same batch
    // again.
    if (outcomes.empty()) co_return;
    // Counts rounds in a row without an acceptance: none, none, one, none gives 1, 2, 0, 1. The
    // third in a row throws, which bounds the loop when deletions keep being rejected and resent.
    fruitlessRounds = acceptedAny ? 0 : fruitlessRounds + 1;
    if (fruitlessRounds >= 3) {
      throw ApiException(QStringLiteral("PUSH_REFUSED"),
                         QStringLiteral("the service took none of the versions in three rounds in a row"), 0);
    }
  }
}

void VersionSync::apply(const SyncItem& item, const VaultAccess& vault) {
  VersionStore& versions = store_.versions();
  const std::optional<LocalVersion> local = versions.local(item.id);
  if (local && local->rev == item.rev) return;
  // Checked before the item's content is looked at; otherwise a pulled text would undo a deletion
  // that has not been pushed yet.
  if (local && local->dirty && local->deleted) {
    versions.setRev(item.id, item.rev); // this device's deletion goes out on top of the service's revision
    return;
  }
  // An item without ciphertext is treated as a deletion, and neither case needs the key.
  if (item.deleted || !item.ciphertext) {
    versions.applyRemote(item.id, item.rev, std::nullopt);
    return;
  }
  const VaultCrypto& key = vault(); // outside the guard: a locked vault is the run's failure, not the item's
  std::optional<NoteVersion> version;
  try {
    version = NoteVersion::fromJson(item.id, key.openItem(item.id, kKind, *item.ciphertext));
  } catch (const CryptoFailure& e) {
    recordUnreadable(item, QString::fromUtf8(e.what()));
    return;
  } catch (const FormatError& e) {
    recordUnreadable(item, QString::fromUtf8(e.what()));
    return;
  } catch (const std::exception&) {
    // The decoder's message may quote the plaintext, which must not reach the log.
    recordUnreadable(item, QStringLiteral("the opened text is not a JSON object"));
    return;
  }
  versions.applyRemote(item.id, item.rev, version);
  // Reached only once a text was opened and stored; deletions and unreadable items do not cause
  // thinning.
  arrived_.insert(version->noteId);
}

void VersionSync::thinArrived() {
  const Timestamp now = Timestamp::now();
  // The exchange leaves the set empty before the loop starts, so each arrival is handed out once,
  // and all notes are thinned against the same moment.
  for (const QString& noteId : std::exchange(arrived_, {}))
    store_.versions().thin(noteId, now);
}

} // namespace velmo
