#pragma once

#include <QString>

namespace velmo {

// The two-language text rule: the English text when the language setting is exactly "en", else the Russian.
// Inside QObject subclasses write `velmo::tr(...)`: an unqualified `tr` there finds QObject::tr, which
// accepts two string literals too and silently returns the first one.
QString tr(const QString& ru, const QString& en);

// Picks the Russian word form for a count: `one` (1, 21, 101), `few` (2-4, 22, 104) or `many` (0, 5-20, 111).
QString ruPlural(qint64 n, const QString& one, const QString& few, const QString& many);

} // namespace velmo
