/*
 * Converts the XML text of one note into a tree of blocks. EnmlConverter walks the tokens once:
 * start() pushes an Open with the inherited style and a role, characters() gathers styled runs in
 * runs_, and end() pops the entry and finishes what its role began. flush() turns the gathered
 * runs into a block and place() puts it into the innermost list item's children, or holds it back
 * while a table is open. Code and table cells have their own paths, since their text must not be
 * split into blocks. The order of flushing and changing state decides which kind of block a text
 * becomes.
 */
#include "core/import/enml_reader.h"

#include "core/document/block_nodes.h"
#include "core/document/block_type.h"
#include "core/import/imported_blocks.h"

#include <QHash>
#include <QXmlStreamEntityResolver>
#include <QXmlStreamReader>

namespace velmo {
namespace {

// A list opened while this many are already open is not nested further; its items join the
// container in use.
constexpr int kMaxListDepth = 16;

// HTML's named characters that Evernote writes without declaring them.
class HtmlEntities : public QXmlStreamEntityResolver {
public:
  QString resolveUndeclaredEntity(const QString& name) override {
    static const QHash<QString, QString> kNamed = {
        {QStringLiteral("nbsp"), QStringLiteral("\u00A0")},
        {QStringLiteral("ensp"), QStringLiteral("\u2002")},
        {QStringLiteral("emsp"), QStringLiteral("\u2003")},
        {QStringLiteral("thinsp"), QStringLiteral("\u2009")},
        {QStringLiteral("ndash"), QStringLiteral("\u2013")},
        {QStringLiteral("mdash"), QStringLiteral("\u2014")},
        {QStringLiteral("hellip"), QStringLiteral("\u2026")},
        {QStringLiteral("laquo"), QStringLiteral("\u00AB")},
        {QStringLiteral("raquo"), QStringLiteral("\u00BB")},
        {QStringLiteral("lsquo"), QStringLiteral("\u2018")},
        {QStringLiteral("rsquo"), QStringLiteral("\u2019")},
        {QStringLiteral("ldquo"), QStringLiteral("\u201C")},
        {QStringLiteral("rdquo"), QStringLiteral("\u201D")},
        {QStringLiteral("bull"), QStringLiteral("\u2022")},
        {QStringLiteral("middot"), QStringLiteral("\u00B7")},
        {QStringLiteral("copy"), QStringLiteral("\u00A9")},
        {QStringLiteral("reg"), QStringLiteral("\u00AE")},
        {QStringLiteral("trade"), QStringLiteral("\u2122")},
        {QStringLiteral("deg"), QStringLiteral("\u00B0")},
        {QStringLiteral("times"), QStringLiteral("\u00D7")},
        {QStringLiteral("euro"), QStringLiteral("\u20AC")},
        {QStringLiteral("larr"), QStringLiteral("\u2190")},
        {QStringLiteral("rarr"), QStringLiteral("\u2192")},
        {QStringLiteral("shy"), QString()},
        {QStringLiteral("zwnj"), QString()},
        {QStringLiteral("zwj"), QString()},
    };
    return kNamed.value(name);
  }
};

// What an open element asks of the text inside it.
enum class Role { none, block, heading, listItem, list, quote, code, codeLine, table, innerTable, row, cell };

// One entry for each open element. The style is a copy of the parent's with marks added, so
// popping the entry restores the parent's style.
struct Open {
  Role role = Role::none;
  TextMarks style;
};

struct ListContext {
  bool ordered = false;
  bool todo = false;
  qint64 start = 1;
  bool first = true;
  bool nested = false; // its items are the children of an item
};

// `emitted` turns true once a block has taken the item's marker; later paragraphs of the same item
// then get no second bullet or number.
struct ItemContext {
  BlockType type = BlockType::bulletedList;
  bool checked = false;
  std::optional<std::int64_t> number;
  bool emitted = false;
};

struct TableBuild {
  std::vector<std::vector<Delta>> rows;
};

// Lower case and without spaces, so that "Font-Weight: Bold" is found as "font-weight:bold".
QString styleValue(const QXmlStreamAttributes& attributes) {
  return attributes.value(QLatin1String("style")).toString().toLower().remove(u' ');
}

class EnmlConverter {
public:
  // The bottom container is the result's own list; endList() does not pop it, so place() has a
  // target.
  explicit EnmlConverter(const MediaLookup& media) : media_(media) { containers_.push_back(&result_.blocks); }

