#include "core/store/vocabulary.h"

#include "core/store/search_words.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <numeric>
#include <optional>
#include <utility>

namespace velmo {
namespace {

constexpr int kMaxLength = SearchWords::kMaxWordLength;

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
    ids_.clear();
    sorted_.clear();
    shared_.clear();
    lastId_ = 0;
  }
  append(db);
  dataVersion_ = version;
}

void Vocabulary::append(SqliteDb& db) {
  const std::size_t first = starts_.size();
  // In the order of the words' index, so that a first read needs no sorting.
  auto q = db.query("SELECT id, word FROM search_words WHERE id > ? ORDER BY word");
  q->bind(1, lastId_);
  qint64 lastId = lastId_;
  while (q->step()) {
    const qint64 id = q->integer(0);
    lastId = std::max(lastId, id);
    const QString word = q->text(1);
    if (word.size() > kMaxLength) continue;
    starts_.push_back(static_cast<std::uint32_t>(chars_.size()));
    ids_.push_back(id);
    chars_.insert(chars_.end(), word.utf16(), word.utf16() + word.size());
  }
  lastId_ = lastId;
  sortFrom(first);
}

std::u16string_view Vocabulary::wordAt(std::uint32_t ordinal) const {
  const std::uint32_t start = starts_[ordinal];
  const std::uint32_t end =
      ordinal + 1 < starts_.size() ? starts_[ordinal + 1] : static_cast<std::uint32_t>(chars_.size());
  return {chars_.data() + start, end - start};
}

void Vocabulary::sortFrom(std::size_t first) {
  if (first == starts_.size()) return;
  const auto before = [this](std::uint32_t a, std::uint32_t b) { return wordAt(a) < wordAt(b); };
  std::vector<std::uint32_t> added(starts_.size() - first);
  std::iota(added.begin(), added.end(), static_cast<std::uint32_t>(first));
  // The store's order is by code point, which UTF-16 order follows unless surrogates meet the characters above them.
  if (!std::is_sorted(added.begin(), added.end(), before)) std::sort(added.begin(), added.end(), before);
  std::vector<std::uint32_t> merged;
  merged.reserve(starts_.size());
  std::merge(sorted_.begin(), sorted_.end(), added.begin(), added.end(), std::back_inserter(merged), before);
  sorted_ = std::move(merged);
  shared_.assign(sorted_.size(), 0);
  for (std::size_t k = 1; k < sorted_.size(); ++k) {
    const std::u16string_view previous = wordAt(sorted_[k - 1]);
    const std::u16string_view word = wordAt(sorted_[k]);
    const auto mismatch = std::mismatch(previous.begin(), previous.end(), word.begin(), word.end());
    shared_[k] = static_cast<std::uint8_t>(mismatch.first - previous.begin());
  }
}

// Optimal string alignment distance (Levenshtein with adjacent transpositions) of the term to every word and to
// every start of it, walking the words in alphabetical order: row i of the table is the distance of each start of the
// term to the word's first i characters, so a word reuses the rows of the start it shares with the word before it.
// Once a row is above the limit in every column, every longer start of the word is too (each alignment passes that
// row or jumps it with a transposition that costs no less), so the word, and the words after it that share that
// start, are measured no further.
std::vector<Vocabulary::Near> Vocabulary::near(const QString& term, int maxEdits, bool prefixes) const {
  const int m = static_cast<int>(term.size());
  if (m == 0 || m > kMaxLength || maxEdits < 1) return {};
  const auto* query = reinterpret_cast<const char16_t*>(term.utf16());
  const int columns = m + 1;
  std::vector<int> table(static_cast<std::size_t>((kMaxLength + 1) * columns));
  for (int j = 0; j < columns; ++j)
    table[static_cast<std::size_t>(j)] = j;
  const auto cell = [&](int i, int j) -> int& { return table[static_cast<std::size_t>(i * columns + j)]; };
  // Measures the word's rows from `from` on; returns the first row above the limit everywhere, or n + 1.
  const auto measure = [&](std::u16string_view word, int from) {
    const int n = static_cast<int>(word.size());
    for (int i = from; i <= n; ++i) {
      cell(i, 0) = i;
      int best = i;
      for (int j = 1; j <= m; ++j) {
        const int cost = word[i - 1] == query[j - 1] ? 0 : 1;
        int value = std::min({cell(i - 1, j) + 1, cell(i, j - 1) + 1, cell(i - 1, j - 1) + cost});
        if (i > 1 && j > 1 && word[i - 1] == query[j - 2] && word[i - 2] == query[j - 1])
          value = std::min(value, cell(i - 2, j - 2) + 1);
        cell(i, j) = value;
        best = std::min(best, value);
      }
      if (best > maxEdits) return i;
    }
    return n + 1;
  };

  std::vector<std::pair<qint64, Near>> found; // with the word's id, to give them in the order the vault gained them
  constexpr int kNoRow = kMaxLength + 2;
  int valid = 0;                     // rows 1..valid hold the start of the word last measured
  int hopeless = kNoRow;             // among them, a row above the limit everywhere
  std::optional<Near> hopelessStart; // what the word that reached that row offered as the start of a word
  for (std::size_t k = 0; k < sorted_.size(); ++k) {
    const std::uint32_t ordinal = sorted_[k];
    const std::u16string_view word = wordAt(ordinal);
    const int n = static_cast<int>(word.size());
    valid = std::min<int>(valid, shared_[k]);
    if (hopeless > valid) hopeless = kNoRow;
    if (!prefixes && std::abs(n - m) > maxEdits) continue;
    if (n < m - maxEdits) continue;
    if (hopeless != kNoRow) {
      // Its whole and its longer starts are too far; its shorter starts are those of the word that measured them.
      if (prefixes && hopelessStart) found.emplace_back(ids_[ordinal], *hopelessStart);
      continue;
    }
    const int stop = measure(word, valid + 1);
    const int measured = std::min(stop - 1, n);
    valid = std::min(stop, n);
    const int whole = stop > n ? cell(n, m) : maxEdits + 1;
    // The nearest start, ties to the one nearest the term's own length.
    int prefix = maxEdits + 1;
    int prefixLength = 0;
    for (int j = 1; j <= std::min(measured, m + maxEdits); ++j) {
      const int d = cell(j, m);
      if (d < prefix || (d == prefix && std::abs(j - m) < std::abs(prefixLength - m))) {
        prefix = d;
        prefixLength = j;
      }
    }
    std::optional<Near> start;
    if (prefix >= 1 && prefix <= maxEdits && prefixLength < n && prefixLength >= kMinPrefixLength)
      start = Near{QString::fromUtf16(word.data(), prefixLength), prefix, true};
    if (whole >= 1 && whole <= maxEdits) {
      found.emplace_back(ids_[ordinal], Near{QString::fromUtf16(word.data(), n), whole, false});
    } else if (prefixes && start) {
      found.emplace_back(ids_[ordinal], *start);
    }
    if (stop <= n) {
      hopeless = stop;
      hopelessStart = start;
    }
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Near> near;
  near.reserve(found.size());
  for (auto& [id, candidate] : found)
    near.push_back(std::move(candidate));
  return near;
}

} // namespace velmo
