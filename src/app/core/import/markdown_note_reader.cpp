/*
 * Turns the text of one Markdown file into a note: title, tags, blocks and the list of files the
 * blocks name. The front matter is cut off first, cmark-gfm parses the rest into a tree, and a
 * builder walks that tree by node type. Nodes that hold text go through an inline collector, which
 * gathers styled runs and sets pictures and linked files aside to follow the block as blocks of
 * their own. Placeholder ids are indexes into the builder's file list, so that list may grow but
 * not be reordered. A depth passed down the calls bounds the recursion.
 */
#include "core/import/markdown_note_reader.h"

#include "core/document/block_nodes.h"
#include "core/document/block_type.h"
#include "core/import/front_matter.h"
#include "core/import/imported_blocks.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QUrl>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <cstring>
#include <memory>
#include <mutex>

namespace velmo {
namespace {

// Deeper structures (hostile input) are read as plain text or flattened, so that nothing recurses without bound.
constexpr int kMaxNesting = 48;
// From this depth on, a list inside an item follows the item instead of becoming its child.
constexpr int kMaxListDepth = 16;

struct NodeDeleter {
  void operator()(cmark_node* node) const { cmark_node_free(node); }
};
struct ParserDeleter {
  void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};
struct IterDeleter {
  void operator()(cmark_iter* iter) const { cmark_iter_free(iter); }
};

// Extension nodes such as tables get their type numbers at run time, when the extension registers,
// so they are told apart by name and cannot be switch cases.
bool isType(cmark_node* node, const char* name) {
  return std::strcmp(cmark_node_get_type_string(node), name) == 0;
}

// Copies the text out, since cmark owns the characters and frees them with the tree; a node
// without a literal gives an empty string.
std::string literalOf(cmark_node* node) {
  const char* literal = cmark_node_get_literal(node);
  return literal != nullptr ? std::string(literal) : std::string();
}

std::string urlOf(cmark_node* node) {
  const char* url = cmark_node_get_url(node);
  return url != nullptr ? std::string(url) : std::string();
}

// The characters of a subtree without any markup, walked without recursion.
std::string plainTextOf(cmark_node* node) {
  std::string text;
  const std::unique_ptr<cmark_iter, IterDeleter> iter(cmark_iter_new(node));
  for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
    if (event != CMARK_EVENT_ENTER) continue;
    cmark_node* current = cmark_iter_get_node(iter.get());
    switch (cmark_node_get_type(current)) {
    case CMARK_NODE_TEXT:
    case CMARK_NODE_CODE:
      text += literalOf(current);
      break;
    case CMARK_NODE_SOFTBREAK:
    case CMARK_NODE_LINEBREAK:
      text += ' ';
      break;
    default:
      break;
    }
  }
  return text;
}

// Where a destination leads: nowhere local (a web address, mail, an anchor), or a relative path, percent-decoded
// and without its query and fragment.
std::optional<QString> localPathOf(const std::string& destination) {
  if (destination.empty() || destination.front() == '#' || destination.rfind("//", 0) == 0) return std::nullopt;
  QString path = QString::fromUtf8(destination);
  const qsizetype colon = path.indexOf(u':');
  const qsizetype slash = path.indexOf(u'/');
  // A scheme ("https:", "mailto:") comes before any slash; one letter is a Windows drive, which is a path.
  if (colon > 1 && (slash < 0 || colon < slash)) return std::nullopt;
  // The cut comes before decoding, because a decoded %23 or %3F is part of the file name:
  // "a%23b.png#top" becomes "a%23b.png" and then "a#b.png".
  if (const qsizetype cut = path.indexOf(QRegularExpression(QStringLiteral("[?#]"))); cut >= 0) path.truncate(cut);
  path = QUrl::fromPercentEncoding(path.toUtf8());
  if (path.isEmpty()) return std::nullopt;
  return path;
}

bool isNoteFile(const QString& path) {
  return QFileInfo(path).suffix().compare(QLatin1String("md"), Qt::CaseInsensitive) == 0 ||
         QFileInfo(path).suffix().compare(QLatin1String("markdown"), Qt::CaseInsensitive) == 0;
}

// Declared early because the inline collector keeps a reference to the builder, while the builder
// creates collectors in its own methods.
class NoteBuilder;

// The runs of one block's inline content, and the pictures and files met in it, which become blocks of their own
// after the block.
class InlineText {
public:
  explicit InlineText(NoteBuilder& note) : note_(note) {}

