#include "core/document/document_merge_split.h"

#include "core/document/block_type.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>

namespace velmo {

namespace {
constexpr int kMaxBlockDepth = 200; // as deep as the merge reads a document
constexpr int kMaxValueDepth = 512; // deeper values are left to the full reader

// Characters a string's content stops at: its closing quote, an escape, or a control character (not allowed).
constexpr std::array<bool, 256> kStringStop = [] {
  std::array<bool, 256> stop{};
  for (int c = 0; c < 0x20; ++c)
    stop[static_cast<std::size_t>(c)] = true;
  stop['"'] = stop['\\'] = true;
  return stop;
}();

// Characters of a number or a literal.
constexpr std::array<bool, 256> kScalar = [] {
  std::array<bool, 256> scalar{};
  for (int c = 0; c < 256; ++c)
    scalar[static_cast<std::size_t>(c)] =
        (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '+' || c == '.';
  return scalar;
}();

// How many units two texts have in common, at most `limit`, given `same(at, n)`: whether the n units from `at` on
// agree. Compared in chunks first, a long common stretch costs little more than a memcmp.
template <typename Same> std::size_t commonLength(std::size_t limit, Same&& same) {
  constexpr std::size_t kChunk = 256;
  std::size_t length = 0;
  while (length + kChunk <= limit && same(length, kChunk))
    length += kChunk;
  while (length < limit && same(length, 1))
    ++length;
  return length;
}
} // namespace

// Reads just enough of the text to find the blocks: keys of blocks and of the page, everything else is skipped.
// Any white space, unexpected character or duplicate key of a block makes it give up.
class DocumentScanner {
public:
  explicit DocumentScanner(std::string_view text) : s_(text) {}

  bool document(SplitDocument& out) {
    if (!take('{')) return false;
    bool seen = false;
    for (bool first = true; !at('}'); first = false) {
      if (!first && !take(',')) return false;
      std::string_view key;
      if (!string(key) || !take(':')) return false;
      if (key == "document") {
        if (seen) return false;
        seen = true;
        if (!page(out)) return false;
      } else if (!skip(0)) {
        return false;
      }
    }
    return take('}') && seen && p_ == s_.size();
  }

  // Reads on in the page's children of `out` (its text is the one scanned) from `from`, at the first block when
  // `first`, else right after one. `like` is a split text whose bytes from `sameFrom` - `shift` on are the scanned
  // text's from `sameFrom` on: once the reading reaches a separator there that is one of `like`'s, the rest is
  // `like`'s blocks, shifted. False when the text does not read or its end is not `like`'s.
  bool childrenFrom(SplitDocument& out, std::size_t from, bool first, const SplitDocument& like, std::size_t sameFrom,
                    std::ptrdiff_t shift) {
    p_ = from;
    std::size_t next = 0; // the first block of `like` that starts after the reading position
    for (;;) {
      if (p_ >= sameFrom) {
        const auto inLike = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(p_) - shift);
        while (next < like.blocks.size() && like.begin(next) <= inLike)
          ++next;
        if (at(']')) {
          if (inLike != like.childrenEnd_) return false;
          out.childrenEnd_ = p_;
          return true;
        }
        if (!first && at(',') && next < like.blocks.size() && like.begin(next) == inLike + 1) {
          for (std::size_t k = next; k < like.blocks.size(); ++k) {
            const auto begin = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(like.begin(k)) + shift);
            out.blocks.push_back(s_.substr(begin, like.blocks[k].size()));
            out.hashes.push_back(like.hashes[k]);
            out.units.push_back(like.units[k]);
          }
          out.childrenEnd_ = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(like.childrenEnd_) + shift);
          return true;
        }
      }
      if (at(']')) return false;
      if (!first && !take(',')) return false;
      first = false;
      const std::size_t start = p_;
      int units = 0;
      if (!block(1, units)) return false;
      out.blocks.push_back(s_.substr(start, p_ - start));
      out.hashes.push_back(std::hash<std::string_view>{}(out.blocks.back()));
      out.units.push_back(units);
    }
  }

