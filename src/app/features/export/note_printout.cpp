/*
 * Turns a note into a QTextDocument and paints it page by page onto a paged device. print() parses
 * the note's JSON, fixes the page layout, then lets the Builder append title, tags and block tree
 * inside one edit block; after that the text is laid out for the device and drawn. The Builder
 * writes through a single cursor, and first_ tells whether the next item fills the empty block
 * under it or inserts a new one. Quotes, code, dividers and tables move that cursor into table
 * cells, so each has to bring it back behind the table and raise the flag again.
 */
#include "features/export/note_printout.h"

#include "core/document/block_nodes.h"
#include "core/document/block_type.h"
#include "core/document/note_document.h"
#include "core/theme/velmo_fonts.h"
#include "features/editor/attachments/attachment_files.h"
#include "features/export/markdown_export.h"

#include <QAbstractTextDocumentLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QUrl>
#include <algorithm>

namespace velmo {
namespace {

// Ink on white, whatever the screen's theme: a page is read in daylight.
const QColor kInk(0x1F, 0x19, 0x1C);
const QColor kMuted(0x6E, 0x62, 0x68);
const QColor kAccent(0xA8, 0x1C, 0x44);
const QColor kRule(0xD9, 0xCF, 0xD3);
const QColor kCodeFill(0xF4, 0xF1, 0xF2);
const QColor kQuoteBar(0xE0, 0x58, 0x7E);

// Lengths of text formats are in pixels of a 96 dpi screen; the layout scales them to the page's resolution.
constexpr qreal kBodyPoints = 10.5;
constexpr qreal kCodePoints = 9;
constexpr qreal kParagraphGap = 5;
constexpr qreal kIndentWidth = 22;
constexpr qreal kMarkerGutter = 20;
constexpr qreal kMaxPictureShare = 0.6; // of the text's height on a page
constexpr int kMaxDepth = 32;           // deeper nesting is printed at this depth

const QMarginsF kMarginsMm(18, 18, 18, 20);

// Territories whose paper is Letter; everywhere else A4.
constexpr QLocale::Territory kLetterTerritories[] = {
    QLocale::UnitedStates, QLocale::Canada,    QLocale::Mexico,    QLocale::Philippines,
    QLocale::Chile,        QLocale::Colombia,  QLocale::Venezuela, QLocale::PuertoRico,
    QLocale::Guatemala,    QLocale::CostaRica, QLocale::Panama,    QLocale::DominicanRepublic,
    QLocale::ElSalvador,   QLocale::Nicaragua, QLocale::Honduras,  QLocale::Belize,
};

QString text(const std::string& utf8) {
  return QString::fromStdString(utf8);
}

QString dataText(const Block& block, std::string_view key) {
  const DocJson* value = block.attribute(key);
  return value != nullptr && value->is_string() ? text(value->get<std::string>()) : QString();
}

bool dataTrue(const Block& block, std::string_view key) {
  const DocJson* value = block.attribute(key);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

std::optional<qint64> dataInteger(const Block& block, std::string_view key) {
  const DocJson* value = block.attribute(key);
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return static_cast<qint64>(value->get<double>());
}

QString monospaceFamily() {
  return VelmoFonts::monospace(12).family();
}

} // namespace

// Writes the blocks of a note into a QTextDocument laid out for the page.
class NotePrintout::Builder {
public:
  Builder(QTextDocument& document, const QHash<QString, QImage>& pictures, bool english, qreal pictureWidth,
          qreal pictureHeight)
      : document_(document), cursor_(&document), pictures_(pictures), english_(english), pictureWidth_(pictureWidth),
        pictureHeight_(pictureHeight) {}

  void title(const QString& title) {
    QTextBlockFormat format;
    format.setBottomMargin(4);
    QTextCharFormat chars = plain();
    chars.setFontPointSize(20);
    chars.setFontWeight(QFont::DemiBold);
    const QString shown = title.trimmed().isEmpty()
                              ? (english_ ? QStringLiteral("Untitled") : QStringLiteral("Без названия"))
                              : title.trimmed();
    // print() calls title() first, while first_ is still true, so the title fills the one empty
    // block a new QTextDocument starts with and no blank line stands above it.
    newBlock(format);
    cursor_.insertText(shown, chars);
  }