  void add(cmark_node* parent, TextMarks style, int depth);
  Delta runs() const { return normalizedDelta(runs_); }
  std::vector<Block> takeExtracted() { return std::move(extracted_); }
  // Nothing but pictures and files (and white space) was in the text.
  bool onlyExtracted() const { return !extracted_.empty() && !hasOwnText_; }

private:
  void text(const std::string& text, const TextMarks& style, bool own = true);
  void link(cmark_node* node, TextMarks style, int depth);
  void image(cmark_node* node);

  NoteBuilder& note_;
  Delta runs_;
  std::vector<Block> extracted_;
  bool hasOwnText_ = false;
  int underline_ = 0; // open "<u>" tags
};

class NoteBuilder {
public:
  NoteBuilder(const LinkResolver& resolve, std::vector<ImportSkip>& skips) : resolve_(resolve), skips_(skips) {}

  std::vector<Block> blocks(cmark_node* parent, int depth) {
    std::vector<Block> out;
    for (cmark_node* child = cmark_node_first_child(parent); child != nullptr; child = cmark_node_next(child))
      block(child, out, depth);
    return out;
  }

  // A block that names a file, or none with the reason in the skips.
  std::optional<Block> fileBlock(const QString& path, const QString& shownName, bool asPicture);
  std::vector<ImportedFile>& files() { return files_; }

  // The source stays empty because the builder does not know which file it reads.
  void skip(const QString& item, SkipReason reason) { skips_.push_back({QString(), item, reason}); }
  const LinkResolver& resolver() const { return resolve_; }

private:
  void block(cmark_node* node, std::vector<Block>& out, int depth);
  void textBlock(cmark_node* node, Block block, std::vector<Block>& out, int depth, bool keepEmpty = true);
  void list(cmark_node* node, std::vector<Block>& out, int depth);
  void table(cmark_node* node, std::vector<Block>& out, int depth);
  void quote(cmark_node* node, std::vector<Block>& out, int depth);

  const LinkResolver& resolve_;
  std::vector<ImportSkip>& skips_;
  std::vector<ImportedFile> files_;
  QHash<QString, std::size_t> fileIndex_; // by path: a file linked twice is stored once
};

void InlineText::text(const std::string& text, const TextMarks& style, bool own) {
  if (text.empty()) return;
  // Blanks alone do not count as text, so a picture with spaces around it still stands alone.
  if (own && text.find_first_not_of(" \t") != std::string::npos) hasOwnText_ = true;
  runs_.push_back({text, style.attributes()});
}

void InlineText::add(cmark_node* parent, TextMarks style, int depth) {
  // Past the limit the rest of the subtree becomes one run with the styles met so far; pictures in
  // it leave just their alternative text.
  if (depth > kMaxNesting) {
    text(plainTextOf(parent), style);
    return;
  }
  for (cmark_node* node = cmark_node_first_child(parent); node != nullptr; node = cmark_node_next(node)) {
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_TEXT:
      text(literalOf(node), style);
      break;
    case CMARK_NODE_SOFTBREAK:
    case CMARK_NODE_LINEBREAK:
      // A block holds one line: the lines of a paragraph are joined as a browser shows them.
      text(" ", style, false);
      break;
    case CMARK_NODE_CODE: {
      TextMarks code = style;
      code.code = true;
      text(literalOf(node), code);
      break;
    }
    case CMARK_NODE_HTML_INLINE: {
      // Case and spaces are dropped for the comparison only, so "<BR />" matches "<br/>"; a tag
      // not known here is kept in the text as written.
      const QString tag = QString::fromStdString(literalOf(node)).trimmed().toLower().remove(u' ');
      if (tag == QLatin1String("<u>")) {
        ++underline_;
      } else if (tag == QLatin1String("</u>")) {
        // A closing tag without an opening one must not push the count below zero, or the next
        // "<u>" would have no effect.
        underline_ = std::max(0, underline_ - 1);
      } else if (tag == QLatin1String("<br>") || tag == QLatin1String("<br/>")) {
        text(" ", style, false);
      } else {
        text(literalOf(node), style);
      }
      style.underline = underline_ > 0;
      break;
    }
    case CMARK_NODE_EMPH: {
      TextMarks inner = style;
      inner.italic = true;
      add(node, inner, depth + 1);
      break;
    }
    case CMARK_NODE_STRONG: {
      TextMarks inner = style;
      inner.bold = true;
      add(node, inner, depth + 1);
      break;
    }
    case CMARK_NODE_LINK:
      link(node, style, depth);
      break;
    case CMARK_NODE_IMAGE:
      image(node);
      break;
    default:
      if (isType(node, "strikethrough")) {
        TextMarks inner = style;
        inner.strike = true;
        add(node, inner, depth + 1);
      } else {
        add(node, style, depth + 1);
      }
    }
    // Underline tags are separate nodes, not parents of the text they cover, and may be opened
    // deeper in the tree. The style is therefore set anew after each child: in "a <u>b</u> c" just
    // the b is underlined.
    style.underline = underline_ > 0;
  }
}

