/*
 * Puts the progress and outcome of an import into Russian or English sentences. Counted nouns pass
 * through one helper that picks the plural form, and the row for a skipped item is joined from its
 * source, its name and the reason text.
 */
#include "features/import/import_texts.h"

#include "core/l10n/l10n.h"
#include "core/state/import_run.h"

namespace velmo::import_texts {
namespace {

// Russian needs three noun forms and English two: 3 gives "3 заметки" or "3 notes", 5 gives "5
// заметок" or "5 notes". In English 0 takes the plural too.
QString count(int n, const QString& one, const QString& few, const QString& many, const QString& enOne,
              const QString& enMany) {
  return velmo::tr(QString::number(n) + u' ' + ruPlural(n, one, few, many),
                   QString::number(n) + u' ' + (n == 1 ? enOne : enMany));
}

} // namespace

QString reason(SkipReason reason) {
  switch (reason) {
  case SkipReason::tooLarge:
    return velmo::tr(QStringLiteral("больше 25 МБ"), QStringLiteral("larger than 25 MB"));
  case SkipReason::unreadable:
    return velmo::tr(QStringLiteral("не удалось прочитать"), QStringLiteral("could not be read"));
  case SkipReason::missing:
    return velmo::tr(QStringLiteral("файл не найден"), QStringLiteral("file not found"));
  case SkipReason::damaged:
    return velmo::tr(QStringLiteral("данные повреждены"), QStringLiteral("data is damaged"));
  case SkipReason::outside:
    return velmo::tr(QStringLiteral("лежит вне выбранной папки"), QStringLiteral("outside the chosen folder"));
  case SkipReason::encrypted:
    return velmo::tr(QStringLiteral("зашифровано в Evernote"), QStringLiteral("encrypted in Evernote"));
  }
  // The switch has no default label, so a compiler can warn when a new reason lacks its text; a
  // value outside the cases ends here with an empty string.
  return {};
}

QString notesProgress(int written, int total) {
  return velmo::tr(QStringLiteral("Заметки: %1 из %2"), QStringLiteral("Notes: %1 of %2")).arg(written).arg(total);
}

QString imported(const ImportRun& run) {
  const QString notes = count(run.notesWritten(), QStringLiteral("заметка"), QStringLiteral("заметки"),
                              QStringLiteral("заметок"), QStringLiteral("note"), QStringLiteral("notes"));
  const QString files = count(run.filesWritten(), QStringLiteral("вложение"), QStringLiteral("вложения"),
                              QStringLiteral("вложений"), QStringLiteral("attachment"), QStringLiteral("attachments"));
  const QString folders = count(run.foldersWritten(), QStringLiteral("папка"), QStringLiteral("папки"),
                                QStringLiteral("папок"), QStringLiteral("folder"), QStringLiteral("folders"));
  return velmo::tr(QStringLiteral("Перенесено: %1, %2, %3."), QStringLiteral("Imported %1, %2 and %3."))
      .arg(notes, files, folders);
}

QString skipLine(const ImportSkip& skip) {
  QString line = skip.source;
  // With an item the row reads "a.md — b.png: file not found", without one "a.md: file not found".
  if (!skip.item.isEmpty()) line += QStringLiteral(" — ") + skip.item;
  return line + QStringLiteral(": ") + reason(skip.reason);
}

} // namespace velmo::import_texts
