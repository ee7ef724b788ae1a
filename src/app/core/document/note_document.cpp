/*
 * Converts stored notes between JSON and a tree of blocks, and writes the tree back as compact
 * text. Reading goes from NoteDocument through the recursive readBlock, which checks member types
 * and nesting, drops null attributes and brings a text delta into its normal form. Writing has two
 * routes that must agree on member order: toJson builds a JSON tree, while toText appends
 * characters to one string through the appendBlock functions. isStoredDelta and deltaJson are a
 * pair: a change to the stored form made in one has to be made in the other.
 */
#include "core/document/note_document.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace velmo {
namespace {

// Drops null members of the top level only: {"a":null,"b":{"c":null}} becomes {"b":{"c":null}}. A
// value that is not an object gives an empty object, so callers can look up members without
// checking the type again.
DocJson withoutNulls(const DocJson& object) {
  DocJson out = DocJson::object();
  if (!object.is_object()) return out;
  for (const auto& [key, value] : object.items()) {
    if (!value.is_null()) out[key] = value;
  }
  return out;
}

// Hands the object over untouched when it has no null member; otherwise `object`, being a named
// value here, selects the copying overload, which filters it.
DocJson withoutNulls(DocJson&& object) {
  if (!object.is_object()) return DocJson::object();
  const auto hasNull = std::any_of(object.begin(), object.end(), [](const DocJson& value) { return value.is_null(); });
  return hasNull ? withoutNulls(object) : std::move(object);
}

// True when `delta` is already what deltaJson(readDelta(delta)) gives (as every delta the program wrote is), so
// reading it need not build it again.
bool isStoredDelta(const DocJson& delta) {
  // Stands for absent attributes, so that a plain run can be compared with its neighbour like a
  // styled one.
  static const DocJson kNone = DocJson::object();
  const DocJson* previous = nullptr;
  for (const DocJson& entry : delta) {
    if (!entry.is_object() || entry.empty() || entry.size() > 2) return false;
    // The ordered object is a sequence in stored order, so front() and back() test the member
    // order too: "attributes" before "insert" is not what deltaJson writes and makes the delta be
    // rebuilt.
    const auto& members = entry.get_ref<const DocJson::object_t&>();
    const auto& insert = members.front();
    if (insert.first != "insert" || !insert.second.is_string() || insert.second.get_ref<const std::string&>().empty())
      return false;
    const DocJson* attributes = &kNone;
    if (members.size() == 2) {
      const auto& styles = members.back();
      if (styles.first != "attributes" || !styles.second.is_object() || styles.second.empty()) return false;
      if (std::any_of(styles.second.begin(), styles.second.end(), [](const DocJson& v) { return v.is_null(); }))
        return false;
      attributes = &styles.second;
    }
    // Neighbours with equal attributes would be merged by normalizedDelta:
    // [{"insert":"a"},{"insert":"b"}] compares kNone with itself, returns false here and is
    // rebuilt as [{"insert":"ab"}].
    if (previous != nullptr && sameAttributes(*previous, *attributes)) return false;
    previous = attributes;
  }
  return true;
}

// `value` is DocJson (its parts are taken over) or const DocJson (they are copied).
template <typename Value> std::optional<Block> readBlock(Value& value, int depth) {
  constexpr bool owned = !std::is_const_v<Value>;
  // The return type stays a reference, so nothing is copied here; whether the receiver moves or
  // copies follows from the kind of reference, which also picks the overload of withoutNulls
  // below.
  const auto take = [](auto& part) -> decltype(auto) {
    if constexpr (owned) {
      return std::move(part);
    } else {
      return std::as_const(part);
    }
  };
  // The root has depth 0, so 201 nested levels are readable and a block at depth 201 is refused.
  // The check comes before the children are visited, which bounds the recursion.
  if (depth > kMaxDocumentDepth || !value.is_object()) return std::nullopt;
  const auto type = value.find("type");
  if (type == value.end() || !type->is_string()) return std::nullopt;
  Block block;
  block.type = take(type->template get_ref<std::conditional_t<owned, std::string&, const std::string&>>());

  if (const auto data = value.find("data"); data != value.end() && !data->is_null()) {
    if (!data->is_object()) return std::nullopt;
    // Nulls go first, so a null "delta" is already gone when it is looked up below; a delta of
    // another non-array type stays in data as it is.
    block.data = withoutNulls(take(*data));
    if (const auto delta = block.data.find("delta"); delta != block.data.end() && delta->is_array()) {
      if (!isStoredDelta(*delta)) *delta = deltaJson(readDelta(*delta));
    }
  }
  if (const auto children = value.find("children"); children != value.end() && !children->is_null()) {
    if (!children->is_array()) return std::nullopt;
    block.children.reserve(children->size());
    for (auto& child : *children) {
      auto read = readBlock(child, depth + 1);
      // One unreadable child makes the whole tree unreadable, up to the root; leaving it out would
      // lose its content at the next write.
      if (!read) return std::nullopt;
      block.children.push_back(std::move(*read));
    }
  }
  return block;
}

// Handles what the direct writers do not: escapes, text outside ASCII and fractions. Output is not
// indented and non-ASCII characters are kept as they are; with the replace handler, invalid UTF-8
// turns into U+FFFD instead of raising an exception.
void appendJson(std::string& out, const DocJson& value) {
  // The serializer appends straight to `out`, without a temporary text per value.
  nlohmann::detail::serializer<DocJson> serializer(nlohmann::detail::output_adapter<char>(out), ' ',
                                                   DocJson::error_handler_t::replace);
  serializer.dump(value, false, false, 0);
}

void appendString(std::string& out, const std::string& text);

// What appendJson writes, without setting up the library's serializer for every value; numbers with a fraction
// keep the library's own form.
void appendValue(std::string& out, const DocJson& value) {
  switch (value.type()) {
  case DocJson::value_t::object: {
    out += '{';
    bool first = true;
    for (const auto& [key, member] : value.get_ref<const DocJson::object_t&>()) {
      if (!first) out += ',';
      first = false;
      appendString(out, key);
      out += ':';
      appendValue(out, member);
    }
    out += '}';
    return;
  }
  case DocJson::value_t::array: {
    out += '[';
    bool first = true;
    for (const DocJson& element : value.get_ref<const DocJson::array_t&>()) {
      if (!first) out += ',';
      first = false;
      appendValue(out, element);
    }
    out += ']';
    return;
  }
  case DocJson::value_t::string:
    appendString(out, value.get_ref<const std::string&>());
    return;
  case DocJson::value_t::boolean:
    out += value.get<bool>() ? "true" : "false";
    return;
  case DocJson::value_t::null:
    out += "null";
    return;
  case DocJson::value_t::number_integer:
  case DocJson::value_t::number_unsigned: {
    // The longest 64-bit values take 20 characters, sign included: -9223372036854775808 and
    // 18446744073709551615.
    std::array<char, 24> digits{};
    // Unsigned values have their own branch because those above 9223372036854775807 would come out
    // negative as std::int64_t.
    const auto end = value.is_number_unsigned()
                         ? std::to_chars(digits.begin(), digits.end(), value.get<std::uint64_t>()).ptr
                         : std::to_chars(digits.begin(), digits.end(), value.get<std::int64_t>()).ptr;
    out.append(digits.begin(), end);
    return;
  }
  default:
    appendJson(out, value);
  }
}

// Text of ASCII bytes from 0x20 up without quotes or backslashes needs no escaping and is copied
// whole. Other text goes to appendJson rather than appendValue, which would call back into this
// function without end.
void appendString(std::string& out, const std::string& text) {
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x80 && c != '"' && c != '\\';
  });
  if (!plain) {
    appendJson(out, DocJson(text));
    return;
  }
  out += '"';
  out += text;
  out += '"';
}

} // namespace

