#include "features/palette/fuzzy_match.h"

#include <algorithm>

namespace velmo {

namespace {

constexpr int kSubstring = 1000;
constexpr int kAtStart = 300;
constexpr int kAtWordStart = 120;
constexpr int kPerChar = 16;
constexpr int kRunBonus = 24;
constexpr int kWordStartBonus = 32;

bool isWordStart(QStringView text, qsizetype at) {
  return at == 0 || !text[at - 1].isLetterOrNumber();
}

bool isSubsequence(QStringView query, QStringView text) {
  qsizetype q = 0;
  for (qsizetype i = 0; i < text.size() && q < query.size(); ++i) {
    if (text[i] == query[q]) ++q;
  }
  return q == query.size();
}

// The shortest window of `text` that holds `query` as a subsequence, found from the first complete match: a forward
// pass to where it ends, then back to the latest start that still holds it.
std::optional<std::pair<qsizetype, qsizetype>> window(QStringView query, QStringView text) {
  qsizetype q = 0;
  qsizetype end = 0;
  for (; end < text.size() && q < query.size(); ++end) {
    if (text[end] == query[q]) ++q;
  }
  if (q < query.size()) return std::nullopt;
  qsizetype start = end;
  for (q = query.size(); q > 0;) {
    --start;
    if (text[start] == query[q - 1]) --q;
  }
  return std::pair{start, end};
}

// Inside the window, each query character goes to the next word start when one comes before the character's next
// plain occurrence would end the run; otherwise to its next occurrence.
QList<qsizetype> placeIn(QStringView query, QStringView text, qsizetype start, qsizetype end) {
  QList<qsizetype> at;
  at.reserve(query.size());
  qsizetype i = start;
  for (qsizetype q = 0; q < query.size(); ++q) {
    while (text[i] != query[q])
      ++i;
    const bool continuesRun = !at.isEmpty() && at.last() == i - 1;
    if (!continuesRun && !isWordStart(text, i)) {
      for (qsizetype j = i + 1; j < end; ++j) {
        // A jump must leave the rest of the query still to be found after it.
        if (text[j] == query[q] && isWordStart(text, j) && isSubsequence(query.sliced(q + 1), text.sliced(j + 1))) {
          i = j;
          break;
        }
      }
    }
    at.append(i++);
  }
  return at;
}

} // namespace

QString FuzzyMatch::fold(const QString& text) {
  QString folded = text.toLower();
  folded.replace(QChar(0x0451), QChar(0x0435)); // ё → е
  return folded;
}

std::optional<int> FuzzyMatch::score(QStringView query, QStringView text) {
  if (query.isEmpty()) return 0;
  const int lengthPenalty = static_cast<int>(std::min<qsizetype>(text.size(), 200) / 4);
  if (const qsizetype found = text.indexOf(query); found >= 0) {
    const int place = found == 0 ? kAtStart : isWordStart(text, found) ? kAtWordStart : 0;
    return kSubstring + place - static_cast<int>(std::min<qsizetype>(found, 100)) - lengthPenalty;
  }
  const auto span = window(query, text);
  if (!span) return std::nullopt;
  const QList<qsizetype> at = placeIn(query, text, span->first, span->second);
  int total = 0;
  for (qsizetype k = 0; k < at.size(); ++k) {
    total += kPerChar;
    if (isWordStart(text, at[k])) total += kWordStartBonus;
    if (k > 0 && at[k] == at[k - 1] + 1) total += kRunBonus;
    if (k > 0) total -= static_cast<int>(std::min<qsizetype>(at[k] - at[k - 1] - 1, 8));
  }
  if (at.first() == 0) total += kAtStart / 3;
  return total - lengthPenalty;
}

QList<qsizetype> FuzzyMatch::positions(QStringView query, QStringView text) {
  if (query.isEmpty()) return {};
  if (const qsizetype found = text.indexOf(query); found >= 0) {
    QList<qsizetype> at;
    for (qsizetype k = 0; k < query.size(); ++k)
      at.append(found + k);
    return at;
  }
  const auto span = window(query, text);
  return span ? placeIn(query, text, span->first, span->second) : QList<qsizetype>{};
}

} // namespace velmo
