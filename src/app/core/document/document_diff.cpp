/*
 * Merges two versions of a stored document into one that shows both, marking what was removed or
 * added and counting the changes. diffDocuments checks the outer shape and hands the two block
 * lists to one Differ, which keeps equal blocks, pairs similar ones between them and puts the rest
 * on one side. A paired block with text on both sides is compared word by word, and its children
 * go through the same list step again, so nesting is followed by recursion. The counts gather in
 * the Differ's result across these calls, so one Differ serves one comparison.
 */
#include "core/document/document_diff.h"

#include "core/document/block_likeness.h"
#include "core/document/note_document.h"
#include "core/document/sequence_diff.h"
#include "core/document/word_tokens.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace velmo {
namespace {

// Edited blocks are paired by likeness only in gaps up to this many candidate pairs; beyond it (a rewrite) they are
// shown as removed and added, which costs no quadratic time.
constexpr std::size_t kMaxLikenessPairs = 4096;

const Json& childrenOf(const Json& block) {
  static const Json none = Json::array();
  const Json* children = blockMember(block, "children");
  return children && children->is_array() ? *children : none;
}

const Json* deltaOf(const Json& block) {
  const Json* data = blockMember(block, "data");
  const Json* delta = data ? blockMember(*data, "delta") : nullptr;
  return delta && delta->is_array() ? delta : nullptr;
}

// Marks the block and everything nested in it, so that every line it shows carries the mark.
void markAll(Json& block, const char* side, int depth = 0) {
  if (!block.is_object() || depth > kMaxDocumentDepth) return;
  Json& data = block["data"];
  // A missing "data" was just inserted as null by operator[], and the mark needs an object to sit
  // in.
  if (!data.is_object()) data = Json::object();
  data[kDiffMarkKey] = side;
  const auto children = block.find("children");
  if (children == block.end() || !children->is_array()) return;
  for (Json& child : *children)
    markAll(child, side, depth + 1);
}

// A run's text, one style per character, the styles kept once each.
class StyledChars {
public:
  // Parallel to styles: character k has the attributes pool[styles[k]].
  std::u32string chars;
  std::vector<std::size_t> styles;

  StyledChars(const Json& delta, std::vector<Json>& pool, std::map<std::string, std::size_t>& ids) {
    forEachRun(delta, [&](const std::string& insert, const Json& attributes) {
      // pool.size() is the index the new entry is about to get. Both texts share pool and ids, so
      // equal attributes get equal numbers: if the old text used 0 and 1, a run of the new text
      // with the attributes of 1 gets 1 again.
      const auto [it, added] = ids.try_emplace(attributes.dump(), pool.size());
      if (added) pool.push_back(attributes);
      const std::u32string text = codePoints(insert);
      chars += text;
      styles.insert(styles.end(), text.size(), it->second);
    });
  }
};

class Differ {
public:
  DocumentDiff result;

  Json list(const Json& from, const Json& to) {
    std::vector<std::string> fromKeys = keys(from);
    std::vector<std::string> toKeys = keys(to);
    std::vector<std::size_t> fromHashes = hashes(fromKeys);
    std::vector<std::size_t> toHashes = hashes(toKeys);
    // The hash spares comparing long dumps that differ; the string comparison then keeps two
    // blocks with colliding hashes apart. A dump includes the children, so a nested change makes
    // the outer block unequal too.
    const auto same = commonSubsequence(from.size(), to.size(), [&](std::size_t i, std::size_t j) {
      return fromHashes[i] == toHashes[j] && fromKeys[i] == toKeys[j];
    });
    Json out = Json::array();
    std::size_t a = 0;
    std::size_t b = 0;
    // From A B C to A X C the matches are (0, 0) and (2, 2): an empty gap, A, the gap with B and
    // X, C, and after the loop the gap for what follows the last match.
    for (const auto& [i, j] : same) {
      gap(from, a, i, to, b, j, out);
      out.push_back(to[j]);
      a = i + 1;
      b = j + 1;
    }
    gap(from, a, from.size(), to, b, to.size(), out);
    return out;
  }

private:
  static std::vector<std::string> keys(const Json& blocks) {
    std::vector<std::string> out;
    out.reserve(blocks.size());
    for (const Json& block : blocks)
      out.push_back(block.dump());
    return out;
  }

  static std::vector<std::size_t> hashes(const std::vector<std::string>& keys) {
    std::vector<std::size_t> out;
    out.reserve(keys.size());
    for (const std::string& key : keys)
      out.push_back(std::hash<std::string>{}(key));
    return out;
  }

  // Between two unchanged blocks: edited pairs in order of likeness, the rest only on one side.
  void gap(const Json& from, std::size_t a0, std::size_t a1, const Json& to, std::size_t b0, std::size_t b1,
           Json& out) {
    const std::size_t na = a1 - a0;
    const std::size_t nb = b1 - b0;
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    // 64 by 64 blocks make 4096 pairs and are still compared; 64 by 65 are not, and pairs stays
    // empty, so the whole gap becomes removed blocks followed by added ones.
    if (na > 0 && nb > 0 && na * nb <= kMaxLikenessPairs) {
      pairs = commonSubsequence(
          na, nb, [&](std::size_t i, std::size_t j) { return blocksAlike(from[a0 + i], to[b0 + j]); }, na + nb);
    }
    std::size_t a = a0;
    std::size_t b = b0;
    for (const auto& [i, j] : pairs) {
      oneSided(from, a, a0 + i, kDiffRemoved, out);
      oneSided(to, b, b0 + j, kDiffAdded, out);
      edited(from[a0 + i], to[b0 + j], out);
      a = a0 + i + 1;
      b = b0 + j + 1;
    }
    oneSided(from, a, a1, kDiffRemoved, out);
    oneSided(to, b, b1, kDiffAdded, out);
  }

