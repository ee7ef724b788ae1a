/*
 * Merges two edits of one text against their base, giving none when both replaced overlapping
 * stretches with different characters. A text is held as code points with one style index per
 * character. diffSide turns each side into hunks against base; TextMerger walks both hunk lists in
 * base order, copying what neither side touched and merging its styles; deltaOf groups the result
 * back into runs. mergePlainText takes the same path with one empty style throughout.
 */
#include "core/document/text_merge.h"

#include "core/document/sequence_diff.h"
#include "core/document/word_tokens.h"

#include <QChar>
#include <QList>
#include <QString>
#include <algorithm>
#include <map>
#include <vector>

namespace velmo {
namespace {

// Styles are kept once in a pool and referred to by index, so characters compare cheaply.
class StylePool {
public:
  std::size_t intern(const Json& attributes) {
    const std::string key = attributes.dump();
    // The index is the number of styles so far, which is where push_back puts a new one. Key order
    // is part of the dump, so the same attributes in another order get their own index.
    const auto [it, added] = ids_.try_emplace(key, styles_.size());
    if (added) styles_.push_back(attributes);
    return it->second;
  }
  // The reference points into a vector that intern may grow, so it must not be held across a call
  // to intern.
  const Json& style(std::size_t id) const { return styles_[id]; }

private:
  std::map<std::string, std::size_t> ids_;
  std::vector<Json> styles_;
};

struct StyledText {
  std::u32string chars;
  std::vector<std::size_t> styles; // one per character
};

StyledText readDeltaText(const Json& delta, StylePool& pool) {
  StyledText text;
  if (!delta.is_array()) return text;
  const std::size_t plain = pool.intern(Json::object());
  for (const Json& run : delta) {
    if (!run.is_object()) continue;
    const auto insert = run.find("insert");
    if (insert == run.end() || !insert->is_string()) continue;
    const auto attributes = run.find("attributes");
    const std::size_t style =
        attributes != run.end() && attributes->is_object() && !attributes->empty() ? pool.intern(*attributes) : plain;
    const std::u32string chars = codePoints(insert->get_ref<const std::string&>());
    text.chars += chars;
    text.styles.insert(text.styles.end(), chars.size(), style);
  }
  return text;
}

// Neighbouring characters with the same index become one run, whatever runs they came from; an
// empty text gives an empty array.
Json deltaOf(const StyledText& text, const StylePool& pool) {
  Json delta = Json::array();
  std::size_t start = 0;
  while (start < text.chars.size()) {
    std::size_t end = start;
    while (end < text.chars.size() && text.styles[end] == text.styles[start])
      ++end;
    Json run = Json::object();
    run["insert"] = utf8Of(text.chars.substr(start, end - start));
    const Json& style = pool.style(text.styles[start]);
    if (!style.empty()) run["attributes"] = style;
    delta.push_back(std::move(run));
    start = end;
  }
  return delta;
}

// A stretch of base replaced by a stretch of one side: base [baseStart, baseEnd) by side [sideStart, sideEnd).
struct Hunk {
  std::size_t baseStart, baseEnd, sideStart, sideEnd;
  bool insertion() const { return baseStart == baseEnd; }
};

// How one side differs from base: its hunks and, for every base position outside a hunk, the side's position.
struct SideDiff {
  std::vector<Hunk> hunks;
  std::vector<std::size_t> sidePos; // size base + 1; valid at positions no hunk strictly contains
};

// Pairs of equal characters of base and side, found word by word.
std::vector<std::pair<std::size_t, std::size_t>> commonCharacters(const std::u32string& base,
                                                                  const std::u32string& side) {
  const WordTokens a(base);
  const WordTokens b(side);
  // Tokens pair whole or not at all, so two sides changing different characters of one token
  // overlap in the merge. Past 2000 edits the differing middle stays unpaired and becomes one
  // large hunk.
  const auto tokens = commonSubsequence(
      a.size(), b.size(),
      [&](std::size_t i, std::size_t j) {
        return a.length(i) == b.length(j) &&
               base.compare(a.starts[i], a.length(i), side, b.starts[j], b.length(j)) == 0;
      },
      2000);
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (const auto& [i, j] : tokens)
    for (std::size_t k = 0; k < a.length(i); ++k)
      pairs.emplace_back(a.starts[i] + k, b.starts[j] + k);
  return pairs;
}

SideDiff diffSide(const std::u32string& base, const std::u32string& side) {
  const auto pairs = commonCharacters(base, side);
  SideDiff diff;
  diff.sidePos.assign(base.size() + 1, 0);
  std::size_t b = 0;
  std::size_t s = 0;
  // Records the gap before the next pair as a hunk and sets sidePos past it. For base "ac" and
  // side "abc" with pairs (0, 0) and (1, 2), the hunk is {1, 1, 1, 2} and sidePos[1] ends as 2, so
  // a later read from there does not repeat the inserted b.
  const auto close = [&](std::size_t nextB, std::size_t nextS) {
    if (nextB != b || nextS != s) diff.hunks.push_back({b, nextB, s, nextS});
    diff.sidePos[nextB] = nextS;
  };
  for (const auto& [i, j] : pairs) {
    close(i, j);
    diff.sidePos[i + 1] = j + 1;
    b = i + 1;
    s = j + 1;
  }
  // The end of both texts acts as a last pair, so whatever follows the last match becomes a hunk
  // too.
  close(base.size(), side.size());
  return diff;
}

// Keeps references to the texts and the pool, which must outlive it. merge appends to out_ and
// does not clear it, so one object serves one merge.
class TextMerger {
public:
  TextMerger(const StyledText& base, const StyledText& mine, const StyledText& theirs, StylePool& pool)
      : base_(base), mine_(mine), theirs_(theirs), pool_(pool), mineDiff_(diffSide(base.chars, mine.chars)),
        theirsDiff_(diffSide(base.chars, theirs.chars)) {}