  void tags(const QStringList& tags) {
    if (tags.isEmpty()) return;
    QTextCharFormat chars = plain();
    chars.setForeground(kMuted);
    chars.setFontPointSize(9.5);
    newBlock(QTextBlockFormat());
    cursor_.insertText(tags.join(QStringLiteral("  ·  ")), chars);
  }

  void blocks(const std::vector<Block>& blocks, int depth) {
    // Numbered items count on from the one before them in a run of siblings, unless they carry their number.
    qint64 number = 0;
    // Items carrying no number, no number, 7, no number come out as 1, 2, 7, 8; a paragraph
    // between them sets the count back, so the next item is 1 again. The counter is local to the
    // call, so a nested list does not disturb the one around it.
    for (const Block& block : blocks) {
      if (isBlockType(block.type, BlockType::numberedList)) {
        number = dataInteger(block, "number").value_or(number + 1);
      } else {
        number = 0;
      }
      item(block, std::min(depth, kMaxDepth), number);
    }
  }

private:
  QTextCharFormat plain() const {
    QTextCharFormat chars;
    chars.setFontFamilies({QStringLiteral("Inter")});
    chars.setFontPointSize(kBodyPoints);
    chars.setForeground(kInk);
    // Glyphs as the characters are: the typeface's contextual forms (a bracket raised before a capital) have no
    // character of their own, and the PDF's text would lose them on copying or searching.
    chars.setFontStyleStrategy(QFont::PreferNoShaping);
    return chars;
  }

  // The block char format is left alone in a block that is there already: in a table cell it is the cell's own
  // format (fill, borders). Text carries its format with it anyway.
  void newBlock(const QTextBlockFormat& format) {
    // At the start of the document, in a fresh table cell and just after a table the cursor stands
    // in an empty block. Inserting another there would show as a blank line, so only its format is
    // set.
    if (first_) {
      cursor_.setBlockFormat(format);
      first_ = false;
    } else {
      cursor_.insertBlock(format);
    }
  }

  QTextBlockFormat bodyFormat(int depth) const {
    QTextBlockFormat format;
    format.setIndent(depth);
    format.setTopMargin(kParagraphGap);
    format.setLineHeight(135, QTextBlockFormat::ProportionalHeight);
    return format;
  }

  void runs(const Block& block, const QTextCharFormat& base) {
    forEachRun(block.data.contains("delta") ? block.data["delta"] : DocJson(),
               [&](const std::string& run, const DocJson& attributes) {
                 QTextCharFormat chars = base;
                 if (attributeSet(attributes, InlineStyle::bold)) chars.setFontWeight(QFont::Bold);
                 if (attributeSet(attributes, InlineStyle::italic)) chars.setFontItalic(true);
                 if (attributeSet(attributes, InlineStyle::underline)) chars.setFontUnderline(true);
                 if (attributeSet(attributes, InlineStyle::strikethrough)) chars.setFontStrikeOut(true);
                 if (attributeSet(attributes, InlineStyle::code)) {
                   chars.setFontFamilies({monospaceFamily()});
                   chars.setFontPointSize(kCodePoints);
                   chars.setBackground(kCodeFill);
                 }
                 if (const auto href = attributes.find("href"); href != attributes.end() && href->is_string()) {
                   chars.setAnchor(true);
                   chars.setAnchorHref(text(href->get<std::string>()));
                   chars.setForeground(kAccent);
                   chars.setFontUnderline(true);
                 }
                 QString piece = text(run);
                 // insertText() turns a line feed into a new paragraph, which would repeat the
                 // block's top margin and, in a list item, its hanging first line. A line
                 // separator breaks the line within the same paragraph.
                 piece.replace(u'\n', QChar::LineSeparator);
                 cursor_.insertText(piece, chars);
               });
  }