// Missing and empty attributes count as the same: null equals {}. With equal sizes and unique
// keys, finding each member of `a` in `b` with an equal value is enough; no search the other way
// is needed.
bool sameAttributes(const DocJson& a, const DocJson& b) {
  const bool aEmpty = !a.is_object() || a.empty();
  const bool bEmpty = !b.is_object() || b.empty();
  if (aEmpty || bEmpty) return aEmpty == bEmpty;
  if (a.size() != b.size()) return false;
  for (const auto& [key, value] : a.items()) {
    const auto other = b.find(key);
    if (other == b.end() || *other != value) return false;
  }
  return true;
}

bool attributeSet(const DocJson& attributes, std::string_view key) {
  if (!attributes.is_object()) return false;
  const auto it = attributes.find(std::string(key));
  return it != attributes.end() && it->is_boolean() && it->get<bool>();
}

// Empty runs stay in the result, since forEachRun reports them; normalizedDelta is the step that
// removes them.
Delta readDelta(const DocJson& value) {
  Delta runs;
  if (value.is_array()) runs.reserve(value.size());
  forEachRun(value, [&](const std::string& text, const DocJson& attributes) {
    runs.push_back(TextRun{text, withoutNulls(attributes)});
  });
  return runs;
}

Delta normalizedDelta(const Delta& runs) {
  Delta out;
  out.reserve(runs.size());
  for (const auto& run : runs) {
    // Skipped before the comparison below, so an empty run does not keep its neighbours apart:
    // bold "a", plain "" and bold "b" give one bold run "ab".
    if (run.text.empty()) continue;
    DocJson attributes = withoutNulls(run.attributes);
    if (!out.empty() && sameAttributes(out.back().attributes, attributes)) {
      out.back().text += run.text;
    } else {
      out.push_back(TextRun{run.text, std::move(attributes)});
    }
  }
  return out;
}

DocJson deltaJson(const Delta& runs) {
  DocJson out = DocJson::array();
  for (const auto& run : normalizedDelta(runs)) {
    DocJson entry = DocJson::object();
    // isStoredDelta relies on "insert" coming first and on plain runs having no "attributes"
    // member.
    entry["insert"] = run.text;
    if (!run.attributes.empty()) entry["attributes"] = run.attributes;
    out.push_back(std::move(entry));
  }
  return out;
}