  EnmlBlocks read(const QByteArray& content) {
    QXmlStreamReader xml(content);
    HtmlEntities entities;
    xml.setEntityResolver(&entities);
    // A bottom entry that end() leaves in place, so style() has something to read even outside the
    // root element.
    opened_.push_back({Role::none, {}});
    while (!xml.atEnd()) {
      switch (xml.readNext()) {
      case QXmlStreamReader::StartElement:
        start(xml);
        break;
      case QXmlStreamReader::EndElement:
        end();
        break;
      case QXmlStreamReader::Characters:
        characters(xml.text());
        break;
      case QXmlStreamReader::EntityReference:
        characters(xml.text());
        break;
      default:
        break;
      }
    }
    if (xml.hasError()) result_.readable = false;
    // After a fault some elements are still open; closing them through end() finishes their lists,
    // tables and code in the usual order.
    while (opened_.size() > 1)
      end();
    flush();
    return std::move(result_);
  }

private:
  const TextMarks& style() const { return opened_.back().style; }
  bool inCode() const { return codeDepth_ > 0; }
  // Stays true inside a table nested in the cell, because the inner table's own cells do not touch
  // cellOpen_.
  bool inCell() const { return !tables_.empty() && cellOpen_; }

  void start(QXmlStreamReader& xml) {
    const QString name = xml.name().toString().toLower();
    const QXmlStreamAttributes attributes = xml.attributes();
    const QString css = styleValue(attributes);
    Open open{Role::none, style()};
    TextMarks& s = open.style;
    if (name == QLatin1String("b") || name == QLatin1String("strong")) s.bold = true;
    if (name == QLatin1String("i") || name == QLatin1String("em")) s.italic = true;
    if (name == QLatin1String("u") || name == QLatin1String("ins")) s.underline = true;
    if (name == QLatin1String("s") || name == QLatin1String("strike") || name == QLatin1String("del")) s.strike = true;
    if (name == QLatin1String("code") || name == QLatin1String("tt") || name == QLatin1String("kbd")) s.code = true;
    if (css.contains(QLatin1String("font-weight:bold")) || css.contains(QLatin1String("font-weight:700")))
      s.bold = true;
    if (css.contains(QLatin1String("font-style:italic"))) s.italic = true;
    if (css.contains(QLatin1String("underline"))) s.underline = true;
    if (css.contains(QLatin1String("line-through"))) s.strike = true;
    if (name == QLatin1String("a")) {
      const QString href = attributes.value(QLatin1String("href")).toString().trimmed();
      if (!href.isEmpty()) s.href = href.toStdString();
    }

    if (name == QLatin1String("en-crypt")) {
      result_.encrypted = true;
      // Nothing is pushed for this element, since its end tag will not reach end(); a pushed entry
      // would shift the matching of all later end tags.
      xml.skipCurrentElement();
      return; // skipCurrentElement consumed its end
    }
    if (name == QLatin1String("en-media")) {
      media(attributes.value(QLatin1String("hash")).toString().trimmed().toLower());
    } else if (name == QLatin1String("en-todo")) {
      const bool checked =
          attributes.value(QLatin1String("checked")).toString().trimmed().toLower() == QLatin1String("true");
      // A cell holds text only: its check box is kept as the character that looks like it.
      if (inCell()) {
        runs_.push_back({checked ? "\u2611 " : "\u2610 ", DocJson::object()});
      } else {
        // Only remembered here: the next flush() makes the to-do block, from the text that follows
        // the check box.
        todo_ = checked;
      }
    } else if (name == QLatin1String("br")) {
      lineBreak();
    } else if (name == QLatin1String("hr")) {
      if (!inCell() && !inCode()) {
        flush();
        place(dividerNode());
      }
    } else if (inCode()) {
      // Inside code the structure is ignored, except that a div or p ends a line. This test stands
      // before the ones for tables, lists and headings, so none of them can start there.
      if (name == QLatin1String("div") || name == QLatin1String("p")) open.role = Role::codeLine;
    } else if (name == QLatin1String("pre") || css.contains(QLatin1String("-en-codeblock:true"))) {
      flushUnlessCell();
      open.role = Role::code;
      ++codeDepth_;
    } else if (name == QLatin1String("table")) {
      // Tested before the cell branch, so that a table within a cell is counted and its end tag is
      // matched as an inner one.
      open.role = startTable() ? Role::table : Role::innerTable;
    } else if (name == QLatin1String("tr") && !tables_.empty() && !nestedTables_) {
      open.role = Role::row;
      tables_.back().rows.emplace_back();
    } else if ((name == QLatin1String("td") || name == QLatin1String("th")) && !tables_.empty() && !nestedTables_) {
      open.role = Role::cell;
      // A cell without a row around it opens a row of its own.
      if (tables_.back().rows.empty()) tables_.back().rows.emplace_back();
      // Drops what stood between the cells, such as the white space of the markup.
      runs_.clear();
      cellOpen_ = true;
    } else if (inCell()) {
      // A cell holds one line: what would be blocks elsewhere is kept apart by spaces.
      if (isBlockName(name) || name == QLatin1String("li") || name == QLatin1String("td") ||
          name == QLatin1String("th") || name == QLatin1String("tr") || name == QLatin1String("blockquote") ||
          (name.size() == 2 && name[0] == u'h'))
        separate();
    } else if (name == QLatin1String("ul") || name == QLatin1String("ol")) {
      open.role = Role::list;
      startList(name == QLatin1String("ol"), css.contains(QLatin1String("-en-todo:true")),
                attributes.value(QLatin1String("start")).toLongLong());
    } else if (name == QLatin1String("li")) {
      open.role = Role::listItem;
      startItem(css.contains(QLatin1String("-en-checked:true")));
    } else if (name.size() == 2 && name[0] == u'h' && name[1] >= u'1' && name[1] <= u'6') {
      // The text before the heading is flushed first; with heading_ already set it would become a
      // heading itself.
      flush();
      open.role = Role::heading;
      heading_ = name[1].digitValue();
    } else if (name == QLatin1String("blockquote")) {
      flush();
      open.role = Role::quote;
      ++quoteDepth_;
    } else if (isBlockName(name)) {
      flush();
      open.role = Role::block;
    }
    // Pushed for elements without a role too, because end() pops one entry for each end tag.
    opened_.push_back(std::move(open));
  }

