/*
 * Copies the text in one pass, so the ampersand of an escape just written is not escaped again:
 * 1<2 gives 1&lt;2.
 */
#include "platform/notifications/freedesktop_body.h"

namespace velmo {

QString freedesktopBody(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    switch (c.unicode()) {
    case '&':
      out += QStringLiteral("&amp;");
      break;
    case '<':
      out += QStringLiteral("&lt;");
      break;
    case '>':
      out += QStringLiteral("&gt;");
      break;
    default:
      out += c;
    }
  }
  return out;
}

} // namespace velmo
