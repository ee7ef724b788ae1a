/*
 * Finds the table under a point, draws its frame and add buttons, and appends columns or rows. The
 * geometry starts from frame(), which is computed anew from the layout on each call, so the
 * buttons follow a table that grows. tableAt() and paint() use the same button rectangles, which
 * keeps the area that reacts equal to the one drawn. The two functions that append work on the
 * table alone and need no TableControls.
 */
#include "features/editor/body/table_controls.h"

#include "core/document/block_nodes.h"
#include "core/theme/material_icon.h"
#include "core/theme/velmo_colors.h"
#include "core/ui/kit_paint.h"
#include "features/editor/editing/block_commands.h"
#include "features/editor/qtext/block_format.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

namespace velmo {
namespace {

constexpr qreal kButtonSize = 20;
constexpr qreal kButtonGap = 6;
constexpr QRgb kHoverBorder = 0xFF4A90E2;

// The new cells get the look of the cells the program makes: one paragraph block.
void formatNewCells(QTextTable& table, int firstRow, int firstColumn) {
  const QTextBlockFormat paragraph = blockFormatFor(paragraphNode(), 0, true);
  for (int row = 0; row < table.rows(); ++row) {
    for (int column = 0; column < table.columns(); ++column) {
      // A cell is old only if it lies before both limits. The caller passes the full row or column
      // count for the direction that did not grow, so that test is true for every cell and the
      // other one decides.
      if (row < firstRow && column < firstColumn) continue;
      QTextCursor cell = table.cellAt(row, column).firstCursorPosition();
      cell.setBlockFormat(paragraph);
    }
  }
}

} // namespace

TableControls::TableControls(const QTextDocument& document) : document_(document) {}

QTextTable* TableControls::tableAt(const QPointF& point, QTextTable* shown) const {
  // The buttons lie outside the frame, so the test at the end would drop the table as soon as the
  // pointer reached one of them.
  if (shown != nullptr && (addColumnButton(*shown).contains(point) || addRowButton(*shown).contains(point))) {
    return shown;
  }
  // A fuzzy hit gives the nearest text position even for a point beside the text, so the frame has
  // to confirm that the point is really on the table.
  const int position = document_.documentLayout()->hitTest(point, Qt::FuzzyHit);
  if (position < 0) return nullptr;
  QTextTable* table = tableOf(document_.findBlock(position));
  return table != nullptr && frame(*table).contains(point) ? table : nullptr;
}

QRectF TableControls::frame(QTextTable& table) const {
  // The box of every cell's text, grown by the cell padding and the border. (Qt's own frameBoundingRect() is not
  // used: it crashes on tables here.)
  QAbstractTextDocumentLayout* layout = document_.documentLayout();
  // Starts as a null rectangle, which a union ignores, so the first block alone sets the initial
  // box.
  QRectF cells;
  for (int row = 0; row < table.rows(); ++row) {
    for (int column = 0; column < table.columns(); ++column) {
      const QTextTableCell cell = table.cellAt(row, column);
      const int end = cell.lastCursorPosition().position();
      // A cell can hold several blocks; the walk stops at the first one that starts behind the
      // cell's last position.
      for (QTextBlock block = cell.firstCursorPosition().block(); block.isValid() && block.position() <= end;
           block = block.next()) {
        cells |= layout->blockBoundingRect(block);
      }
    }
  }
  const QTextTableFormat format = table.format();
  const qreal around = format.cellPadding() + format.border();
  return cells.adjusted(-around, -around, around, around);
}

QRectF TableControls::addColumnButton(QTextTable& table) const {
  const QRectF box = frame(table);
  // With the box's right edge at 300 and its centre at y = 50, the button's top left corner is
  // (306, 40).
  return {box.right() + kButtonGap, box.center().y() - kButtonSize / 2, kButtonSize, kButtonSize};
}

QRectF TableControls::addRowButton(QTextTable& table) const {
  const QRectF box = frame(table);
  return {box.center().x() - kButtonSize / 2, box.bottom() + kButtonGap, kButtonSize, kButtonSize};
}

void TableControls::paint(QPainter& painter, QTextTable& table) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(colors::argb(kHoverBorder), 2));
  painter.setBrush(Qt::NoBrush);
  // A pen 2 wide reaches 1 to each side of its line, so moving the line in by 1 keeps the stroke
  // inside the frame.
  painter.drawRect(frame(table).adjusted(1, 1, -1, -1));
  for (const QRectF& button : {addColumnButton(table), addRowButton(table)}) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors::argb(colors::kSurface2));
    painter.drawRoundedRect(button, 6, 6);
    kit::drawIcon(painter, icons::kAdd, button, colors::argb(colors::kText), kButtonSize);
  }
  painter.restore();
}

void addTableColumn(QTextTable& table) {
  QTextCursor step = table.firstCursorPosition();
  // Edit blocks count for the whole document, so this cursor also groups the append and the
  // formatting done through other cursors.
  step.beginEditBlock();
  // The count before appending is the index of the new column: with 3 columns, the new one has
  // index 3.
  const int column = table.columns();
  table.appendColumns(1);
  formatNewCells(table, table.rows(), column);
  step.endEditBlock();
}

void addTableRow(QTextTable& table) {
  QTextCursor step = table.firstCursorPosition();
  step.beginEditBlock();
  const int row = table.rows();
  table.appendRows(1);
  // The new row is the first with index `row`; passing the column count marks no column as new.
  formatNewCells(table, row, table.columns());
  step.endEditBlock();
}

} // namespace velmo