  static bool isBlockName(const QString& name) {
    static const QStringList kBlocks = {QStringLiteral("div"),     QStringLiteral("p"),       QStringLiteral("en-note"),
                                        QStringLiteral("section"), QStringLiteral("article"), QStringLiteral("center"),
                                        QStringLiteral("dl"),      QStringLiteral("dt"),      QStringLiteral("dd")};
    return kBlocks.contains(name);
  }

  // The flush comes before the heading, quote or item state is reset, since pendingBlock() reads
  // that state to choose the kind of block.
  void end() {
    if (opened_.size() <= 1) return;
    const Role role = opened_.back().role;
    opened_.pop_back();
    switch (role) {
    case Role::block:
      flush();
      break;
    case Role::heading:
      flush();
      heading_ = 0;
      break;
    case Role::quote:
      flush();
      quoteDepth_ = std::max(0, quoteDepth_ - 1);
      break;
    case Role::code:
      --codeDepth_;
      // Only the outermost code element ends the block.
      if (codeDepth_ == 0) endCode();
      break;
    case Role::codeLine:
      code_ += u'\n';
      break;
    case Role::list:
      endList();
      break;
    case Role::listItem:
      flush();
      if (!items_.empty()) items_.pop_back();
      break;
    case Role::cell:
      endCell();
      break;
    case Role::table:
      endTable();
      break;
    case Role::innerTable:
      nestedTables_ = std::max(0, nestedTables_ - 1);
      separate();
      break;
    case Role::row:
    case Role::none:
      break;
    }
  }

  void characters(QStringView text) {
    if (inCode()) {
      code_ += text;
      return;
    }
    QString collapsed;
    collapsed.reserve(text.size());
    for (const QChar c : text) {
      // Runs of white space shrink to one space, also across calls: after a run ending in "a ",
      // the text "  b" adds only "b". isSpace() is true for the no-break space as well, so it is
      // excluded by hand and kept.
      if (c.isSpace() && c != QChar(0x00A0)) {
        const bool atStart = collapsed.isEmpty() ? runsEndInSpace() : collapsed.back() == u' ';
        if (!atStart) collapsed += u' ';
      } else {
        collapsed += c;
      }
    }
    if (collapsed.isEmpty()) return;
    runs_.push_back({collapsed.toStdString(), style().attributes()});
  }

