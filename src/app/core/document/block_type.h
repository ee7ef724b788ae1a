#pragma once

#include "core/document/name_table.h"

#include <array>
#include <optional>
#include <string_view>

namespace velmo {

// The block types the program reads, writes and draws. A stored type outside this list stays as it is in
// Block::type (the editor shows such a block as one opaque unit), so the stored name is the block's identity and
// this enum is the program's name for the ones it knows.
enum class BlockType {
  page,
  paragraph,
  heading,
  todoList,
  bulletedList,
  numberedList,
  quote,
  code,
  divider,
  table,
  tableCell,
  image,
  attachment,
};

// The one table of stored names, in the enum's order.
inline constexpr std::array<std::string_view, 13> kBlockTypeNames = {
    "page", "paragraph", "heading", "todo_list",  "bulleted_list", "numbered_list", "quote",
    "code", "divider",   "table",   "table/cell", "image",         "attachment",
};

constexpr std::string_view blockTypeName(BlockType type) {
  return kBlockTypeNames[static_cast<std::size_t>(type)];
}

// The type a stored name stands for; nullopt for a name the program does not know.
constexpr std::optional<BlockType> blockTypeNamed(std::string_view name) {
  return enumNamed<BlockType>(kBlockTypeNames, name);
}

// True when the stored name is the name of `type` (no lookup: one comparison).
constexpr bool isBlockType(std::string_view name, BlockType type) {
  return name == blockTypeName(type);
}

// Types whose blocks hold a text ("delta"); the others are atomic (divider, image, attachment) or containers.
constexpr bool holdsText(BlockType type) {
  switch (type) {
  case BlockType::paragraph:
  case BlockType::heading:
  case BlockType::todoList:
  case BlockType::bulletedList:
  case BlockType::numberedList:
  case BlockType::quote:
  case BlockType::code:
    return true;
  default:
    return false;
  }
}

} // namespace velmo