void InlineText::link(cmark_node* node, TextMarks style, int depth) {
  const std::string destination = urlOf(node);
  const std::optional<QString> path = localPathOf(destination);
  if (!path || isNoteFile(*path)) {
    // Web addresses, mail, anchors and links to other notes stay links, their target as written.
    if (!destination.empty()) style.href = destination;
    add(node, style, depth + 1);
    return;
  }
  const QString shown = QString::fromStdString(plainTextOf(node)).trimmed();
  // A file: its card follows the paragraph, and the link's words stay in the text as words.
  if (std::optional<Block> card = note_.fileBlock(*path, shown, false)) {
    extracted_.push_back(std::move(*card));
    TextMarks plain = style;
    plain.href.reset();
    // The words of a file link do not count as the paragraph's own text. A paragraph that holds
    // just "[Report](r1.pdf)" thus becomes the card alone, while "See [Report](r1.pdf)" keeps its
    // words and gets the card after them.
    const bool hadOwnText = hasOwnText_;
    add(node, plain, depth + 1);
    hasOwnText_ = hadOwnText;
    return;
  }
  // No card could be made; the words stay as plain text without a target.
  style.href.reset();
  add(node, style, depth + 1);
}

// Sets a picture aside as a block instead of adding a run. A web picture keeps its address and
// adds nothing to the file list; a local one goes through fileBlock.
void InlineText::image(cmark_node* node) {
  const std::string destination = urlOf(node);
  const QString alt = QString::fromStdString(plainTextOf(node)).trimmed();
  const std::optional<QString> path = localPathOf(destination);
  if (!path) {
    // Only pictures from the web are shown from their address; other schemes have nothing to show.
    if (destination.rfind("https://", 0) != 0 && destination.rfind("http://", 0) != 0) return;
    Block web{std::string(blockTypeName(BlockType::image)), {}, DocJson::object()};
    web.data["url"] = destination;
    web.data["align"] = "left";
    extracted_.push_back(std::move(web));
    return;
  }
  if (std::optional<Block> picture = note_.fileBlock(*path, alt, true)) extracted_.push_back(std::move(*picture));
}