  void item(const Block& block, int depth, qint64 number) {
    // A name that blockTypeNamed() does not know reaches the default branch by way of paragraph.
    // The optional itself stays empty, which lets that branch tell an unknown kind from an empty
    // paragraph, whose blank line is kept.
    const std::optional<BlockType> type = blockTypeNamed(block.type);
    switch (type.value_or(BlockType::paragraph)) {
    case BlockType::heading:
      heading(block, depth);
      break;
    case BlockType::bulletedList:
      listItem(block, depth, depth % 2 == 0 ? QStringLiteral("•") : QStringLiteral("◦"), kInk, plain());
      break;
    case BlockType::numberedList:
      listItem(block, depth, QString::number(number) + u'.', kInk, plain());
      break;
    case BlockType::todoList:
      todo(block, depth);
      break;
    case BlockType::quote:
      quote(block, depth);
      break;
    case BlockType::code:
      code(block, depth);
      break;
    case BlockType::divider:
      divider(depth);
      break;
    case BlockType::table:
      table(block, depth);
      break;
    case BlockType::image:
      picture(block, depth);
      break;
    case BlockType::attachment:
      attachment(block, depth);
      break;
    default:
      // Paragraphs, and blocks of kinds this program does not know: their text, when they carry one.
      if (type || block.hasText()) {
        newBlock(bodyFormat(depth));
        runs(block, plain());
      }
    }
    // Children follow one level deeper, even when their parent printed nothing itself. A table's
    // children are its cells, and table() deals with those.
    if (type != BlockType::table) blocks(block.children, depth + 1);
  }

  void heading(const Block& block, int depth) {
    // A missing level counts as 1 and others are pulled into 1 to 3, which keeps the index into
    // kPoints inside the array: level 5 becomes 3 and prints at 12 points.
    const qint64 level = std::clamp<qint64>(dataInteger(block, "level").value_or(1), 1, 3);
    static constexpr qreal kPoints[] = {17, 14, 12};
    QTextBlockFormat format = bodyFormat(depth);
    format.setTopMargin(level == 1 ? 16 : 12);
    format.setHeadingLevel(static_cast<int>(level));
    QTextCharFormat chars = plain();
    chars.setFontPointSize(kPoints[level - 1]);
    chars.setFontWeight(QFont::DemiBold);
    newBlock(format);
    runs(block, chars);
  }

  // A list item: its marker hangs in the gutter before the text, and wrapped lines keep to the text's edge.
  void listItem(const Block& block, int depth, const QString& marker, const QColor& markerColour,
                const QTextCharFormat& chars) {
    QTextBlockFormat format = bodyFormat(depth);
    format.setTopMargin(2);
    // The margin moves the paragraph 20 pixels in and the negative indent takes the first line
    // back by the same 20, where the marker goes; the tab then brings the text to the edge of the
    // wrapped lines. The three values must stay equal.
    format.setLeftMargin(kMarkerGutter);
    format.setTextIndent(-kMarkerGutter);
    format.setTabPositions({QTextOption::Tab(kMarkerGutter, QTextOption::LeftTab)});
    newBlock(format);
    QTextCharFormat markerChars = chars;
    markerChars.setForeground(markerColour);
    // The caller's format is struck through for a checked to-do; the line is meant for the text,
    // not for the box before it.
    markerChars.setFontStrikeOut(false);
    cursor_.insertText(marker + u'\t', markerChars);
    runs(block, chars);
  }

  void todo(const Block& block, int depth) {
    const bool checked = dataTrue(block, "checked");
    QTextCharFormat chars = plain();
    if (checked) {
      chars.setForeground(kMuted);
      chars.setFontStrikeOut(true);
    }
    listItem(block, depth, checked ? QStringLiteral("☑") : QStringLiteral("☐"), checked ? kAccent : kMuted, chars);
  }

  // A box of one cell after the current block: a quote with its bar, code on its fill. The cursor is left inside it.
  void boxAt(int depth, const QColor& fill, const QColor& bar) {
    QTextTableFormat format;
    format.setBorderCollapse(true);
    format.setBorder(0);
    format.setCellSpacing(0);
    format.setCellPadding(bar.isValid() ? 2 : 8);
    format.setLeftMargin(depth * kIndentWidth);
    format.setTopMargin(kParagraphGap);
    format.setBottomMargin(kParagraphGap);
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    QTextTable* box = cursor_.insertTable(1, 1, format);
    QTextTableCellFormat cell;
    if (fill.isValid()) cell.setBackground(fill);
    cell.setBorderStyle(QTextFrameFormat::BorderStyle_None);
    if (bar.isValid()) {
      cell.setLeftBorder(3);
      cell.setLeftBorderStyle(QTextFrameFormat::BorderStyle_Solid);
      cell.setLeftBorderBrush(bar);
      cell.setLeftPadding(12);
    }
    box->cellAt(0, 0).setFormat(cell);
    cursor_ = box->cellAt(0, 0).firstCursorPosition();
    boxes_.push_back(box);
  }