std::string deltaText(const Delta& runs) {
  std::string text;
  for (const auto& run : runs)
    text += run.text;
  return text;
}

bool Block::hasText() const {
  const auto delta = data.find("delta");
  return delta != data.end() && delta->is_array();
}

// Built anew from data on each call, so changes to the returned runs reach the block only through
// setText.
Delta Block::text() const {
  const auto delta = data.find("delta");
  return delta == data.end() ? Delta{} : readDelta(*delta);
}

void Block::setText(const Delta& runs) {
  // An existing "delta" keeps its place among the attributes; a new one is added at the end.
  data["delta"] = deltaJson(runs);
}

// The pointer leads into data, so adding or removing attributes can make it dangle.
const DocJson* Block::attribute(std::string_view key) const {
  const auto it = data.find(std::string(key));
  if (it == data.end() || it->is_null()) return nullptr;
  return &*it;
}

std::optional<Block> Block::fromJson(const DocJson& value) {
  return readBlock(value, 0);
}

// Children come before data here, and appendBlockText writes them in the same order; the two must
// change together, or the built tree and the direct text would differ.
DocJson Block::toJson() const& {
  DocJson out = DocJson::object();
  out["type"] = type;
  if (!children.empty()) {
    DocJson list = DocJson::array();
    for (const auto& child : children)
      list.push_back(child.toJson());
    out["children"] = std::move(list);
  }
  DocJson written = withoutNulls(data);
  if (!written.empty()) out["data"] = std::move(written);
  return out;
}

// Leaves the block moved from. Each child is cast to an rvalue as well, otherwise the recursion
// would choose the copying overload.
DocJson Block::toJson() && {
  DocJson out = DocJson::object();
  out["type"] = std::move(type);
  if (!children.empty()) {
    DocJson list = DocJson::array();
    list.get_ref<DocJson::array_t&>().reserve(children.size());
    for (auto& child : children)
      list.push_back(std::move(child).toJson());
    out["children"] = std::move(list);
  }
  DocJson written = withoutNulls(std::move(data));
  if (!written.empty()) out["data"] = std::move(written);
  return out;
}

std::optional<NoteDocument> NoteDocument::fromJson(const DocJson& value) {
  if (!value.is_object()) return std::nullopt;
  const auto root = value.find("document");
  if (root == value.end()) return std::nullopt;
  auto block = Block::fromJson(*root);
  if (!block) return std::nullopt;
  return NoteDocument{std::move(*block)};
}

std::optional<NoteDocument> NoteDocument::fromJson(DocJson&& value) {
  if (!value.is_object()) return std::nullopt;
  const auto root = value.find("document");
  if (root == value.end()) return std::nullopt;
  // Block::fromJson takes a const value and would copy. As `value` is a named, non-const object
  // here, readBlock is instantiated in its owning form.
  auto block = readBlock(*root, 0);
  if (!block) return std::nullopt;
  return NoteDocument{std::move(*block)};
}

std::optional<NoteDocument> NoteDocument::parse(std::string_view text) {
  // Parsing depth is bounded by the reader below, but the parser itself must not throw on bad text.
  DocJson value = DocJson::parse(text, nullptr, false);
  // With exceptions turned off, the parser reports malformed text as a discarded value.
  if (value.is_discarded()) return std::nullopt;
  return fromJson(value);
}

DocJson NoteDocument::toJson() const& {
  DocJson out = DocJson::object();
  out["document"] = root.toJson();
  return out;
}

DocJson NoteDocument::toJson() && {
  DocJson out = DocJson::object();
  out["document"] = std::move(root).toJson();
  return out;
}

// Leaves the object open: the text is complete only once appendBlockTail has been called for the
// same block.
void appendBlockHead(std::string& out, const Block& block) {
  out += R"({"type":)";
  appendString(out, block.type);
}

void appendBlockTail(std::string& out, const Block& block) {
  bool first = true;
  // `first` stays true until a non-null entry turns up, so the member is opened only when it has
  // content: {"a":null,"b":1} gives ,"data":{"b":1}} and {"a":null} just the closing brace.
  for (const auto& [key, value] : block.data.items()) {
    if (value.is_null()) continue;
    out += first ? R"(,"data":{)" : ",";
    first = false;
    appendString(out, key);
    out += ':';
    appendValue(out, value);
  }
  if (!first) out += '}';
  out += '}';
}

std::string compactText(const DocJson& value) {
  std::string out;
  appendValue(out, value);
  return out;
}

void appendBlockText(std::string& out, const Block& block) {
  appendBlockHead(out, block);
  if (!block.children.empty()) {
    out += R"(,"children":[)";
    for (std::size_t i = 0; i < block.children.size(); ++i) {
      if (i > 0) out += ',';
      appendBlockText(out, block.children[i]);
    }
    out += ']';
  }
  appendBlockTail(out, block);
}

// Writes deltas as they stand in data; their normal form comes from readBlock and setText. Key
// order counts when two such texts are compared.
std::string NoteDocument::toText() const {
  std::string out = R"({"document":)";
  appendBlockText(out, root);
  out += '}';
  return out;
}

} // namespace velmo
