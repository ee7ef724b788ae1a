#pragma once

#include <QRectF>

class QPainter;
class QTextDocument;
class QTextTable;

namespace velmo {

// What a table shows under the pointer: its frame in blue and two add buttons with a plus icon, one right of the
// table for a column and one below it for a row. Coordinates are the document's.
class TableControls {
public:
  explicit TableControls(const QTextDocument& document);

  // The table under `point`; while `shown` has its controls up, also `shown` when its buttons are under `point`.
  QTextTable* tableAt(const QPointF& point, QTextTable* shown) const;

  QRectF frame(QTextTable& table) const;
  QRectF addColumnButton(QTextTable& table) const;
  QRectF addRowButton(QTextTable& table) const;

  void paint(QPainter& painter, QTextTable& table) const;

private:
  const QTextDocument& document_;
};

// Appends a column or a row to the table as one undo step; each new cell holds one empty paragraph.
void addTableColumn(QTextTable& table);
void addTableRow(QTextTable& table);

} // namespace velmo
