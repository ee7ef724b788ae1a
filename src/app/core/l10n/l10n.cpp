/*
 * Both functions pick among ready-made texts, by language or by count.
 */
#include "core/l10n/l10n.h"

#include "core/settings/app_settings.h"

namespace velmo {

QString tr(const QString& ru, const QString& en) {
  return AppSettings::instance().isEn() ? en : ru;
}

QString ruPlural(qint64 n, const QString& one, const QString& few, const QString& many) {
  // C++ remainders keep the sign; the shift brings them into 0-9, so -1 gives 9.
  const qint64 a = ((n % 10) + 10) % 10;
  const qint64 b = ((n % 100) + 100) % 100;
  if (a == 1 && b != 11) return one;
  if (a >= 2 && a <= 4 && (b < 12 || b > 14)) return few;
  return many;
}

} // namespace velmo
