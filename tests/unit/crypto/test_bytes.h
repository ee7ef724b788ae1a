#pragma once

#include <QByteArray>
#include <QString>
#include <ostream>

namespace velmo::test {

inline QByteArray hex(const char* text) {
  return QByteArray::fromHex(text);
}

inline QString toHex(const QByteArray& bytes) {
  return QString::fromLatin1(bytes.toHex());
}

// count bytes starting at first, each one more than the last (wrapping at 256).
inline QByteArray ramp(int first, int count) {
  QByteArray out;
  for (int i = 0; i < count; ++i) {
    out.append(static_cast<char>((first + i) & 0xff));
  }
  return out;
}

} // namespace velmo::test

// Readable QString values in gtest failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}