  void leaveBox() {
    // The position comes from the table, not from the cursor, so it does not matter where writing
    // stopped inside the cell. A QTextDocument always has a block after a table, and one step on
    // from the last cell lands in it.
    cursor_ = boxes_.back()->lastCursorPosition();
    cursor_.movePosition(QTextCursor::NextBlock);
    boxes_.pop_back();
    // The block after a table is the one the next item writes into.
    first_ = true;
  }

  void quote(const Block& block, int depth) {
    // Only the quote's own text goes into the box. Its children are written by item() after
    // leaveBox(), so they stand below the bar.
    boxAt(depth, QColor(), kQuoteBar);
    QTextCharFormat chars = plain();
    chars.setForeground(QColor(0x4A, 0x3F, 0x45));
    chars.setFontItalic(true);
    runs(block, chars);
    leaveBox();
  }

  void code(const Block& block, int depth) {
    boxAt(depth, kCodeFill, QColor());
    QTextCharFormat chars = plain();
    chars.setFontFamilies({monospaceFamily()});
    chars.setFontPointSize(kCodePoints);
    QString all;
    forEachRun(block.data.contains("delta") ? block.data["delta"] : DocJson(),
               [&](const std::string& run, const DocJson&) { all += text(run); });
    all.replace(u'\n', QChar::LineSeparator);
    cursor_.insertText(all, chars);
    leaveBox();
  }

  // A line across the text: a box of one empty cell with only its lower border (Qt's own ruler is one device
  // pixel, too thin to see on paper).
  void divider(int depth) {
    boxAt(depth, QColor(), QColor());
    QTextTableCellFormat line;
    line.setBorderStyle(QTextFrameFormat::BorderStyle_None);
    line.setBottomBorder(0.75);
    line.setBottomBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    line.setBottomBorderBrush(kRule);
    line.setPadding(0);
    line.setFontPointSize(4);
    // Replaces the cell format from boxAt(), and its zero padding overrides the 8 pixels the table
    // would give. It must come before leaveBox(), which takes the box off boxes_.
    boxes_.back()->cellAt(0, 0).setFormat(line);
    QTextBlockFormat thin;
    thin.setLineHeight(4, QTextBlockFormat::FixedHeight);
    cursor_.setBlockFormat(thin);
    leaveBox();
  }

  void table(const Block& block, int depth) {
    // The early returns leave the cursor and first_ untouched, so the next item continues as if
    // the table were not there. The dereferences below rely on isCompleteTable() accepting only
    // blocks whose two lengths are numbers.
    if (!isCompleteTable(block)) return;
    const int rows = static_cast<int>(*dataInteger(block, "rowsLen"));
    const int columns = static_cast<int>(*dataInteger(block, "colsLen"));
    if (rows <= 0 || columns <= 0) return;
    QTextTableFormat format;
    format.setBorderCollapse(true);
    format.setBorder(0);
    format.setCellSpacing(0);
    format.setLeftMargin(depth * kIndentWidth);
    format.setTopMargin(kParagraphGap);
    format.setBottomMargin(kParagraphGap);
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    QTextTable* grid = cursor_.insertTable(rows, columns, format);
    // Borders of a collapsed table are the cells' own.
    QTextTableCellFormat lines;
    lines.setBorder(0.75);
    lines.setBorderBrush(kRule);
    lines.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    lines.setPadding(5);
    for (int row = 0; row < rows; ++row)
      for (int column = 0; column < columns; ++column)
        grid->cellAt(row, column).setFormat(lines);
    for (const Block& cell : block.children) {
      // A missing position becomes -1 and is skipped by the range check, like one beyond the grid.
      // Grid cells that no child names stay empty but keep their borders.
      const int row = static_cast<int>(dataInteger(cell, "rowPosition").value_or(-1));
      const int column = static_cast<int>(dataInteger(cell, "colPosition").value_or(-1));
      if (row < 0 || row >= rows || column < 0 || column >= columns) continue;
      cursor_ = grid->cellAt(row, column).firstCursorPosition();
      // A new cell holds one empty block, which its first item has to fill. Depth starts from 0
      // again because the content is indented from the cell's own edge, not the page's.
      first_ = true;
      boxes_.push_back(grid);
      blocks(cell.children, 0);
      boxes_.pop_back();
    }
    cursor_ = grid->lastCursorPosition();
    cursor_.movePosition(QTextCursor::NextBlock);
    first_ = true;
  }

