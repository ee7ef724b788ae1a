/*
 * Builds the block trees that new content starts from and reads two things back out of stored
 * ones: the blob id in a URL and whether a table's cells add up. The builders go through one
 * helper that writes the stored type name, and those for text go through a second that guarantees
 * a "delta" array. Nothing here keeps state, so each call returns a fresh block the caller owns.
 */
#include "core/document/block_nodes.h"

#include "core/document/block_type.h"

#include <algorithm>
#include <utility>

namespace velmo {
namespace {

// Compares plain bytes, independent of locale, so bytes of multi-byte UTF-8 characters never count
// as white space.
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

Block node(BlockType type, DocJson data = DocJson::object()) {
  return Block{std::string(blockTypeName(type)), {}, std::move(data)};
}

// A "delta" already in data is kept; only a missing one becomes the empty array.
Block textNode(BlockType type, DocJson data = DocJson::object()) {
  Block block = node(type, std::move(data));
  if (block.data.find("delta") == block.data.end()) block.data["delta"] = DocJson::array();
  return block;
}

// A missing key and a fraction such as 2.0 both give false, so callers may read the value as an
// integer after a true result.
bool integerAt(const DocJson& data, const char* key) {
  const auto it = data.find(key);
  return it != data.end() && it->is_number_integer();
}

} // namespace

std::optional<std::string> blobIdOf(const DocJson& value) {
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  if (text.size() < kBlobUrlPrefix.size() || text.compare(0, kBlobUrlPrefix.size(), kBlobUrlPrefix) != 0) {
    return std::nullopt;
  }
  auto begin = text.begin() + static_cast<std::ptrdiff_t>(kBlobUrlPrefix.size());
  auto end = text.end();
  while (begin != end && isSpace(*begin))
    ++begin;
  while (end != begin && isSpace(*(end - 1)))
    --end;
  if (begin == end) return std::nullopt;
  return std::string(begin, end);
}

Block paragraphNode() {
  return textNode(BlockType::paragraph);
}

Block headingNode(int level) {
  DocJson data = DocJson::object();
  data["delta"] = DocJson::array();
  data["level"] = std::clamp(level, 1, 6);
  return textNode(BlockType::heading, std::move(data));
}

Block todoNode(bool checked) {
  DocJson data = DocJson::object();
  data["checked"] = checked;
  data["delta"] = DocJson::array();
  return textNode(BlockType::todoList, std::move(data));
}

Block bulletedNode() {
  return textNode(BlockType::bulletedList);
}

Block numberedNode(std::optional<std::int64_t> number) {
  DocJson data = DocJson::object();
  data["delta"] = DocJson::array();
  // Without a number the key is left out altogether, not stored as null.
  if (number) data["number"] = *number;
  return textNode(BlockType::numberedList, std::move(data));
}

Block quoteNode() {
  return textNode(BlockType::quote);
}

Block codeBlockNode() {
  return textNode(BlockType::code);
}

Block dividerNode() {
  return node(BlockType::divider);
}

Block tableNode() {
  constexpr int kSize = 2;
  Block table = node(BlockType::table);
  table.data["colsLen"] = kSize;
  table.data["rowsLen"] = kSize;
  table.data["colDefaultWidth"] = 160.0;
  table.data["rowDefaultHeight"] = 40.0;
  table.data["colMinimumWidth"] = 40.0;
  // Cells are stored column by column: (0,0), (0,1), (1,0), (1,1) as column and row. Their count
  // must equal colsLen times rowsLen, or isCompleteTable rejects the table.
  for (int col = 0; col < kSize; ++col) {
    for (int row = 0; row < kSize; ++row) {
      Block cell = node(BlockType::tableCell);
      cell.children.push_back(paragraphNode());
      cell.data["colPosition"] = col;
      cell.data["rowPosition"] = row;
      table.children.push_back(std::move(cell));
    }
  }
  return table;
}

Block blobImageNode(const std::string& blobId, const std::string& name) {
  Block image = node(BlockType::image);
  // The image stores the prefixed form that blobIdOf takes apart, whereas an attachment stores the
  // bare id.
  image.data["url"] = std::string(kBlobUrlPrefix) + blobId;
  image.data["align"] = "left";
  image.data["name"] = name;
  return image;
}

Block attachmentNode(const std::string& blobId, const std::string& mime, const std::string& name, std::int64_t size) {
  Block attachment = node(BlockType::attachment);
  attachment.data["blobId"] = blobId;
  attachment.data["name"] = name;
  attachment.data["size"] = size;
  attachment.data["mime"] = mime;
  return attachment;
}

bool isCompleteTable(const Block& table) {
  if (!integerAt(table.data, "colsLen") || !integerAt(table.data, "rowsLen")) return false;
  const auto cols = table.data.at("colsLen").get<std::int64_t>();
  const auto rows = table.data.at("rowsLen").get<std::int64_t>();
  // With both lengths capped at 100000 the product below is at most 10,000,000,000, which fits 64
  // bits. Zero is allowed, so a table of 0 columns without children passes.
  if (cols < 0 || rows < 0 || cols > 100000 || rows > 100000) return false;
  if (static_cast<std::int64_t>(table.children.size()) != cols * rows) return false;
  return std::all_of(table.children.begin(), table.children.end(), [](const Block& cell) {
    return integerAt(cell.data, "colPosition") && integerAt(cell.data, "rowPosition");
  });
}

NoteDocument emptyNoteDocument() {
  NoteDocument doc;
  doc.root.children.push_back(paragraphNode());
  return doc;
}

} // namespace velmo
