/*
 * Writes a note's block tree as Markdown and lists the attachments it refers to. MarkdownWriter
 * walks the tree recursively: blocks joins siblings, block picks the form by type, and nested
 * indents the children. noteAttachments makes a separate walk over the same tree. Both walks get
 * file names from nameOf, so a block's link text and its entry in the map follow the same naming
 * rule.
 */
#include "features/editor/markdown_encoder.h"

#include "features/editor/block_nodes.h"

#include <algorithm>
#include <cstdint>
#include <map>

namespace velmo {
namespace {

// Bounds the rows, the columns and their product, so a damaged size attribute cannot cause a huge
// loop.
constexpr std::int64_t kMaxTableCells = 1'000'000;

// Encoders used at the top and in nested lists include the program's own; table cells use the plain set only.
enum class EncoderSet { program, component };

std::string stringAttribute(const Block& block, const char* key) {
  const DocJson* value = block.attribute(key);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

// Fractions are cut toward zero, so 2.9 reads as 2; a missing or non-numeric value gives nullopt
// and the caller picks the default.
std::optional<std::int64_t> integerAttribute(const Block& block, const char* key) {
  const DocJson* value = block.attribute(key);
  if (value == nullptr || !value->is_number()) return std::nullopt;
  if (value->is_number_float()) return static_cast<std::int64_t>(value->get<double>());
  return value->get<std::int64_t>();
}

// Called before and after a run. The marks read the same in both directions, so one function can
// open and close them.
void appendEmphasis(std::string& out, const DocJson& attributes) {
  const bool bold = attributeSet(attributes, "bold");
  const bool italic = attributeSet(attributes, "italic");
  if (bold && italic) {
    out += "***";
  } else if (bold) {
    out += "**";
  } else if (italic) {
    out += "_";
  }
}

std::string inlineText(const Block& block) {
  std::string out;
  for (const auto& run : block.text()) {
    const DocJson& attributes = run.attributes;
    if (attributes.empty()) {
      out += run.text;
      continue;
    }
    const bool strike = attributeSet(attributes, "strikethrough");
    const bool underline = attributeSet(attributes, "underline");
    const bool code = attributeSet(attributes, "code");
    const auto href = attributes.find("href");
    const bool link = href != attributes.end();
    // Marks open in this order and close in reverse, so they nest properly: struck-through code
    // "x" becomes ~~`x`~~, and a bold link becomes **[text](href)**.
    appendEmphasis(out, attributes);
    if (strike) out += "~~";
    if (underline) out += "<u>";
    if (code) out += '`';
    if (link) out += '[';
    out += run.text;
    if (link) {
      out += "](";
      out += href->is_string() ? href->get<std::string>() : href->dump();
      out += ')';
    }
    if (code) out += '`';
    if (underline) out += "</u>";
    if (strike) out += "~~";
    appendEmphasis(out, attributes);
  }
  return out;
}

std::string plainText(const Block& block) { return deltaText(block.text()); }

// Keeps a reference to the name lookup, which must therefore outlive the writer.
class MarkdownWriter {
 public:
  explicit MarkdownWriter(const BlobNameLookup& blobName) : blobName_(blobName) {}

  // Blocks under one parent, with a line break between them when `separate` is set.
  std::string blocks(const std::vector<Block>& list, EncoderSet set, bool separate, bool inTable) {
    std::string out;
    for (std::size_t i = 0; i < list.size(); ++i) {
      out += block(list[i], set, i + 1 < list.size(), inTable);
      // Paragraphs already end in a line break, so this one makes the blank line between them: "a"
      // and "b" give "a\n\nb\n".
      if (separate && i + 1 < list.size()) out += '\n';
    }
    return out;
  }

 private:
  std::string block(const Block& b, EncoderSet set, bool followed, bool inTable) {
    const std::string& type = b.type;
    // Attachments are written under the program set alone. In a table cell they match no case
    // below and come out empty, whereas images are handled under either set.
    if (set == EncoderSet::program) {
      if (type == "image") return image(b);
      if (type == "attachment") return attachment(b);
    }
    if (type == "code") return code(b);
    if (type == "image") return image(b);
    if (type == "paragraph") return inlineText(b) + (inTable ? "" : "\n") + nested(b, set);
    if (type == "heading") return heading(b, followed);
    if (type == "bulleted_list") return "* " + inlineText(b) + "\n" + nested(b, set);
    if (type == "numbered_list") {
      const auto number = integerAttribute(b, "number");
      return (number ? std::to_string(*number) : std::string("1")) + ". " + inlineText(b) + "\n" + nested(b, set);
    }
    if (type == "todo_list") {
      const DocJson* checked = b.attribute("checked");
      const bool done = checked != nullptr && checked->is_boolean() && checked->get<bool>();
      return std::string(done ? "- [x]" : "- [ ]") + " " + inlineText(b) + "\n" + nested(b, set);
    }
    if (type == "quote") return "> " + inlineText(b) + "\n" + nested(b, set);
    if (type == "divider") return "---\n";
    if (type == "table") return table(b, followed);
    // A block of an unknown type writes nothing, and neither do its children.
    return {};
  }

  // Puts a tab before each non-empty line of the children's text. Every level of nesting runs
  // through here again, so a grandchild ends up with two tabs.
  std::string nested(const Block& b, EncoderSet set) {
    if (b.children.empty()) return {};
    const std::string inner = blocks(b.children, set, true, false);
    if (inner.empty()) return {};
    std::string out;
    out.reserve(inner.size() + 8);
    std::size_t start = 0;
    while (true) {
      const std::size_t end = inner.find('\n', start);
      const std::size_t stop = end == std::string::npos ? inner.size() : end;
      // Blank lines stay free of tabs: "* a\n\n* b\n" becomes "\t* a\n\n\t* b\n".
      if (stop > start) out += '\t';
      out.append(inner, start, stop - start);
      if (end == std::string::npos) break;
      out += '\n';
      start = end + 1;
    }
    return out;
  }

  // The level defaults to 1 and is held within 1 to 6, so 9 gives six marks. The line break is
  // left off when no sibling follows.
  std::string heading(const Block& b, bool followed) {
    const auto level = std::clamp<std::int64_t>(integerAttribute(b, "level").value_or(1), 1, 6);
    return std::string(static_cast<std::size_t>(level), '#') + " " + inlineText(b) + (followed ? "\n" : "");
  }

  // Uses the text without its inline styles, since marks such as ** would show literally inside a
  // code fence.
  std::string code(const Block& b) {
    return "```" + stringAttribute(b, "language") + "\n" + plainText(b) + "\n```\n";
  }

  std::string image(const Block& b) {
    const DocJson* url = b.attribute("url");
    if (url != nullptr) {
      // A picture stored as a blob links to its exported file name; any other address is written
      // as it stands.
      if (const auto blobId = blobIdOf(*url)) {
        const std::string name = nameOf(b, *blobId, blobName_);
        return "![" + name + "](" + attachmentLink(name) + ")\n";
      }
    }
    return "![](" + stringAttribute(b, "url") + ")\n";
  }

  std::string attachment(const Block& b) {
    const std::string name = nameOf(b, stringAttribute(b, "blobId"), blobName_);
    return "[" + name + "](" + attachmentLink(name) + ")\n";
  }

  // Cells are found by their position attributes, not by their order among the children. Two rows
  // of two cells give "|a|b|\n|-|-|\n|c|d|", with a final line break if another block follows.
  std::string table(const Block& b, bool followed) {
    const auto rows = integerAttribute(b, "rowsLen").value_or(0);
    const auto cols = integerAttribute(b, "colsLen").value_or(0);
    // Each size is checked before the product, which keeps the multiplication at 10^12 or less and
    // far from overflow.
    if (rows < 1 || cols < 1 || rows > kMaxTableCells || cols > kMaxTableCells || rows * cols > kMaxTableCells) {
      return {};
    }
    std::map<std::pair<std::int64_t, std::int64_t>, const Block*> cells;
    for (const auto& cell : b.children) {
      const auto col = integerAttribute(cell, "colPosition");
      const auto row = integerAttribute(cell, "rowPosition");
      // Cells without both positions are ignored, and emplace keeps the first of two cells that
      // claim the same place.
      if (col && row) cells.emplace(std::make_pair(*col, *row), &cell);
    }
    std::string out;
    for (std::int64_t row = 0; row < rows; ++row) {
      for (std::int64_t col = 0; col < cols; ++col) {
        const auto it = cells.find({col, row});
        const std::string text =
            it == cells.end() ? std::string() : blocks(it->second->children, EncoderSet::component, false, true);
        // An empty or absent cell becomes a space, so a row of two empty cells reads "| | |".
        out += text.empty() ? "| " : "|" + text;
      }
      out += "|\n";
      if (row == 0) {
        std::string separator;
        // Starts at 1 because the closing "|-|" supplies the last column: two columns give "|-"
        // plus "|-|".
        for (std::int64_t col = 1; col < cols; ++col) separator += "|-";
        out += separator + "|-|\n";
      }
    }
    // Each row ended with a line break; the last one is dropped here and put back only when a
    // sibling follows.
    out.pop_back();
    if (followed) out += '\n';
    return out;
  }

  const BlobNameLookup& blobName_;
};

// Walks depth first, parents before children. `stop` is shared by the whole recursion: an
// attachment whose blobId is not a string ends the walk everywhere, and the entries found so far
// are kept.
void collectAttachments(const Block& block, const BlobNameLookup& blobName, AttachmentMap& map, bool& stop) {
  if (stop) return;
  std::optional<std::string> id;
  if (block.type == "attachment") {
    if (const DocJson* blobId = block.attribute("blobId")) {
      if (!blobId->is_string()) {
        stop = true;
        return;
      }
      id = blobId->get<std::string>();
    }
  } else if (const DocJson* url = block.attribute("url")) {
    id = blobIdOf(*url);
  }
  if (id) {
    std::string name = nameOf(block, *id, blobName);
    const auto it = std::find_if(map.begin(), map.end(), [&](const auto& entry) { return entry.first == *id; });
    if (it == map.end()) {
      map.emplace_back(*id, std::move(name));
    } else {
      // A blob used twice keeps its first place in the map but takes the later name.
      it->second = std::move(name);
    }
  }
  for (const auto& child : block.children) collectAttachments(child, blobName, map, stop);
}

}  // namespace

std::string docToMarkdown(const NoteDocument& document, const BlobNameLookup& blobName) {
  return MarkdownWriter(blobName).blocks(document.root.children, EncoderSet::program, true, false);
}

std::string docToMarkdown(const DocJson& document, const BlobNameLookup& blobName) {
  const auto note = NoteDocument::fromJson(document);
  if (!note) throw DocumentFormatError("the note document cannot be read");
  return docToMarkdown(*note, blobName);
}

// Unlike docToMarkdown, which throws, an unreadable document gives an empty map here.
AttachmentMap noteAttachments(const DocJson& document, const BlobNameLookup& blobName) {
  AttachmentMap map;
  const auto note = NoteDocument::fromJson(document);
  if (!note) return map;
  bool stop = false;
  collectAttachments(note->root, blobName, map, stop);
  return map;
}

// Tries the block's own name, then the stored name, then falls back to the id. Empty names count
// as missing at both steps.
std::string nameOf(const Block& block, const std::string& blobId, const BlobNameLookup& blobName) {
  if (const DocJson* name = block.attribute("name"); name != nullptr && name->is_string() && !name->get_ref<const std::string&>().empty()) {
    return name->get<std::string>();
  }
  if (blobName) {
    if (auto stored = blobName(blobId); stored && !stored->empty()) return *stored;
  }
  return blobId;
}

// Escapes just the characters that could end a Markdown link target early: "a (1).pdf" becomes
// "attachments/a%20%281%29.pdf".
std::string attachmentLink(const std::string& name) {
  std::string out = "attachments/";
  out.reserve(out.size() + name.size() + 8);
  for (const char c : name) {
    switch (c) {
      case ' ': out += "%20"; break;
      case '(': out += "%28"; break;
      case ')': out += "%29"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace velmo
