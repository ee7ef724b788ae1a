#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace velmo {

// Fuzzy matching of a typed query against titles, as a palette does it: the query's characters must appear in the
// title in order. A run of them in one piece ranks above scattered letters, a match at the start of the title or of
// a word above one inside a word, and a shorter title above a longer one. Both sides are folded first (foldForMatch).
class FuzzyMatch {
public:
  // Lower case, "ё" as "е": what both sides are compared in.
  static QString fold(const QString& text);

  // None when `query` is not a subsequence of `text`; otherwise the higher the better. An empty query matches
  // everything with score 0.
  static std::optional<int> score(QStringView query, QStringView text);
  // Where the characters of the best match lie in `text` (empty when it does not match): for highlighting.
  static QList<qsizetype> positions(QStringView query, QStringView text);
};

} // namespace velmo