// Resolves the path, then either records why the file is left out or gives it an index and a
// block. A target that turns out to be a note gives neither a block nor a skip.
std::optional<Block> NoteBuilder::fileBlock(const QString& path, const QString& shownName, bool asPicture) {
  const LinkedFile found = resolve_ ? resolve_(path) : LinkedFile{};
  const QString fileName = QFileInfo(path).fileName();
  switch (found.kind) {
  case LinkedFile::Kind::missing:
    skip(path, SkipReason::missing);
    return std::nullopt;
  case LinkedFile::Kind::outside:
    skip(path, SkipReason::outside);
    return std::nullopt;
  case LinkedFile::Kind::note:
    return std::nullopt;
  case LinkedFile::Kind::file:
    break;
  }
  // A file of exactly the limit is accepted. The test comes before an index is given, so a refused
  // file does not enter the list.
  if (found.size > kMaxImportedFileBytes) {
    skip(path, SkipReason::tooLarge);
    return std::nullopt;
  }
  const QString name = shownName.isEmpty() ? fileName : shownName;
  std::size_t index = 0;
  // Looked up by the resolved path, so two spellings that resolve to one file share an index. The
  // list keeps the name given first, while each block carries the name from its own link.
  if (const auto known = fileIndex_.constFind(found.path); known != fileIndex_.constEnd()) {
    index = *known;
  } else {
    index = files_.size();
    files_.push_back({found.path, name, found.size});
    fileIndex_.insert(found.path, index);
  }
  const std::string placeholder = filePlaceholder(index).toStdString();
  // Picture syntax alone is not enough: "![x](plan.pdf)" becomes an attachment, as the extension
  // is not one of a picture.
  if (asPicture && isPictureName(fileName)) return blobImageNode(placeholder, name.toStdString());
  return attachmentNode(placeholder, std::string(), name.toStdString(), found.size);
}

// Appends the block with its runs, then the pictures and files found among them. The block is left
// out when it held nothing but those, or when it is empty and keepEmpty is false; headings, quotes
// and list items ask to be kept when empty.
void NoteBuilder::textBlock(cmark_node* node, Block block, std::vector<Block>& out, int depth, bool keepEmpty) {
  InlineText text(*this);
  text.add(node, {}, depth);
  // Asked before takeExtracted() empties the list this answer depends on.
  const bool onlyFiles = text.onlyExtracted();
  std::vector<Block> extracted = text.takeExtracted();
  const Delta runs = trimmedRuns(text.runs());
  // A paragraph whose only content could not be taken (a broken picture) leaves nothing behind.
  if (!onlyFiles && (keepEmpty || !runs.empty())) {
    block.setText(runs);
    out.push_back(std::move(block));
  }
  for (Block& file : extracted)
    out.push_back(std::move(file));
}

void NoteBuilder::block(cmark_node* node, std::vector<Block>& out, int depth) {
  if (depth > kMaxNesting) {
    Block paragraph = paragraphNode();
    paragraph.setText({{plainTextOf(node), DocJson::object()}});
    out.push_back(std::move(paragraph));
    return;
  }
  switch (cmark_node_get_type(node)) {
  case CMARK_NODE_PARAGRAPH:
    textBlock(node, paragraphNode(), out, depth, false);
    return;
  case CMARK_NODE_HEADING:
    textBlock(node, headingNode(cmark_node_get_heading_level(node)), out, depth);
    return;
  case CMARK_NODE_THEMATIC_BREAK:
    out.push_back(dividerNode());
    return;
  case CMARK_NODE_CODE_BLOCK: {
    std::string code = literalOf(node);
    // cmark ends the literal with a line feed; just one is removed, so blank lines at the end of
    // the code stay.
    if (!code.empty() && code.back() == '\n') code.pop_back();
    Block block = codeBlockNode();
    block.setText({{code, DocJson::object()}});
    const char* info = cmark_node_get_fence_info(node);
    // The first word of the info string is the language: "cpp title=x" gives cpp.
    const QString language = info != nullptr ? QString::fromUtf8(info).section(u' ', 0, 0).trimmed() : QString();
    if (!language.isEmpty()) block.data["language"] = language.toStdString();
    out.push_back(std::move(block));
    return;
  }
  case CMARK_NODE_HTML_BLOCK: {
    // Kept as the text it is, one paragraph per line.
    const QStringList lines = QString::fromStdString(literalOf(node)).split(u'\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
      Block paragraph = paragraphNode();
      paragraph.setText({{line.toStdString(), DocJson::object()}});
      out.push_back(std::move(paragraph));
    }
    return;
  }
  case CMARK_NODE_BLOCK_QUOTE:
    quote(node, out, depth);
    return;
  case CMARK_NODE_LIST:
    list(node, out, depth);
    return;
  default:
    if (isType(node, "table")) {
      table(node, out, depth);
    } else {
      std::vector<Block> inner = blocks(node, depth + 1);
      for (Block& block : inner)
        out.push_back(std::move(block));
    }
  }
}