  void placeholder(const QString& label, int depth) {
    QTextCharFormat chars = plain();
    chars.setForeground(kMuted);
    chars.setFontItalic(true);
    newBlock(bodyFormat(depth));
    cursor_.insertText(QStringLiteral("[") + label + QStringLiteral("]"), chars);
  }

  void picture(const Block& block, int depth) {
    const QString url = dataText(block, "url");
    const QString name = dataText(block, "name");
    const std::optional<std::string> blobId = blobIdOf(DocJson(url.toStdString()));
    const QImage image = blobId ? pictures_.value(text(*blobId)) : QImage();
    // The image is null both when the url yields no blob id and when the id is not among the
    // pictures. The placeholder gives the name if there is one; with neither name nor blob id it
    // gives the url's host, and failing that just the word for a picture.
    if (image.isNull()) {
      const QString what = english_ ? QStringLiteral("Picture") : QStringLiteral("Изображение");
      const QString source = name.isEmpty() && !blobId ? QUrl(url).host() : name;
      placeholder(source.isEmpty() ? what : what + QStringLiteral(": ") + source, depth);
      return;
    }
    QTextBlockFormat format = bodyFormat(depth);
    // The picture is the line: a line height in proportion would add a third of it below.
    format.setLineHeight(100, QTextBlockFormat::ProportionalHeight);
    const QString align = dataText(block, "align");
    format.setAlignment(align == QLatin1String("left")    ? Qt::AlignLeft
                        : align == QLatin1String("right") ? Qt::AlignRight
                                                          : Qt::AlignHCenter);
    newBlock(format);
    // blobId is set here: without it the image would be null and the method would have returned.
    // Naming the resource by blob id lets a picture used twice share one entry.
    const QUrl resource(QStringLiteral("printout://picture/") + text(*blobId));
    document_.addResource(QTextDocument::ImageResource, resource, image);
    const qreal width = pictureWidth_ - depth * kIndentWidth;
    // The tightest limit wins, and 1.0 keeps small pictures from being enlarged. With limits of
    // 650 by 587 at depth 2 the width left is 650 - 44 = 606, so an image of 1212 by 400 is halved
    // to 606 by 200.
    const qreal scale = std::min({1.0, width / image.width(), pictureHeight_ / image.height()});
    QTextImageFormat picture;
    picture.setName(resource.toString());
    // At great depth the indent can use up the whole width: 650 - 30 * 22 is -10, and the scale
    // turns negative. Each side therefore gets at least one pixel.
    picture.setWidth(std::max(1.0, image.width() * scale));
    picture.setHeight(std::max(1.0, image.height() * scale));
    cursor_.insertImage(picture);
  }

  void attachment(const Block& block, int depth) {
    QString label = dataText(block, "name");
    if (const std::optional<qint64> size = dataInteger(block, "size"); size && *size >= 0)
      label += QStringLiteral(" · ") + formatFileSize(*size, english_);
    QTextCharFormat chars = plain();
    newBlock(bodyFormat(depth));
    QTextCharFormat mark = chars;
    mark.setForeground(kMuted);
    cursor_.insertText(english_ ? QStringLiteral("Attachment: ") : QStringLiteral("Вложение: "), mark);
    cursor_.insertText(label, chars);
  }

