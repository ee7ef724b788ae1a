/*
 * Turns free text into file names and keeps them distinct within a set. safeName cleans the text,
 * or the fallback when nothing is left, and then handles reserved names and length. unique numbers
 * a name until its lower-case form is new to the caller's set, because some file systems treat
 * "A.md" and "a.md" as the same file.
 */
#include "features/export/export_names.h"

#include <QRegularExpression>

namespace velmo {
namespace {

constexpr qsizetype kMaxNameLength = 80;

QString cleaned(const QString& text) {
  QString name = replaceForbidden(text).trimmed();
  qsizetype end = name.size();
  while (end > 0 && (name[end - 1] == u'.' || name[end - 1] == u' '))
    --end;
  name.truncate(end);
  return name;
}

QString finished(QString name) {
  // Windows takes these for devices whatever extension follows ("nul.txt" is NUL too).
  static const QRegularExpression kReserved(QStringLiteral("^(con|prn|aux|nul|com\\d|lpt\\d)(\\..*)?$"),
                                            QRegularExpression::CaseInsensitiveOption);
  if (kReserved.match(name).hasMatch()) name.prepend(u'_');
  if (name.size() > kMaxNameLength) {
    // The "_" prefix is already on, so it counts towards the 80 characters. The cut can leave a
    // space at the end, hence the second trimming.
    name.truncate(kMaxNameLength);
    // Never leave half of a surrogate pair behind.
    if (name.back().isHighSurrogate()) name.chop(1);
    while (!name.isEmpty() && name.back().isSpace())
      name.chop(1);
  }
  return name;
}

} // namespace

QString replaceForbidden(const QString& text) {
  return plainFileName(text);
}

QString safeName(const QString& text, const QString& fallback) {
  QString name = cleaned(text);
  if (name.isEmpty()) name = cleaned(fallback);
  if (name.isEmpty()) name = QStringLiteral("_");
  return finished(name);
}

QString uniqueFileName(QSet<QString>& used, const QString& name) {
  const QString extension = fileExtension(name);
  if (extension.isEmpty()) return unique(used, name, {});
  // For "photo.png" the stem is 9 - 3 - 1 = 5 long, giving "photo" and ".png" with the dot kept.
  const qsizetype stem = name.size() - extension.size() - 1;
  return unique(used, name.left(stem), name.mid(stem));
}

QString unique(QSet<QString>& used, const QString& base, const QString& extension) {
  QString candidate = base + extension;
  for (int n = 2; used.contains(candidate.toLower()); ++n) {
    candidate = base + QStringLiteral(" (") + QString::number(n) + QStringLiteral(")") + extension;
  }
  used.insert(candidate.toLower());
  return candidate;
}

} // namespace velmo