// Quotes come out flat: each paragraph or heading inside becomes a quote block of its own, a
// heading losing its level, and other content such as a list or code is added as it would be
// outside a quote. A quote within a quote comes back here through block() and gives the same flat
// blocks.
void NoteBuilder::quote(cmark_node* node, std::vector<Block>& out, int depth) {
  for (cmark_node* child = cmark_node_first_child(node); child != nullptr; child = cmark_node_next(child)) {
    const cmark_node_type type = cmark_node_get_type(child);
    if (type == CMARK_NODE_PARAGRAPH || type == CMARK_NODE_HEADING) {
      textBlock(child, quoteNode(), out, depth + 1);
    } else {
      block(child, out, depth + 1);
    }
  }
}

// Appends one list block for each item, then what else the item held. An item with a paragraph, a
// sublist and a code block gives the list block with the sublist as its children, followed by the
// code block.
void NoteBuilder::list(cmark_node* node, std::vector<Block>& out, int depth) {
  const bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
  const int start = cmark_node_get_list_start(node);
  bool first = true;
  for (cmark_node* item = cmark_node_first_child(node); item != nullptr; item = cmark_node_next(item)) {
    // The tasklist test comes first, so a checkbox in a numbered list makes a to-do. A number is
    // passed for the first item alone, and just when the list does not start at 1: items "3." and
    // "4." get 3 and then none.
    Block head = isType(item, "tasklist") ? todoNode(cmark_gfm_extensions_get_tasklist_item_checked(item))
                 : ordered ? numberedNode(first && start != 1 ? std::optional<std::int64_t>(start) : std::nullopt)
                           : bulletedNode();
    first = false;
    std::vector<Block> after;
    // Just a leading paragraph becomes the item's own text; a later one follows the item as a
    // block.
    cmark_node* child = cmark_node_first_child(item);
    if (child != nullptr && cmark_node_get_type(child) == CMARK_NODE_PARAGRAPH) {
      std::vector<Block> text;
      // head is passed as a copy, so the empty item is still there to be kept when the paragraph
      // gives only pictures or files.
      textBlock(child, head, text, depth + 1);
      // textBlock puts the item first unless the item held nothing but pictures or files.
      if (!text.empty() && text.front().type == head.type) {
        head = std::move(text.front());
        text.erase(text.begin());
      }
      after = std::move(text);
      child = cmark_node_next(child);
    }
    for (; child != nullptr; child = cmark_node_next(child)) {
      // Lists below an item are its children; anything else an item holds follows it, since only list items nest.
      if (cmark_node_get_type(child) == CMARK_NODE_LIST && depth < kMaxListDepth) {
        list(child, head.children, depth + 1);
      } else {
        block(child, after, depth + 1);
      }
    }
    out.push_back(std::move(head));
    for (Block& block : after)
      out.push_back(std::move(block));
  }
}

