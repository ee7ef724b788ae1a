#pragma once

#include "core/document/field_merge.h"

#include <optional>

namespace velmo {

// Where a shown difference is marked: in a block's "data" when the whole block is only on one side, in a run's
// "attributes" for words.
inline constexpr const char* kDiffMarkKey = "diffMark";
inline constexpr const char* kDiffAdded = "added";
inline constexpr const char* kDiffRemoved = "removed";

// What tells two stored documents apart, to be shown in one document.
struct DocumentDiff {
  // `to`, with what only `from` has put back where it stood; blocks and words only in `to` marked added, only in
  // `from` marked removed.
  Json doc;
  int blocksAdded = 0;
  int blocksRemoved = 0;
  int blocksChanged = 0;
  int wordsAdded = 0;
  int wordsRemoved = 0;
};

// Blocks are matched level by level as the three-way merge matches them (unchanged blocks by a diff over the
// sequence, then edited ones by likeness), and the text of an edited block word by word. None when either is not a
// document ({"document": page block with a list of blocks}); blocks are not read here, so the result of documents
// with unreadable blocks does not read either.
std::optional<DocumentDiff> diffDocuments(const Json& from, const Json& to);

} // namespace velmo
