/*
 * Turns the sync engine's state into the footer's sentence and dot colour. The cases are tested in
 * order of precedence and the first match returns: running, offline, other error, never synced,
 * synced. The overload taking the engine only reads its values and passes them on.
 */
#include "features/vault/sync_status_line.h"

#include "core/l10n/l10n.h"
#include "core/sync/sync_engine.h"
#include "core/theme/velmo_colors.h"
#include "core/ui/v_format.h"

namespace velmo {

using colors::argb;

SyncStatusLine SyncStatusLine::of(bool syncing, const std::optional<ApiException>& lastError,
                                  const std::optional<QDateTime>& lastSyncAt, int mergedNotes) {
  if (syncing) {
    // While a retry runs the text says so, but the dot stays red until the last error is gone.
    return {velmo::tr(QStringLiteral("Синхронизация…"), QStringLiteral("Syncing…")),
            argb(lastError ? colors::kDanger : colors::kTextMuted)};
  }
  if (lastError && lastError->code() == QLatin1String("NETWORK")) {
    return {velmo::tr(QStringLiteral("Нет сети · работаем офлайн"), QStringLiteral("Offline · working locally")),
            argb(colors::kDanger)};
  }
  if (lastError) {
    return {velmo::tr(QStringLiteral("Ошибка синхронизации"), QStringLiteral("Sync error")), argb(colors::kDanger)};
  }
  if (!lastSyncAt) {
    return {velmo::tr(QStringLiteral("Ожидание синхронизации"), QStringLiteral("Waiting to sync")),
            argb(colors::kTextMuted)};
  }
  QString text =
      velmo::tr(QStringLiteral("Синхронизировано · "), QStringLiteral("Synced · ")) + VFormat::time(*lastSyncAt);
  if (mergedNotes > 0) {
    // With 1 merged note the English text ends in "1 note", with 3 in "3 notes". The last two
    // Russian forms are the same word, as the case after "в" requires.
    text += velmo::tr(QStringLiteral(" · правки объединены в %1 ")
                          .arg(mergedNotes)
                          .append(ruPlural(mergedNotes, QStringLiteral("заметке"), QStringLiteral("заметках"),
                                           QStringLiteral("заметках"))),
                      mergedNotes == 1 ? QStringLiteral(" · edits merged into 1 note")
                                       : QStringLiteral(" · edits merged into %1 notes").arg(mergedNotes));
  }
  return {text, argb(colors::kSuccess)};
}

SyncStatusLine SyncStatusLine::of(const SyncEngine& sync) {
  return of(sync.syncing(), sync.lastError(), sync.lastSyncAt(), sync.lastRunMerges().notes);
}

} // namespace velmo
