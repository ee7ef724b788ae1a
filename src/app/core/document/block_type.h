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

// What a block of a type holds, which decides how every reader and the editor treat it.
enum class BlockShape {
  container, // only children (the page, a table, a table cell)
  text,      // a text ("delta") and no nested items
  listItem,  // a text, and nested items may follow it
  atomic,    // no text: the editor shows it as one object
};

struct BlockTypeEntry {
  std::string_view name; // the stored "type"
  BlockShape shape;
};

// The one table of block types, in the enum's order: a new type is one enumerator and one row here.
inline constexpr std::array<BlockTypeEntry, 13> kBlockTypes = {{
    {"page", BlockShape::container},
    {"paragraph", BlockShape::text},
    {"heading", BlockShape::text},
    {"todo_list", BlockShape::listItem},
    {"bulleted_list", BlockShape::listItem},
    {"numbered_list", BlockShape::listItem},
    {"quote", BlockShape::text},
    {"code", BlockShape::text},
    {"divider", BlockShape::atomic},
    {"table", BlockShape::container},
    {"table/cell", BlockShape::container},
    {"image", BlockShape::atomic},
    {"attachment", BlockShape::atomic},
}};
static_assert(kBlockTypes.size() == static_cast<std::size_t>(BlockType::attachment) + 1,
              "one row per block type, in the enum's order");

constexpr const BlockTypeEntry& blockTypeEntry(BlockType type) {
  return kBlockTypes[static_cast<std::size_t>(type)];
}

constexpr std::string_view blockTypeName(BlockType type) {
  return blockTypeEntry(type).name;
}

// The type a stored name stands for; nullopt for a name the program does not know.
constexpr std::optional<BlockType> blockTypeNamed(std::string_view name) {
  return enumNamed<BlockType>(kBlockTypes, name);
}

// True when the stored name is the name of `type` (no lookup: one comparison).
constexpr bool isBlockType(std::string_view name, BlockType type) {
  return name == blockTypeName(type);
}

// Types whose blocks hold a text ("delta").
constexpr bool holdsText(BlockType type) {
  const BlockShape shape = blockTypeEntry(type).shape;
  return shape == BlockShape::text || shape == BlockShape::listItem;
}

// List items: the only types under which nested items may follow.
constexpr bool holdsNestedItems(BlockType type) {
  return blockTypeEntry(type).shape == BlockShape::listItem;
}

// Types whose blocks the editor shows as one object (one replacement character) instead of editable text.
constexpr bool isAtomic(BlockType type) {
  return blockTypeEntry(type).shape == BlockShape::atomic;
}

} // namespace velmo
