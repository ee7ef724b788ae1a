/*
 * Turns link text into addresses limited to web, mail and phone schemes. normalizeUrl makes that
 * choice, and both typedAddressAtEnd and openableUrl pass their text through it; its own output
 * comes back unchanged, so stored links can go through it again.
 */
#include "core/document/link_url.h"

#include <QRegularExpression>

namespace velmo {

std::optional<QString> normalizeUrl(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  static const QRegularExpression kScheme(QStringLiteral("^([a-zA-Z][a-zA-Z0-9+.-]*):"));
  const QRegularExpressionMatch match = kScheme.match(trimmed);
  if (match.hasMatch()) {
    const QString scheme = match.captured(1).toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto") ||
        scheme == QLatin1String("tel")) {
      return trimmed;
    }
  } else if (trimmed.contains(QLatin1Char('@')) && !trimmed.contains(QLatin1Char('/'))) {
    return QStringLiteral("mailto:") + trimmed;
  }
  return QStringLiteral("https://") + trimmed;
}

std::optional<TypedAddress> typedAddressAtEnd(const QString& text) {
  static const QString kOpening = QStringLiteral("([{<\"'");
  static const QString kClosing = QStringLiteral(".,;:!?)]}>\"'");
  qsizetype start = text.size();
  while (start > 0 && !text.at(start - 1).isSpace())
    --start;
  qsizetype end = text.size();
  while (start < end && kOpening.contains(text.at(start)))
    ++start;
  while (end > start && kClosing.contains(text.at(end - 1)))
    --end;
  const QStringView word = QStringView(text).mid(start, end - start);
  for (const QLatin1String prefix : {QLatin1String("https://"), QLatin1String("http://"), QLatin1String("www.")}) {
    // The size test comes first because at() needs a character after the prefix.
    if (word.size() > prefix.size() && word.startsWith(prefix, Qt::CaseInsensitive) &&
        word.at(prefix.size()).isLetterOrNumber()) {
      const std::optional<QString> href = normalizeUrl(word.toString());
      if (!href) return std::nullopt;
      return TypedAddress{start, word.size(), *href};
    }
  }
  return std::nullopt;
}

std::optional<QUrl> openableUrl(const QString& href) {
  const std::optional<QString> address = normalizeUrl(href);
  if (!address) return std::nullopt;
  QUrl url(*address, QUrl::TolerantMode);
  if (!url.isValid()) return std::nullopt;
  return url;
}

} // namespace velmo