  std::optional<StyledText> merge() {
    std::size_t a = 0; // next hunk of mine
    std::size_t t = 0; // next hunk of theirs
    std::size_t pos = 0;
    const auto& mh = mineDiff_.hunks;
    const auto& th = theirsDiff_.hunks;
    while (a < mh.size() || t < th.size()) {
      const std::size_t next = std::min(a < mh.size() ? mh[a].baseStart : base_.chars.size(),
                                        t < th.size() ? th[t].baseStart : base_.chars.size());
      copyStable(pos, next);
      pos = next;
      const bool mineInserts = a < mh.size() && mh[a].baseStart == pos && mh[a].insertion();
      const bool theirsInserts = t < th.size() && th[t].baseStart == pos && th[t].insertion();
      // Insertions go out before a replacement by the other side that starts at the same place;
      // that one is taken in the next round.
      if (mineInserts || theirsInserts) {
        // With an empty base, mine "A" and theirs "B" give "BA"; equal insertions are written
        // once, with theirs' styles.
        if (theirsInserts) append(theirs_, th[t].sideStart, th[t].sideEnd);
        if (mineInserts && !(theirsInserts && sameChars(mh[a], th[t]))) append(mine_, mh[a].sideStart, mh[a].sideEnd);
        a += mineInserts ? 1 : 0;
        t += theirsInserts ? 1 : 0;
        continue;
      }
      // A cluster of replacements that overlap, growing while a hunk of either side starts inside it.
      std::size_t end = pos;
      bool mineTouched = false;
      bool theirsTouched = false;
      // Mine [0, 4) and theirs [3, 8) grow into one cluster [0, 8), while mine [0, 3) and theirs
      // [3, 6) only touch and stay separate. The second half of each condition admits the first
      // hunk while the cluster is still empty.
      for (bool grew = true; grew;) {
        grew = false;
        while (a < mh.size() && (mh[a].baseStart < end || (mh[a].baseStart == pos && end == pos))) {
          end = std::max(end, mh[a++].baseEnd), mineTouched = grew = true;
        }
        while (t < th.size() && (th[t].baseStart < end || (th[t].baseStart == pos && end == pos))) {
          end = std::max(end, th[t++].baseEnd), theirsTouched = grew = true;
        }
      }
      // Every hunk starting inside the cluster was taken in, so neither end lies strictly inside
      // one and sidePos is valid at both.
      const std::size_t mineStart = mineDiff_.sidePos[pos];
      const std::size_t mineEnd = mineDiff_.sidePos[end];
      const std::size_t theirsStart = theirsDiff_.sidePos[pos];
      const std::size_t theirsEnd = theirsDiff_.sidePos[end];
      // Only characters are compared: equal replacements are no clash, and theirs' styles are then
      // used.
      if (mineTouched && theirsTouched &&
          mine_.chars.compare(mineStart, mineEnd - mineStart, theirs_.chars, theirsStart, theirsEnd - theirsStart) != 0)
        return std::nullopt;
      if (theirsTouched) {
        append(theirs_, theirsStart, theirsEnd);
      } else {
        append(mine_, mineStart, mineEnd);
      }
      pos = end;
    }
    copyStable(pos, base_.chars.size());
    return out_;
  }

private:
  bool sameChars(const Hunk& mine, const Hunk& theirs) const {
    return mine_.chars.compare(mine.sideStart, mine.sideEnd - mine.sideStart, theirs_.chars, theirs.sideStart,
                               theirs.sideEnd - theirs.sideStart) == 0;
  }

