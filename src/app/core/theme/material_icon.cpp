#include "core/theme/material_icon.h"

#include <QFile>
#include <QHash>

namespace velmo {

namespace {

// Read once from the resource generated at build time from the icon font's own name list.
QHash<QString, char16_t> loadCodepoints() {
  QHash<QString, char16_t> table;
  QFile file(QStringLiteral(":/velmo/fonts/MaterialIcons.codepoints"));
  if (!file.open(QIODevice::ReadOnly)) {
    return table;
  }
  while (!file.atEnd()) {
    const QList<QByteArray> parts = file.readLine().trimmed().split(' ');
    if (parts.size() != 2) {
      continue;
    }
    bool ok = false;
    const uint code = parts[1].toUInt(&ok, 16);
    if (ok && code > 0 && code <= 0xFFFF) {
      table.insert(QString::fromLatin1(parts[0]), static_cast<char16_t>(code));
    }
  }
  return table;
}

} // namespace

Icon Icon::named(QStringView name) {
  static const QHash<QString, char16_t> table = loadCodepoints();
  return Icon{table.value(name.toString(), 0)};
}

} // namespace velmo
