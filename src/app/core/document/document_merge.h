#pragma once

#include "core/document/field_merge.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo {

// What a three-way merge gives: the merged value and the number of places where both sides changed the same
// text differently (each one kept as theirs in place, mine right after it in a labelled quote block).
struct DocumentMerge {
  Json doc;
  int conflicts = 0;
};

// Three-way merge of stored note documents ({"document": page block}). The blocks of each side are matched with
// base by a diff over the block sequence (then by likeness where blocks changed, then moved blocks by content),
// level by level: a block changed, inserted, deleted or moved on one side follows that side; a block changed on
// both sides merges type, data and children key by key and its text word by word. Where the same
// characters were changed two ways, or one side deleted a block the other edited, the top-level block keeps
// theirs (the server's) in place and mine follows as a quote block starting with `localLabel`. Deterministic.
// None when one of the three is not a readable document.
std::optional<DocumentMerge> mergeDocument(const Json& base, const Json& mine, const Json& theirs,
                                           const std::string& localLabel);

// Three-way merge of a note's item JSON: the title as a text (a title changed two ways keeps theirs, mine goes to a
// labelled quote at the top of the document), "doc" by mergeDocument, "tags" as a set, every other key by mergeFields.
// None when a document is not readable.
struct NoteMerge {
  Json item;
  int conflicts = 0;
  std::vector<std::string> bothChanged; // other keys both sides changed (theirs kept)
};
std::optional<NoteMerge> mergeNoteItem(const Json& base, const Json& mine, const Json& theirs,
                                       const std::string& localLabel);

// A note's title and its stored document text (compact, as dump() writes it).
struct NoteText {
  std::string title;
  std::string_view doc;
};
struct NoteTextMerge {
  std::string title;
  std::string doc;
  int conflicts = 0;
};
// mergeNoteItem for {"title", "doc"} items given as texts, with the same result, for long documents of which a few
// blocks changed: top-level blocks are compared by their texts, and only those the merge looks inside are read.
// None when a document text is not compact and readable: the caller then reads them and uses mergeNoteItem.
std::optional<NoteTextMerge> mergeNoteText(const NoteText& base, const NoteText& mine, const NoteText& theirs,
                                           const std::string& localLabel);

} // namespace velmo
