#pragma once

#include <QStyledItemDelegate>

namespace velmo {

// Paints a palette row: the kind's icon, the title with the matched letters in rose, the detail in muted text and
// the shortcut as a key cap at the end; the current row is tinted in wine.
class PaletteRowDelegate : public QStyledItemDelegate {
  Q_OBJECT

public:
  static constexpr int kRowHeight = 44;

  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace velmo