  QTextDocument& document_;
  QTextCursor cursor_;
  const QHash<QString, QImage>& pictures_;
  const bool english_;
  const qreal pictureWidth_;
  const qreal pictureHeight_;
  std::vector<QTextTable*> boxes_;
  bool first_ = true; // the cursor stands in an empty block that the next item fills instead of adding one
};

NotePrintout::NotePrintout(const Note& note, const QHash<QString, QImage>& pictures, bool english)
    : note_(note), pictures_(pictures), english_(english) {}

NotePrintout::~NotePrintout() = default;

QPageLayout NotePrintout::pageLayoutFor(const QLocale& locale) {
  const bool letter = std::find(std::begin(kLetterTerritories), std::end(kLetterTerritories), locale.territory()) !=
                      std::end(kLetterTerritories);
  return {QPageSize(letter ? QPageSize::Letter : QPageSize::A4), QPageLayout::Portrait, kMarginsMm,
          QPageLayout::Millimeter};
}

int NotePrintout::print(QPagedPaintDevice& device) {
  std::optional<NoteDocument> parsed = NoteDocument::fromJson(note_.doc);
  if (!parsed) throw DocumentFormatError("the note's document does not read");
  VelmoFonts::ensureRegistered();

  // The page is painted from its corner; the margins are the printout's own, whatever the device had.
  QPageLayout layout = device.pageLayout();
  // The order counts. In full page mode Qt accepts margins below the printer's minimum, and
  // setMargins() reads its numbers in the current units, so both must be set before it.
  layout.setMode(QPageLayout::FullPageMode);
  layout.setUnits(QPageLayout::Millimeter);
  layout.setMargins(kMarginsMm);
  if (!device.setPageLayout(layout)) throw ExportError("the page layout cannot be set");
  const int dpi = device.logicalDpiY();
  const QRect paper = layout.fullRectPixels(dpi);
  const QMargins margins = layout.marginsPixels(dpi);
  const QRectF body = QRectF(paper).marginsRemoved(QMarginsF(margins));
  // Factor from device pixels to the document's 96 dpi ones: at 1200 dpi it is 0.08, and the 174
  // mm between A4's side margins, about 8220 device pixels, become about 658.
  const qreal toScreen = 96.0 / dpi;

  QTextDocument document;
  document.setUndoRedoEnabled(false);
  // Boxes, tables and pictures multiply this same step by their depth; with another value here
  // their edges would no longer line up with the paragraphs.
  document.setIndentWidth(kIndentWidth);
  document.setDocumentMargin(0);
  {
    // One edit block: the layout follows once at the end, not after every insertion.
    QTextCursor edit(&document);
    edit.beginEditBlock();
    Builder builder(document, pictures_, english_, body.width() * toScreen,
                    body.height() * toScreen * kMaxPictureShare);
    builder.title(note_.title);
    builder.tags(note_.tags);
    builder.blocks(parsed->root.children, 0);
    edit.endEditBlock();
  }
  // Laid out once, for the page: fonts at the device's resolution, the text's width and height.
  document.documentLayout()->setPaintDevice(&device);
  document.setPageSize(body.size());
  const int pages = document.pageCount();

  QPainter painter;
  if (!painter.begin(&device)) throw ExportError("the page cannot be painted");
  QFont footer(QStringLiteral("Inter"));
  footer.setPointSizeF(8.5);
  for (int page = 0; page < pages; ++page) {
    // begin() has already opened the first page; a newPage() for it would put a blank sheet in
    // front.
    if (page > 0 && !device.newPage()) throw ExportError("no new page");
    painter.save();
    // The document is one tall column in which page n starts at n times the body's height. With a
    // height of 12000 and a top of 850, page index 2 is shifted by -23150, so that y 24000 lands
    // at 850 on the paper.
    painter.translate(body.left(), body.top() - page * body.height());
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, page * body.height(), body.width(), body.height());
    context.palette.setColor(QPalette::Text, kInk);
    painter.setClipRect(context.clip);
    document.documentLayout()->draw(&painter, context);
    // The footer is placed in paper coordinates and lies outside the clip, so the shift and the
    // clip have to go first.
    painter.restore();
    painter.setFont(footer);
    painter.setPen(kMuted);
    const QRectF foot(body.left(), body.bottom(), body.width(), paper.height() - body.bottom());
    painter.drawText(foot, Qt::AlignCenter, QStringLiteral("%1 / %2").arg(page + 1).arg(pages));
  }
  painter.end();
  return pages;
}

} // namespace velmo
