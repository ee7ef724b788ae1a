#pragma once

#include "core/document/block_type.h"
#include "core/document/inline_style.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo {

// Key order and number forms of a stored note must survive a read/write cycle byte for byte.
using DocJson = nlohmann::ordered_json;

// One styled piece of a block's text. Attributes hold only non-null entries.
struct TextRun {
  std::string text;
  DocJson attributes = DocJson::object();
};

using Delta = std::vector<TextRun>;

// Attribute objects compare as key sets: {"bold":true,"italic":true} equals {"italic":true,"bold":true}.
bool sameAttributes(const DocJson& a, const DocJson& b);
// A style counts only when its value is exactly true; false and absent mean the same.
bool attributeSet(const DocJson& attributes, std::string_view key);
inline bool attributeSet(const DocJson& attributes, InlineStyle style) {
  return attributeSet(attributes, inlineStyleKey(style));
}
// Turns an on/off style on in a run's attributes.
inline void setStyleOn(DocJson& attributes, InlineStyle style) {
  attributes[std::string(inlineStyleKey(style))] = true;
}
// The attributes of a run with nothing but `style` on.
inline DocJson styleAttributes(InlineStyle style) {
  DocJson attributes = DocJson::object();
  setStyleOn(attributes, style);
  return attributes;
}

// Reads a stored "delta" array. Entries that are not objects, "retain"/"delete" entries and entries without a text
// "insert" contribute no characters; anything that is not an array reads as the empty text.
Delta readDelta(const DocJson& value);
// Drops empty runs and null attributes and merges neighbours whose attributes are equal.
Delta normalizedDelta(const Delta& runs);
// The stored form of normalizedDelta(runs).
DocJson deltaJson(const Delta& runs);
// Characters of all runs without styles.
std::string deltaText(const Delta& runs);

// The one reader of a stored "delta": calls visit(text, attributes) for each entry that inserts text, in stored order
// and as stored (empty texts included; attributes an empty object when absent or not an object). Entries that are not
// objects, "retain"/"delete" entries and entries without a text "insert" are passed over; a value that is not an
// array has no runs. Everything that reads runs (the block tree, the Qt text writer, plain text, Markdown) goes
// through here, so they all agree on what a stored text says.
template <typename Visit> void forEachRun(const DocJson& delta, Visit&& visit) {
  if (!delta.is_array()) return;
  static const DocJson kNoAttributes = DocJson::object();
  for (const DocJson& entry : delta) {
    if (!entry.is_object()) continue;
    const auto insert = entry.find("insert");
    if (insert == entry.end() || !insert->is_string()) continue;
    const auto attributes = entry.find("attributes");
    visit(insert->template get_ref<const std::string&>(),
          attributes != entry.end() && attributes->is_object() ? *attributes : kNoAttributes);
  }
}

// A node of the note's block tree. "data" keeps the stored attributes in their order, "delta" included.
struct Block {
  std::string type;
  std::vector<Block> children;
  DocJson data = DocJson::object();

  // A text block is one whose data carries a "delta" array.
  bool hasText() const;
  Delta text() const;
  void setText(const Delta& runs);
  // Non-null attribute, or nullptr.
  const DocJson* attribute(std::string_view key) const;
  // True when the stored type is the name of `known`.
  bool is(BlockType known) const { return isBlockType(type, known); }

  // nullopt when the value is not a readable block (not an object, "type" not a string, "children" or "data" of the
  // wrong type, nesting deeper than kMaxDepth). Missing or null "data"/"children" read as empty.
  static std::optional<Block> fromJson(const DocJson& value);
  // "type", then "children" when there are any, then "data" when it has a non-null entry; null entries are dropped.
  DocJson toJson() const&;
  // The same, taking the values over instead of copying them.
  DocJson toJson() &&;
};

// The compact text of block.toJson() (no tree built), and the same in parts for writers that put a document
// together from blocks converted earlier: the head `{"type":…`, then `,"children":[…]` when there are children,
// then the tail (the "data" member and the closing brace).
void appendBlockText(std::string& out, const Block& block);
void appendBlockHead(std::string& out, const Block& block);
void appendBlockTail(std::string& out, const Block& block);
// The compact text of any value, as value.dump() writes it.
std::string compactText(const DocJson& value);

// Nesting limit of readable documents, so that no reader or writer recurses without bound on hostile input.
inline constexpr int kMaxDocumentDepth = 200;

// The stored note body: {"document": root}, the root being a "page" block.
struct NoteDocument {
  Block root{std::string(blockTypeName(BlockType::page)), {}, DocJson::object()};

  // Tolerant reading; nullopt when the value is not an object with a readable "document" block.
  static std::optional<NoteDocument> fromJson(const DocJson& value);
  // The same, taking the parts of `value` over instead of copying them; `value` is left unspecified.
  static std::optional<NoteDocument> fromJson(DocJson&& value);
  // Parses JSON text first; nullopt on malformed text as well.
  static std::optional<NoteDocument> parse(std::string_view text);
  DocJson toJson() const&;
  DocJson toJson() &&;
  // Compact JSON text, the form whose equality means "unchanged".
  std::string toText() const;
};

// Thrown by readers that cannot continue on a document that is not readable.
struct DocumentFormatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

} // namespace velmo