private:
  bool page(SplitDocument& out) {
    int units = 0;
    return block(0, units, &out);
  }

  // A readable block and its units; for the page (`page` given) the spans of its children are kept there too.
  bool block(int depth, int& units, SplitDocument* page = nullptr) {
    if (depth > kMaxBlockDepth || !take('{')) return false;
    bool type = false, data = false, children = false, table = false;
    int nested = 0;
    for (bool first = true; !at('}'); first = false) {
      if (!first && !take(',')) return false;
      std::string_view key;
      if (!string(key) || !take(':')) return false;
      if (key == "type") {
        std::string_view value;
        if (type || !string(value)) return false;
        type = true;
        table = isBlockType(value, BlockType::table);
      } else if (key == "data") {
        if (data || !dataValue()) return false;
        data = true;
      } else if (key == "children") {
        if (children) return false;
        children = true;
        if (literal("null")) continue;
        if (!take('[')) return false;
        if (page != nullptr) page->childrenBegin_ = p_;
        for (bool firstChild = true; !at(']'); firstChild = false) {
          if (!firstChild && !take(',')) return false;
          const std::size_t start = p_;
          int childUnits = 0;
          if (!block(depth + 1, childUnits)) return false;
          nested += childUnits;
          if (page != nullptr) {
            page->blocks.push_back(s_.substr(start, p_ - start));
            page->hashes.push_back(std::hash<std::string_view>{}(page->blocks.back()));
            page->units.push_back(childUnits);
          }
        }
        if (page != nullptr) page->childrenEnd_ = p_;
        ++p_;
      } else if (!skip(0)) {
        return false;
      }
    }
    units = 1 + (table ? 0 : nested);
    return take('}') && type;
  }

  bool dataValue() { return literal("null") || (at('{') && skip(0)); }

  bool skip(int depth) {
    if (depth > kMaxValueDepth || p_ >= s_.size()) return false;
    const char c = s_[p_];
    if (c == '"') {
      std::string_view ignored;
      return string(ignored);
    }
    if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      ++p_;
      for (bool first = true; !at(close); first = false) {
        if (!first && !take(',')) return false;
        if (c == '{') {
          std::string_view key;
          if (!string(key) || !take(':')) return false;
        }
        if (!skip(depth + 1)) return false;
      }
      ++p_;
      return true;
    }
    // A number or a literal: up to the next delimiter; the full reader checks its form when the block is read.
    const std::size_t start = p_;
    while (p_ < s_.size() && kScalar[static_cast<unsigned char>(s_[p_])])
      ++p_;
    return p_ > start;
  }

  // A string's raw content between its quotes (escapes left as they are).
  bool string(std::string_view& content) {
    if (!take('"')) return false;
    const std::size_t start = p_;
    for (;;) {
      // Plain characters are stepped over in one tight loop; only a quote, a backslash or a control character
      // stops it.
      while (p_ < s_.size() && !kStringStop[static_cast<unsigned char>(s_[p_])])
        ++p_;
      if (p_ >= s_.size() || static_cast<unsigned char>(s_[p_]) < 0x20) return false;
      if (s_[p_] == '"') break;
      p_ += 2;
    }
    content = s_.substr(start, p_ - start);
    ++p_;
    return true;
  }

  bool literal(std::string_view word) {
    if (s_.substr(p_, word.size()) != word) return false;
    p_ += word.size();
    return true;
  }
  bool at(char c) const { return p_ < s_.size() && s_[p_] == c; }
  bool take(char c) {
    if (!at(c)) return false;
    ++p_;
    return true;
  }

  std::string_view s_;
  std::size_t p_ = 0;
};

std::optional<SplitDocument> SplitDocument::of(std::string_view text) {
  SplitDocument split;
  split.text = text;
  if (!DocumentScanner(text).document(split)) return std::nullopt;
  return split;
}

std::optional<SplitDocument> SplitDocument::of(std::string_view text, const SplitDocument& like) {
  const std::string_view old = like.text;
  if (like.childrenBegin_ == std::string_view::npos) return of(text);
  const std::size_t shortest = std::min(text.size(), old.size());
  const std::size_t prefix = commonLength(
      shortest, [&](std::size_t at, std::size_t n) { return std::memcmp(text.data() + at, old.data() + at, n) == 0; });
  const std::size_t suffix = commonLength(shortest - prefix, [&](std::size_t at, std::size_t n) {
    return std::memcmp(text.data() + text.size() - at - n, old.data() + old.size() - at - n, n) == 0;
  });
  if (like.childrenBegin_ > prefix) return of(text);

  // The blocks wholly in the common beginning are the same at the same places.
  SplitDocument split;
  split.text = text;
  split.childrenBegin_ = like.childrenBegin_;
  std::size_t kept = 0;
  while (kept < like.blocks.size() && like.begin(kept) + like.blocks[kept].size() <= prefix) {
    split.blocks.push_back(text.substr(like.begin(kept), like.blocks[kept].size()));
    split.hashes.push_back(like.hashes[kept]);
    split.units.push_back(like.units[kept]);
    ++kept;
  }
  const std::size_t from = kept > 0 ? like.begin(kept - 1) + like.blocks[kept - 1].size() : like.childrenBegin_;
  const auto shift = static_cast<std::ptrdiff_t>(text.size()) - static_cast<std::ptrdiff_t>(old.size());
  if (!DocumentScanner(text).childrenFrom(split, from, kept == 0, like, text.size() - suffix, shift)) return of(text);
  return split;
}

Json SplitDocument::frame() const {
  if (childrenBegin_ == std::string_view::npos) return Json::parse(text);
  std::string rest(text.substr(0, childrenBegin_));
  rest += text.substr(childrenEnd_);
  return Json::parse(rest);
}

} // namespace velmo