  void oneSided(const Json& blocks, std::size_t begin, std::size_t end, const char* side, Json& out) {
    for (std::size_t k = begin; k < end; ++k) {
      Json block = blocks[k];
      markAll(block, side);
      out.push_back(std::move(block));
      // side is compared by address, so callers must pass kDiffAdded or kDiffRemoved itself.
      // Nested blocks carry the mark but add nothing to the count.
      ++(side == kDiffAdded ? result.blocksAdded : result.blocksRemoved);
    }
  }

  void edited(const Json& from, const Json& to, Json& out) {
    const Json* fromText = deltaOf(from);
    const Json* toText = deltaOf(to);
    if (!fromText || !toText) {
      // Nothing to compare word by word (a picture or a divider changed): the old one goes, the new one comes.
      oneSided(Json::array({from}), 0, 1, kDiffRemoved, out);
      oneSided(Json::array({to}), 0, 1, kDiffAdded, out);
      return;
    }
    ++result.blocksChanged;
    // The new block is the base, so a changed type or other data shows in its new form without a
    // mark.
    Json block = to;
    block["data"]["delta"] = words(*fromText, *toText);
    if (!childrenOf(from).empty() || !childrenOf(to).empty())
      block["children"] = list(childrenOf(from), childrenOf(to));
    out.push_back(std::move(block));
  }

  Json words(const Json& fromDelta, const Json& toDelta) {
    std::vector<Json> pool;
    std::map<std::string, std::size_t> ids;
    const StyledChars a(fromDelta, pool, ids);
    const StyledChars b(toDelta, pool, ids);
    const WordTokens ta(a.chars);
    const WordTokens tb(b.chars);
    const auto token = [](const StyledChars& text, const WordTokens& tokens, std::size_t k) {
      return std::u32string_view(text.chars).substr(tokens.starts[k], tokens.length(k));
    };
    const auto same = commonSubsequence(
        ta.size(), tb.size(), [&](std::size_t i, std::size_t j) { return token(a, ta, i) == token(b, tb, j); });
    Runs runs(pool);
    const auto span = [&](const StyledChars& text, const WordTokens& tokens, std::size_t k0, std::size_t k1,
                          const char* side) {
      for (std::size_t k = k0; k < k1; ++k) {
        // A token counts as a word when it starts with a letter or number; others are marked
        // without being counted.
        if (side && QChar::isLetterOrNumber(text.chars[tokens.starts[k]]))
          ++(side == kDiffAdded ? result.wordsAdded : result.wordsRemoved);
        for (std::size_t c = tokens.starts[k]; c < tokens.starts[k + 1]; ++c)
          runs.add(text.chars[c], text.styles[c], side);
      }
    };
    std::size_t i0 = 0;
    std::size_t j0 = 0;
    for (const auto& [i, j] : same) {
      span(a, ta, i0, i, kDiffRemoved);
      span(b, tb, j0, j, kDiffAdded);
      // Matched by text alone, a common token is taken from the new text: it shows the new style
      // and no mark.
      span(b, tb, j, j + 1, nullptr);
      i0 = i + 1;
      j0 = j + 1;
    }
    span(a, ta, i0, ta.size(), kDiffRemoved);
    span(b, tb, j0, tb.size(), kDiffAdded);
    return runs.finish();
  }

  // Characters gathered into runs of one style and one mark.
  class Runs {
  public:
    explicit Runs(const std::vector<Json>& pool) : pool_(pool) {}

    void add(char32_t c, std::size_t style, const char* side) {
      if (open_ && style == style_ && side == side_) {
        text_ += c;
        return;
      }
      flush();
      open_ = true;
      style_ = style;
      side_ = side;
      text_ = std::u32string(1, c);
    }

    Json finish() {
      // The last run is still open here. delta_ is then moved out, so finish is for one call at
      // the end.
      flush();
      return std::move(delta_);
    }

  private:
    void flush() {
      if (!open_) return;
      Json run = Json::object();
      run["insert"] = utf8Of(text_);
      // A copy, because the same pool entry serves later runs and must stay free of the mark.
      Json attributes = pool_[style_];
      if (side_) attributes[kDiffMarkKey] = side_;
      if (!attributes.empty()) run["attributes"] = std::move(attributes);
      delta_.push_back(std::move(run));
      open_ = false;
    }

    const std::vector<Json>& pool_;
    Json delta_ = Json::array();
    bool open_ = false;
    std::size_t style_ = 0;
    const char* side_ = nullptr;
    std::u32string text_;
  };
};

// The shape the comparison walks: {"document": a page block with a list of blocks}. Whether each block reads is
// for the reader of the result to tell; checking it here would read a long note once more.
bool readable(const Json& doc) {
  const Json* root = blockMember(doc, "document");
  if (!root || !root->is_object()) return false;
  const Json* type = blockMember(*root, "type");
  const Json* children = blockMember(*root, "children");
  return type && type->is_string() && (!children || children->is_array());
}

} // namespace

std::optional<DocumentDiff> diffDocuments(const Json& from, const Json& to) {
  // Past this check "document" exists on both sides, which the const operator[] below requires, as
  // it cannot insert a missing key.
  if (!readable(from) || !readable(to)) return std::nullopt;
  Differ differ;
  // Everything outside the page's block list comes from the new version, unmarked.
  Json doc = to;
  doc["document"]["children"] = differ.list(childrenOf(from["document"]), childrenOf(to["document"]));
  differ.result.doc = std::move(doc);
  // A member is not moved implicitly on return; without std::move the whole document would be
  // copied.
  return std::move(differ.result);
}

} // namespace velmo