  void append(const StyledText& side, std::size_t from, std::size_t to) {
    out_.chars.append(side.chars, from, to - from);
    out_.styles.insert(out_.styles.end(), side.styles.begin() + static_cast<long>(from),
                       side.styles.begin() + static_cast<long>(to));
  }

  // Base characters both sides kept; each keeps the style a side gave it, key by key.
  void copyStable(std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      const std::size_t baseStyle = base_.styles[i];
      const std::size_t mineStyle = mine_.styles[mineDiff_.sidePos[i]];
      const std::size_t theirsStyle = theirs_.styles[theirsDiff_.sidePos[i]];
      std::size_t style = theirsStyle;
      // Base plain, mine bold and theirs italic reach the last branch and give both styles; a key
      // both sides set differently takes theirs' value.
      if (theirsStyle == baseStyle) {
        style = mineStyle;
      } else if (mineStyle != baseStyle && mineStyle != theirsStyle) {
        // mergeFields is done with the references into the pool before intern can move the styles.
        style =
            pool_.intern(mergeFields(pool_.style(baseStyle), pool_.style(mineStyle), pool_.style(theirsStyle)).merged);
      }
      out_.chars.push_back(base_.chars[i]);
      out_.styles.push_back(style);
    }
  }

  const StyledText& base_;
  const StyledText& mine_;
  const StyledText& theirs_;
  StylePool& pool_;
  SideDiff mineDiff_;
  SideDiff theirsDiff_;
  StyledText out_;
};

} // namespace

std::optional<Json> mergeDelta(const Json& base, const Json& mine, const Json& theirs) {
  // The three texts must share one pool, since an index means nothing in another.
  StylePool pool;
  const StyledText b = readDeltaText(base, pool);
  const StyledText m = readDeltaText(mine, pool);
  const StyledText t = readDeltaText(theirs, pool);
  const std::optional<StyledText> merged = TextMerger(b, m, t, pool).merge();
  if (!merged) return std::nullopt;
  return deltaOf(*merged, pool);
}

std::optional<std::string> mergePlainText(const std::string& base, const std::string& mine, const std::string& theirs) {
  StylePool pool;
  const auto plain = [&](const std::string& text) {
    StyledText styled{codePoints(text), {}};
    styled.styles.assign(styled.chars.size(), pool.intern(Json::object()));
    return styled;
  };
  // The temporaries live until this statement ends, which covers the merger's references to them;
  // merge returns its own copy of the text.
  const std::optional<StyledText> merged = TextMerger(plain(base), plain(mine), plain(theirs), pool).merge();
  if (!merged) return std::nullopt;
  return utf8Of(merged->chars);
}

} // namespace velmo