  // True when the text so far is empty or ends in a space, where further white space adds nothing.
  bool runsEndInSpace() const {
    // Empty runs are passed over, so the last run with text decides.
    for (auto it = runs_.rbegin(); it != runs_.rend(); ++it) {
      if (!it->text.empty()) return it->text.back() == ' ';
    }
    return true;
  }

  void separate() {
    if (!runsEndInSpace()) runs_.push_back({" ", DocJson::object()});
  }

  void lineBreak() {
    if (inCode()) {
      code_ += u'\n';
    } else if (inCell()) {
      separate();
    } else {
      flush();
    }
  }

  // The kind of block the text gathered so far becomes.
  Block pendingBlock() {
    // The first match wins: a pending check box, then the marker of an item that has not used it
    // yet, then heading, quote and paragraph. Taking an item's marker uses it up, so call this
    // once for each block.
    if (todo_) return todoNode(*todo_);
    if (!items_.empty() && !items_.back().emitted) {
      ItemContext& item = items_.back();
      item.emitted = true;
      switch (item.type) {
      case BlockType::todoList:
        return todoNode(item.checked);
      case BlockType::numberedList:
        return numberedNode(item.number);
      default:
        return bulletedNode();
      }
    }
    if (heading_ > 0) return headingNode(heading_);
    if (quoteDepth_ > 0) return quoteNode();
    return paragraphNode();
  }

  void flushUnlessCell() {
    if (!inCell()) flush();
  }

  // Ends the text gathered so far as a block; empty text makes no block, except a to-do's check box.
  void flush() {
    // In a cell the runs must stay together until endCell() takes them.
    if (inCell()) return;
    const Delta runs = trimmedRuns(std::move(runs_));
    // A moved-from container has no promised content, so it is emptied before new runs come in.
    runs_.clear();
    if (runs.empty() && !todo_) return;
    Block block = pendingBlock();
    block.setText(runs);
    // Reset only after pendingBlock() has read it; otherwise the check box would be lost, and if
    // it stayed set the next text would become a to-do too.
    todo_.reset();
    place(std::move(block));
  }

  void place(Block block) {
    // The table itself is placed only at its end, so blocks met inside it wait in afterTable_ and
    // keep their order behind it.
    if (!tables_.empty()) {
      afterTable_.push_back(std::move(block));
      return;
    }
    containers_.back()->push_back(std::move(block));
  }

  void media(const QString& hash) {
    std::optional<Block> block = media_ ? media_(hash) : std::nullopt;
    if (!block) {
      result_.missingMedia << hash;
      return;
    }
    // Flushing first keeps the picture behind the text that precedes it. In a cell or in code the
    // text stays gathered.
    if (!inCell() && !inCode()) flush();
    place(std::move(*block));
  }

  void startList(bool ordered, bool todo, qint64 start) {
    flushUnlessCell();
    // A missing or unreadable start attribute arrives as 0 and counts as 1.
    ListContext list{ordered, todo, start > 0 ? start : 1, true, false};
    // A list inside an item holds that item's children.
    if (!items_.empty() && lists_.size() < kMaxListDepth && tables_.empty()) {
      ItemContext& item = items_.back();
      // A list that opens before its item has any text needs a parent, so an empty block takes the
      // item's marker first.
      if (!item.emitted) {
        Block head = pendingBlock();
        head.setText({});
        place(std::move(head));
      }
      std::vector<Block>& siblings = *containers_.back();
      if (!siblings.empty()) {
        // Points into the last block of the list below. It stays valid because place() appends
        // only to the top container, so the vector holding that block does not grow until this one
        // is popped.
        containers_.push_back(&siblings.back().children);
        list.nested = true;
      }
    }
    lists_.push_back(list);
  }

  void endList() {
    // The last text belongs to this list, so it is placed before its container is popped.
    flushUnlessCell();
    if (lists_.empty()) return;
    if (lists_.back().nested && containers_.size() > 1) containers_.pop_back();
    lists_.pop_back();
  }

