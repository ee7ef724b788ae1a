/*
 * Writes and reads form-encoded field lists, coding each name and value separately so that
 * separators inside them survive a round trip.
 */
#include "core/auth/form_query.h"

#include <QUrl>

namespace velmo {
namespace {

QByteArray encodeComponent(const QString& text) {
  // A literal plus is already %2B here, so only spaces become "+": "a+b c" gives "a%2Bb+c".
  return QUrl::toPercentEncoding(text).replace("%20", "+");
}

QString decodeComponent(QStringView text) {
  QByteArray bytes = text.toUtf8();
  // Must precede percent-decoding, or a plus that came from %2B would become a space.
  bytes.replace('+', ' ');
  return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

} // namespace

QByteArray formEncode(const FormFields& fields) {
  QByteArray out;
  for (const auto& [name, value] : fields) {
    if (!out.isEmpty()) out += '&';
    out += encodeComponent(name);
    out += '=';
    out += encodeComponent(value);
  }
  return out;
}

FormFields formDecode(QStringView query) {
  FormFields fields;
  for (const QStringView part : query.split(u'&', Qt::SkipEmptyParts)) {
    // Only the first "=" splits: "a=b=c" gives "a" and "b=c".
    const qsizetype eq = part.indexOf(u'=');
    if (eq < 0) {
      fields.append({decodeComponent(part), QString()});
    } else {
      fields.append({decodeComponent(part.left(eq)), decodeComponent(part.mid(eq + 1))});
    }
  }
  return fields;
}

std::optional<QString> formValue(const FormFields& fields, const QString& name) {
  for (const auto& [key, value] : fields) {
    if (key == name) return value;
  }
  return std::nullopt;
}

} // namespace velmo
