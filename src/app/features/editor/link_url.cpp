/*
 * Turns what a user typed into an address with a scheme, testing for a known scheme before it
 * looks for a mail address.
 */
#include "features/editor/link_url.h"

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

std::optional<QUrl> openableUrl(const QString& href) {
  const std::optional<QString> address = normalizeUrl(href);
  if (!address) return std::nullopt;
  QUrl url(*address, QUrl::TolerantMode);
  if (!url.isValid()) return std::nullopt;
  return url;
}

} // namespace velmo
