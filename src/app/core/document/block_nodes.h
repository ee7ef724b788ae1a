#pragma once

#include "core/document/note_document.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmo {

inline constexpr std::string_view kBlobUrlPrefix = "vn://blob/";

// The blob id named by a "vn://blob/<id>" value (the id trimmed of white space), or nullopt.
std::optional<std::string> blobIdOf(const DocJson& value);

// Builders of the blocks the program makes. Text blocks start with the empty text.
Block paragraphNode();
Block headingNode(int level); // level clamped to 1..6
Block todoNode(bool checked = false);
Block bulletedNode();
Block numberedNode(std::optional<std::int64_t> number = std::nullopt);
Block quoteNode();
Block codeBlockNode();
Block dividerNode();
Block tableNode(); // two columns, two rows, four empty cells
Block blobImageNode(const std::string& blobId, const std::string& name);
Block attachmentNode(const std::string& blobId, const std::string& mime, const std::string& name, std::int64_t size);

// A table is complete when both lengths are integers, the cell count is their product and every cell carries both
// positions as integers; an incomplete table is shown without cells and its data stays unchanged.
bool isCompleteTable(const Block& table);

// The empty document of a new note: a page with one empty paragraph.
NoteDocument emptyNoteDocument();

} // namespace velmo
