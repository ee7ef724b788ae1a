#include "core/store/vocabulary.h"

#include "core/store/search_words.h"

#include <algorithm>
#include <array>

namespace velmo {
namespace {

constexpr int kMaxLength = SearchWords::kMaxWordLength;

struct Distance {
  int whole;        // to the whole word; above the limit when further
  int prefix;       // to the nearest start of the word
  int prefixLength; // the length of that start
};

// Optimal string alignment distance (Levenshtein with adjacent transpositions) of `term` to `word` and to its
// starts, given up as soon as every alignment costs more than `limit`: most words of a vocabulary are dismissed
// after two or three rows.
Distance distance(const char16_t* term, int m, const char16_t* word, int n, int limit) {
  const int width = std::min(n, m + limit);
  std::array<std::array<int, kMaxLength + 2>, 3> rows{};
  int* twoBack = rows[0].data();
  int* back = rows[1].data();
  int* row = rows[2].data();
  for (int j = 0; j <= width; ++j)
    back[j] = j;
  for (int i = 1; i <= m; ++i) {
    row[0] = i;
    int best = i;
    for (int j = 1; j <= width; ++j) {
      const int cost = term[i - 1] == word[j - 1] ? 0 : 1;
      int value = std::min({back[j] + 1, row[j - 1] + 1, back[j - 1] + cost});
      if (i > 1 && j > 1 && term[i - 1] == word[j - 2] && term[i - 2] == word[j - 1])
        value = std::min(value, twoBack[j - 2] + 1);
      row[j] = value;
      best = std::min(best, value);
    }
    if (best > limit) return {limit + 1, limit + 1, 0};
    std::swap(twoBack, back);
    std::swap(back, row);
  }
  Distance result{n <= width ? back[n] : limit + 1, limit + 1, 0};
  for (int j = 1; j <= width; ++j) {
    // Ties go to the start nearest the term's own length.
    if (back[j] < result.prefix || (back[j] == result.prefix && std::abs(j - m) < std::abs(result.prefixLength - m))) {
      result.prefix = back[j];
      result.prefixLength = j;
    }
  }
  return result;
}

// Starts of words shorter than this are too common to be a correction.
constexpr int kMinPrefixLength = 3;

} // namespace

void Vocabulary::refresh(SqliteDb& db) {
  qint64 version = 0;
  {
    auto q = db.query("PRAGMA data_version");
    if (q->step()) version = q->integer(0);
  }
  if (version == dataVersion_) return;
  qint64 stored = 0;
  {
    auto q = db.query("SELECT count(*) FROM search_words");
    if (q->step()) stored = q->integer(0);
  }
  // Words that went are left in the copy (a correction is checked against the store before it is used) until so
  // many have gone that reading everything again is worth it.
  if (stored < size() * 3 / 4) {
    chars_.clear();
    starts_.clear();
    lastId_ = 0;
  }
  append(db);
  dataVersion_ = version;
}

void Vocabulary::append(SqliteDb& db) {
  auto q = db.query("SELECT id, word FROM search_words WHERE id > ? ORDER BY id");
  q->bind(1, lastId_);
  while (q->step()) {
    lastId_ = q->integer(0);
    const QString word = q->text(1);
    if (word.size() > kMaxLength) continue;
    starts_.push_back(static_cast<std::uint32_t>(chars_.size()));
    chars_.insert(chars_.end(), word.utf16(), word.utf16() + word.size());
  }
}

std::vector<Vocabulary::Near> Vocabulary::near(const QString& term, int maxEdits, bool prefixes) const {
  std::vector<Near> found;
  const int m = static_cast<int>(term.size());
  if (m == 0 || m > kMaxLength || maxEdits < 1) return found;
  const auto* query = reinterpret_cast<const char16_t*>(term.utf16());
  for (std::size_t i = 0; i < starts_.size(); ++i) {
    const std::uint32_t start = starts_[i];
    const std::uint32_t end = i + 1 < starts_.size() ? starts_[i + 1] : static_cast<std::uint32_t>(chars_.size());
    const int n = static_cast<int>(end - start);
    if (!prefixes && std::abs(n - m) > maxEdits) continue;
    if (n < m - maxEdits) continue;
    const char16_t* word = chars_.data() + start;
    const Distance d = distance(query, m, word, n, maxEdits);
    if (d.whole >= 1 && d.whole <= maxEdits) {
      found.push_back({QString::fromUtf16(word, n), d.whole, false});
    } else if (prefixes && d.prefix >= 1 && d.prefix <= maxEdits && d.prefixLength < n &&
               d.prefixLength >= kMinPrefixLength) {
      found.push_back({QString::fromUtf16(word, d.prefixLength), d.prefix, true});
    }
  }
  return found;
}

} // namespace velmo
