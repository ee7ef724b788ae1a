/*
 * Writes a stored note as Markdown and lists the attachments it names. docToMarkdown and
 * noteAttachments first pass the document through readableRoot, which checks the whole tree, so
 * the later walks can read types without checking and recurse without a depth test. MarkdownWriter
 * then appends to an output string: blocks calls block for each entry, block calls nested for
 * children, and nested calls blocks again. collectAttachments walks the same tree on its own,
 * sharing a map and a stop flag between its calls.
 */
#include "core/document/markdown_encoder.h"

#include "core/document/block_nodes.h"
#include "core/document/block_type.h"
#include "core/document/link_url.h"

#include <algorithm>
#include <cstdint>
#include <map>

namespace velmo {
namespace {

constexpr std::int64_t kMaxTableCells = 1'000'000;

// Encoders used at the top and in nested lists include the program's own; table cells use the plain set only.
enum class EncoderSet { program, component };

// The encoder reads the stored JSON in place: a 10,000-block note is encoded without copying it into Blocks.
const DocJson* attributeOf(const DocJson& node, const char* key) {
  const auto data = node.find("data");
  if (data == node.end() || !data->is_object()) return nullptr;
  const auto value = data->find(key);
  // A JSON null counts as absent, so callers fall back to their defaults for it.
  return value == data->end() || value->is_null() ? nullptr : &*value;
}

const std::string& typeOf(const DocJson& node) {
  // at() throws when the key is missing and get_ref when the value is not a string, so readable
  // has to accept the tree before this is called.
  return node.at("type").get_ref<const std::string&>();
}

const DocJson* childrenOf(const DocJson& node) {
  const auto children = node.find("children");
  return children == node.end() || !children->is_array() || children->empty() ? nullptr : &*children;
}

// The same shape rules as Block::fromJson, checked without building anything.
bool readable(const DocJson& node, int depth) {
  if (depth > kMaxDocumentDepth || !node.is_object()) return false;
  const auto type = node.find("type");
  if (type == node.end() || !type->is_string()) return false;
  if (const auto data = node.find("data"); data != node.end() && !data->is_null() && !data->is_object()) return false;
  const auto children = node.find("children");
  if (children == node.end() || children->is_null()) return true;
  if (!children->is_array()) return false;
  // One bad block at any depth makes the whole document unreadable, rather than being left out of
  // the result.
  return std::all_of(children->begin(), children->end(),
                     [&](const DocJson& child) { return readable(child, depth + 1); });
}

std::string stringAttribute(const DocJson& node, const char* key) {
  const DocJson* value = attributeOf(node, key);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

std::optional<std::int64_t> integerAttribute(const DocJson& node, const char* key) {
  const DocJson* value = attributeOf(node, key);
  if (value == nullptr || !value->is_number()) return std::nullopt;
  // The cast drops the fraction, so 2.0 and 2.7 both read as 2.
  if (value->is_number_float()) return static_cast<std::int64_t>(value->get<double>());
  return value->get<std::int64_t>();
}

// A stored link as the exported file may point to it: what the editor would open (web, mail or phone; anything else
// is dropped or read as a web address), percent-encoded throughout and with parentheses encoded too, so that the
// address cannot end the Markdown link and start another. None when the editor would open nothing.
std::optional<std::string> linkTarget(const std::string& href) {
  const std::optional<QUrl> url = openableUrl(QString::fromStdString(href));
  if (!url) return std::nullopt;
  // FullyEncoded leaves parentheses in a path alone, hence the second step: "/a(b)" becomes
  // "/a%28b%29".
  QString encoded = url->toString(QUrl::FullyEncoded);
  encoded.replace(u'(', QLatin1String("%28")).replace(u')', QLatin1String("%29"));
  return encoded.toStdString();
}

// Called before and after the text with the same attributes, so the marker that opens a run also
// closes it.
void appendEmphasis(std::string& out, const DocJson& attributes) {
  const bool bold = attributeSet(attributes, InlineStyle::bold);
  const bool italic = attributeSet(attributes, InlineStyle::italic);
  if (bold && italic) {
    out += "***";
  } else if (bold) {
    out += "**";
  } else if (italic) {
    out += "_";
  }
}

void appendRun(std::string& out, const std::string& text, const DocJson& attributes) {
  if (!attributes.is_object() || attributes.empty()) {
    out += text;
    return;
  }
  const bool strike = attributeSet(attributes, InlineStyle::strikethrough);
  const bool underline = attributeSet(attributes, InlineStyle::underline);
  const bool code = attributeSet(attributes, InlineStyle::code);
  const auto href = attributes.find(std::string(inlineStyleKey(InlineStyle::link)));
  // An address that cannot be opened leaves no target, and the run keeps its text and other styles
  // without a link.
  const std::optional<std::string> target =
      href != attributes.end() && href->is_string() ? linkTarget(href->get_ref<const std::string&>()) : std::nullopt;
  const bool link = target.has_value();
  appendEmphasis(out, attributes);
  if (strike) out += "~~";
  if (underline) out += "<u>";
  if (code) out += '`';
  if (link) out += '[';
  out += text;
  // Marks close in the reverse of the order they opened, which keeps them nested: bold struck text
  // "a" gives "**~~a~~**".
  if (link) {
    out += "](" + *target + ')';
  }
  if (code) out += '`';
  if (underline) out += "</u>";
  if (strike) out += "~~";
  appendEmphasis(out, attributes);
}

// Calls `visit(text, attributes)` for the block's text runs as the editor shows them: empty runs dropped and
// neighbours with equal attributes merged.
template <typename Visit> void forEachShownRun(const DocJson& node, Visit&& visit) {
  const DocJson* delta = attributeOf(node, "delta");
  if (delta == nullptr) return;
  std::string pending;
  // Points at attributes handed to the callback and is read again on later calls and after the
  // walk, so forEachRun must pass references that outlive the callback.
  const DocJson* pendingAttributes = nullptr;
  forEachRun(*delta, [&](const std::string& text, const DocJson& attributes) {
    // Dropped before the comparison, so bold "a", an empty plain run and bold "b" join and give
    // "**ab**" instead of "**a****b**".
    if (text.empty()) return;
    if (pendingAttributes != nullptr && sameAttributes(*pendingAttributes, attributes)) {
      pending += text;
      return;
    }
    if (pendingAttributes != nullptr) visit(pending, *pendingAttributes);
    pending = text;
    pendingAttributes = &attributes;
  });
  // A run is passed on once a different one follows, so the last is still waiting here.
  if (pendingAttributes != nullptr) visit(pending, *pendingAttributes);
}

void appendInline(std::string& out, const DocJson& node) {
  forEachShownRun(node, [&](const std::string& text, const DocJson& attributes) { appendRun(out, text, attributes); });
}

std::string nameFor(const DocJson& node, const std::string& blobId, const BlobNameLookup& blobName) {
  if (const DocJson* name = attributeOf(node, "name");
      name != nullptr && name->is_string() && !name->get_ref<const std::string&>().empty()) {
    return name->get<std::string>();
  }
  // An empty std::function throws when called, and the lookup is empty by default.
  if (blobName) {
    if (auto stored = blobName(blobId); stored && !stored->empty()) return *stored;
  }
  return blobId;
}

// Appends the Markdown of a tree of blocks. It keeps references to the two lookups, not copies, so
// it must not outlive them.
class MarkdownWriter {
public:
  MarkdownWriter(const BlobNameLookup& blobName, const BlobNameLookup& copiedAs)
      : blobName_(blobName), copiedAs_(copiedAs) {}

  // Blocks under one parent, with a line break between them when `separate` is set.
  void blocks(std::string& out, const DocJson* list, EncoderSet set, bool separate, bool inTable) {
    if (list == nullptr) return;
    const std::size_t count = list->size();
    for (std::size_t i = 0; i < count; ++i) {
      // The last block is told that nothing follows, since headings and tables end their last line
      // only when something does. Paragraphs "a" and "b" with `separate` give "a\n\nb\n": each
      // ends its own line, and the break added between them makes the blank one.
      block(out, (*list)[i], set, i + 1 < count, inTable);
      if (separate && i + 1 < count) out += '\n';
    }
  }

private:
  void block(std::string& out, const DocJson& node, EncoderSet set, bool followed, bool inTable) {
    const std::optional<BlockType> type = blockTypeNamed(typeOf(node));
    // A type the program does not know is left out together with its children.
    if (!type) return;
    switch (*type) {
    case BlockType::paragraph:
      appendInline(out, node);
      // A line break would end the table row, so a paragraph in a cell goes without one.
      if (!inTable) out += '\n';
      nested(out, node, set);
      return;
    case BlockType::heading: {
      // A missing level reads as 1, 0 becomes 1 and 9 becomes 6, which keeps to the range Markdown
      // headings have.
      const auto level = std::clamp<std::int64_t>(integerAttribute(node, "level").value_or(1), 1, 6);
      out.append(static_cast<std::size_t>(level), '#');
      out += ' ';
      appendInline(out, node);
      if (followed) out += '\n';
      return;
    }
    case BlockType::bulletedList:
      listItem(out, node, set, "* ");
      return;
    case BlockType::numberedList: {
      const auto number = integerAttribute(node, "number");
      // The stored number is used as it is; items are not counted here, so neighbours without a
      // number all get "1. ".
      listItem(out, node, set, (number ? std::to_string(*number) : std::string("1")) + ". ");
      return;
    }
    case BlockType::todoList: {
      const DocJson* checked = attributeOf(node, "checked");
      const bool done = checked != nullptr && checked->is_boolean() && checked->get<bool>();
      listItem(out, node, set, done ? "- [x] " : "- [ ] ");
      return;
    }
    case BlockType::quote:
      listItem(out, node, set, "> ");
      return;
    case BlockType::divider:
      out += "---\n";
      return;
    case BlockType::code:
      out += "```" + stringAttribute(node, "language") + "\n";
      // Styles are ignored because Markdown shows marks inside a fence literally.
      forEachShownRun(node, [&](const std::string& text, const DocJson&) { out += text; });
      out += "\n```\n";
      return;
    case BlockType::image:
      image(out, node);
      return;
    case BlockType::attachment:
      // Table cells use the component set, so an attachment there writes nothing. Elsewhere "a
      // b.pdf" with no copy name gives "[a b.pdf](attachments/a%20b.pdf)".
      if (set == EncoderSet::program) {
        const std::string blobId = stringAttribute(node, "blobId");
        const std::string name = nameFor(node, blobId, blobName_);
        out += "[" + name + "](" + linkOf(blobId, name) + ")\n";
      }
      return;
    case BlockType::table:
      table(out, node, followed);
      return;
    // A cell's content is written by table, which goes straight to the cell's children; met
    // anywhere else, a cell or a nested page gives nothing.
    case BlockType::page:
    case BlockType::tableCell:
      return;
    }
  }

  void listItem(std::string& out, const DocJson& node, EncoderSet set, const std::string& marker) {
    out += marker;
    appendInline(out, node);
    out += '\n';
    nested(out, node, set);
  }

  void nested(std::string& out, const DocJson& node, EncoderSet set) {
    const DocJson* children = childrenOf(node);
    if (children == nullptr) return;
    // The children are encoded apart first so that their finished lines can be indented. Each
    // level adds one tab to lines that already carry the tabs of deeper levels, so a grandchild
    // ends up with two.
    std::string inner;
    blocks(inner, children, set, true, false);
    std::size_t start = 0;
    while (start <= inner.size()) {
      const std::size_t end = inner.find('\n', start);
      const std::size_t stop = end == std::string::npos ? inner.size() : end;
      // Blank lines get no tab: "* a\n\n* b\n" becomes "\t* a\n\n\t* b\n". After the final line
      // break start equals the size, find gives npos and the loop ends with nothing added.
      if (stop > start) out += '\t';
      out.append(inner, start, stop - start);
      if (end == std::string::npos) break;
      out += '\n';
      start = end + 1;
    }
  }

  void image(std::string& out, const DocJson& node) {
    if (const DocJson* url = attributeOf(node, "url")) {
      if (const auto blobId = blobIdOf(*url)) {
        const std::string name = nameFor(node, *blobId, blobName_);
        out += "![" + name + "](" + linkOf(*blobId, name) + ")\n";
        return;
      }
    }
    // Reached for a url that names no blob or is missing; when it cannot be opened the result is
    // "![]()".
    out += "![](" + linkTarget(stringAttribute(node, "url")).value_or(std::string()) + ")\n";
  }

  void table(std::string& out, const DocJson& node, bool followed) {
    const auto rows = integerAttribute(node, "rowsLen").value_or(0);
    const auto cols = integerAttribute(node, "colsLen").value_or(0);
    // Each side is tested before the product, so two values of at most 1,000,000 multiply to at
    // most 10^12 and cannot overflow 64 bits.
    if (rows < 1 || cols < 1 || rows > kMaxTableCells || cols > kMaxTableCells || rows * cols > kMaxTableCells) {
      return;
    }
    std::map<std::pair<std::int64_t, std::int64_t>, const DocJson*> cells;
    if (const DocJson* children = childrenOf(node)) {
      for (const auto& cell : *children) {
        const auto col = integerAttribute(cell, "colPosition");
        const auto row = integerAttribute(cell, "rowPosition");
        // emplace keeps the first cell at a position and ignores later ones. A cell outside the
        // stored size is never looked up.
        if (col && row) cells.emplace(std::make_pair(*col, *row), &cell);
      }
    }
    for (std::int64_t row = 0; row < rows; ++row) {
      for (std::int64_t col = 0; col < cols; ++col) {
        std::string text;
        if (const auto it = cells.find({col, row}); it != cells.end()) {
          blocks(text, childrenOf(*it->second), EncoderSet::component, false, true);
        }
        // An empty cell still takes a space, so its column stays in the row: "a" beside an empty
        // cell gives "|a| |".
        out += text.empty() ? "| " : "|" + text;
      }
      out += "|\n";
      if (row == 0) {
        // Markdown needs a separator under the header row. Three columns give "|-" twice and then
        // "|-|", which makes "|-|-|-|".
        for (std::int64_t col = 1; col < cols; ++col)
          out += "|-";
        out += "|-|\n";
      }
    }
    // At least one row was written, so the last character is a line break. It comes back only when
    // a block follows: a single cell "x" at the end gives "|x|\n|-|".
    out.pop_back();
    if (followed) out += '\n';
  }

  // The link of an attachment: the file its copy was written to when the export says, else its name.
  std::string linkOf(const std::string& blobId, const std::string& name) const {
    // The copy may have another name than the one shown, so a link's text and its target can
    // differ.
    std::optional<std::string> file = copiedAs_ ? copiedAs_(blobId) : std::nullopt;
    return attachmentLink(file.value_or(name));
  }

  const BlobNameLookup& blobName_;
  const BlobNameLookup& copiedAs_;
};

void collectAttachments(const DocJson& node, const BlobNameLookup& blobName, AttachmentMap& map, bool& stop) {
  if (stop) return;
  std::optional<std::string> id;
  if (isBlockType(typeOf(node), BlockType::attachment)) {
    if (const DocJson* blobId = attributeOf(node, "blobId")) {
      // Returning alone would skip just this block; the flag, shared by reference, makes the
      // remaining calls for siblings and other branches return at once.
      if (!blobId->is_string()) {
        stop = true;
        return;
      }
      id = blobId->get<std::string>();
    }
  } else if (const DocJson* url = attributeOf(node, "url")) {
    id = blobIdOf(*url);
  }
  if (id) {
    std::string name = nameFor(node, *id, blobName);
    const auto it = std::find_if(map.begin(), map.end(), [&](const auto& entry) { return entry.first == *id; });
    if (it == map.end()) {
      map.emplace_back(*id, std::move(name));
    } else {
      // The place stays but the later name wins: blob A named "x" and then "y" gives one entry, A
      // with "y".
      it->second = std::move(name);
    }
  }
  if (const DocJson* children = childrenOf(node)) {
    for (const auto& child : *children)
      collectAttachments(child, blobName, map, stop);
  }
}

// The result points into `document`, which has to stay alive while it is used.
const DocJson* readableRoot(const DocJson& document) {
  if (!document.is_object()) return nullptr;
  const auto root = document.find("document");
  if (root == document.end() || !readable(*root, 0)) return nullptr;
  return &*root;
}

} // namespace

std::string docToMarkdown(const NoteDocument& document, const BlobNameLookup& blobName,
                          const BlobNameLookup& copiedAs) {
  return docToMarkdown(document.toJson(), blobName, copiedAs);
}

std::string docToMarkdown(const DocJson& document, const BlobNameLookup& blobName, const BlobNameLookup& copiedAs) {
  const DocJson* root = readableRoot(document);
  if (root == nullptr) throw DocumentFormatError("the note document cannot be read");
  std::string out;
  // The root itself is not written, whatever its type; the output starts with its children.
  MarkdownWriter(blobName, copiedAs).blocks(out, childrenOf(*root), EncoderSet::program, true, false);
  return out;
}

AttachmentMap noteAttachments(const DocJson& document, const BlobNameLookup& blobName) {
  AttachmentMap map;
  const DocJson* root = readableRoot(document);
  if (root == nullptr) return map;
  bool stop = false;
  collectAttachments(*root, blobName, map, stop);
  return map;
}

std::string nameOf(const Block& block, const std::string& blobId, const BlobNameLookup& blobName) {
  return nameFor(block.toJson(), blobId, blobName);
}

std::string attachmentLink(const std::string& name) {
  std::string out = "attachments/";
  out.reserve(out.size() + name.size() + 8);
  for (const char c : name) {
    // Going byte by byte works for UTF-8, where the bytes of longer characters never equal a space
    // or a parenthesis.
    switch (c) {
    case ' ':
      out += "%20";
      break;
    case '(':
      out += "%28";
      break;
    case ')':
      out += "%29";
      break;
    default:
      out += c;
    }
  }
  return out;
}

} // namespace velmo
