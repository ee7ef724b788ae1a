#pragma once

#include "core/document/field_merge.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace velmo {

// A stored document text ({"document": page}, compact, as dump() writes it) cut into the page's top-level blocks
// without building its tree: each block is the span of the text that is its own dump, so two blocks are the same
// exactly when their spans are. Made only for a readable document (every block an object with a string "type",
// "data" an object and "children" an array where present); the text must outlive it.
struct SplitDocument {
  std::string_view text;
  std::vector<std::string_view> blocks;
  std::vector<std::size_t> hashes;
  // Per block: the block itself and its nested items, a table (with its cells) counting as one.
  std::vector<int> units;

  // None when the text is not a compact readable document.
  static std::optional<SplitDocument> of(std::string_view text);
  // The same, for a text that is mostly `like`'s: the blocks in the stretches both texts begin and end with are
  // taken over from it, and only the text between them is read. Gives what of(text) gives.
  static std::optional<SplitDocument> of(std::string_view text, const SplitDocument& like);

  // The document without the page's children: its other keys and the page's own fields.
  Json frame() const;
  Json block(std::size_t i) const { return Json::parse(blocks[i]); }

private:
  // Where block `i` begins in the text.
  std::size_t begin(std::size_t i) const { return static_cast<std::size_t>(blocks[i].data() - text.data()); }

  // The page's children array, brackets excluded; both npos when the page has no "children".
  std::size_t childrenBegin_ = std::string_view::npos;
  std::size_t childrenEnd_ = std::string_view::npos;

  friend class DocumentScanner;
};

} // namespace velmo