  void startItem(bool checkedStyle) {
    flushUnlessCell();
    ItemContext item;
    if (!lists_.empty()) {
      ListContext& list = lists_.back();
      if (list.todo) {
        item.type = BlockType::todoList;
        item.checked = checkedStyle;
      } else if (list.ordered) {
        item.type = BlockType::numberedList;
        // Only the first item carries a number, and only when it is not 1: with start="5" the
        // first item gets 5 and the next ones get none.
        if (list.first && list.start != 1) item.number = list.start;
      }
      list.first = false;
    }
    // Outside any list the item keeps the default type, a plain bullet.
    items_.push_back(item);
  }

  void endCode() {
    // Each line element adds a newline at its end, so the last one leaves a surplus: "a\nb\n"
    // becomes "a\nb". Blank lines at the end go as well.
    while (code_.endsWith(u'\n'))
      code_.chop(1);
    Block block = codeBlockNode();
    block.setText({{code_.toStdString(), DocJson::object()}});
    code_.clear();
    // A cell holds runs, not blocks, so the code joins its text without a style.
    if (inCell()) {
      runs_.push_back({block.text().empty() ? std::string() : deltaText(block.text()), DocJson::object()});
      return;
    }
    place(std::move(block));
  }

  // Gives true for an outer table. An inner one gets no TableBuild; its text flows into the cell
  // around it, so tables_ holds at most one entry.
  bool startTable() {
    if (!tables_.empty()) {
      ++nestedTables_;
      separate();
      return false;
    }
    flush();
    tables_.emplace_back();
    return true;
  }

  void endCell() {
    if (tables_.empty() || tables_.back().rows.empty()) return;
    // An empty cell is added too, so the cells after it keep their column.
    tables_.back().rows.back().push_back(trimmedRuns(std::move(runs_)));
    runs_.clear();
    cellOpen_ = false;
  }

  void endTable() {
    if (tables_.empty()) return;
    TableBuild table = std::move(tables_.back());
    // Popped before anything is placed; with the entry still there, place() would send the table
    // back to afterTable_.
    tables_.pop_back();
    std::vector<Block> after = std::move(afterTable_);
    afterTable_.clear();
    std::erase_if(table.rows, [](const std::vector<Delta>& row) { return row.empty(); });
    std::size_t cols = 0;
    for (const auto& row : table.rows)
      cols = std::max(cols, row.size());
    // Counted as a full grid by the longest row: 3 rows of which the longest has 4 cells make 12.
    // Above the limit each row becomes a paragraph instead.
    if (cols > 0 && cols * table.rows.size() <= kMaxImportedTableCells) {
      place(tableOfRows(table.rows));
    } else {
      for (const auto& row : table.rows) {
        Delta line;
        for (const Delta& cell : row) {
          // The separator depends on the line having runs, not on the column: the cells "", "a",
          // "b" give "a | b", while "a", "", "b" give "a |  | b".
          if (!line.empty()) line.push_back({" | ", DocJson::object()});
          line.insert(line.end(), cell.begin(), cell.end());
        }
        Block paragraph = paragraphNode();
        paragraph.setText(line);
        place(std::move(paragraph));
      }
    }
    for (Block& block : after)
      place(std::move(block));
  }

  const MediaLookup& media_;
  EnmlBlocks result_;
  std::vector<Open> opened_;
  // The top entry receives new blocks. The pointers lead into result_, so the converter must not
  // be copied or moved while it reads.
  std::vector<std::vector<Block>*> containers_;
  std::vector<ListContext> lists_;
  std::vector<ItemContext> items_;
  std::vector<TableBuild> tables_;
  std::vector<Block> afterTable_; // pictures and blocks met inside a table, placed after it
  // Inner tables now open; while above 0, row and cell tags do not touch the outer table.
  int nestedTables_ = 0;
  bool cellOpen_ = false;
  Delta runs_;
  QString code_;
  int codeDepth_ = 0;
  int quoteDepth_ = 0;
  int heading_ = 0;
  // Empty without a pending check box; otherwise whether that box is checked.
  std::optional<bool> todo_;
};

} // namespace

EnmlBlocks readEnml(const QByteArray& content, const MediaLookup& media) {
  return EnmlConverter(media).read(content);
}

} // namespace velmo