// Collects the cells first, because the size must be known before choosing between a table and
// lines of text. The node pointers stay owned by the parsed tree.
void NoteBuilder::table(cmark_node* node, std::vector<Block>& out, int depth) {
  std::vector<std::vector<cmark_node*>> rows;
  std::size_t cols = 0;
  for (cmark_node* row = cmark_node_first_child(node); row != nullptr; row = cmark_node_next(row)) {
    std::vector<cmark_node*>& cells = rows.emplace_back();
    for (cmark_node* cell = cmark_node_first_child(row); cell != nullptr; cell = cmark_node_next(cell))
      cells.push_back(cell);
    cols = std::max(cols, cells.size());
  }
  if (rows.empty() || cols == 0) return;
  // Six columns and 2,000 rows make 12,000 cells, over the 10,000 allowed, and so become 2,000
  // paragraphs. Pictures in such a table leave just their alternative text.
  if (rows.size() * cols > kMaxImportedTableCells) {
    // Too big to edit as a table: its rows as lines of text.
    for (const auto& cells : rows) {
      std::string line;
      for (cmark_node* cell : cells)
        line += (line.empty() ? "" : " | ") + plainTextOf(cell);
      Block paragraph = paragraphNode();
      paragraph.setText({{line, DocJson::object()}});
      out.push_back(std::move(paragraph));
    }
    return;
  }
  std::vector<std::vector<Delta>> texts;
  std::vector<Block> extracted;
  for (const auto& cells : rows) {
    std::vector<Delta>& row = texts.emplace_back();
    for (cmark_node* cell : cells) {
      InlineText text(*this);
      text.add(cell, {}, depth + 1);
      row.push_back(text.runs());
      for (Block& file : text.takeExtracted())
        extracted.push_back(std::move(file));
    }
  }
  out.push_back(tableOfRows(texts));
  for (Block& file : extracted)
    out.push_back(std::move(file));
}

// Returns the root of a new tree, which the caller must free. Text is struck out by double tildes
// only, and bytes that are not valid UTF-8 are replaced by cmark.
cmark_node* parse(std::string_view text) {
  static std::once_flag registered;
  // The extensions register in a list shared by the whole process, so this runs once even when
  // several threads parse.
  std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
  const std::unique_ptr<cmark_parser, ParserDeleter> parser(
      cmark_parser_new(CMARK_OPT_VALIDATE_UTF8 | CMARK_OPT_STRIKETHROUGH_DOUBLE_TILDE));
  for (const char* name : {"table", "strikethrough", "tasklist", "autolink"}) {
    if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
      cmark_parser_attach_syntax_extension(parser.get(), extension);
  }
  cmark_parser_feed(parser.get(), text.data(), text.size());
  return cmark_parser_finish(parser.get());
}

// Just the very first block counts, and just at level 1. A heading that held only a picture has
// already given way to the picture and is no title.
bool isOpeningTitle(const std::vector<Block>& blocks) {
  if (blocks.empty() || !isBlockType(blocks.front().type, BlockType::heading)) return false;
  const DocJson* level = blocks.front().attribute("level");
  return level != nullptr && level->is_number_integer() && level->get<int>() == 1;
}

} // namespace

// The title comes from the front matter, else from an opening level 1 heading, else from
// fileTitle.
MarkdownNote readMarkdownNote(std::string_view text, const QString& fileTitle, const LinkResolver& resolve) {
  MarkdownNote result;
  const FrontMatter matter = readFrontMatter(text);
  const std::unique_ptr<cmark_node, NodeDeleter> document(parse(matter.body));
  NoteBuilder builder(resolve, result.skips);
  std::vector<Block> blocks = document ? builder.blocks(document.get(), 0) : std::vector<Block>{};

  ImportedNote& note = result.note;
  note.tags = matter.tags;
  if (isOpeningTitle(blocks)) {
    const QString heading = QString::fromStdString(deltaText(blocks.front().text())).trimmed();
    // The heading leaves the body just when it becomes the title or repeats it. With the front
    // matter title "Plans", "# Plans" is removed, while "# Week 1" stays as the first block.
    if (!matter.title || *matter.title == heading) {
      note.title = heading;
      blocks.erase(blocks.begin());
    }
  }
  if (matter.title) note.title = *matter.title;
  if (note.title.isEmpty()) note.title = fileTitle;
  note.doc.root.children = std::move(blocks);
  if (note.doc.root.children.empty()) note.doc.root.children.push_back(paragraphNode());
  // Handed over in its order and after the blocks are built, since the placeholder ids in them
  // count positions in this list.
  note.files = std::move(builder.files());
  return result;
}

} // namespace velmo
