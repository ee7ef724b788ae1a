#pragma once

#include <QLayout>
#include <QList>

namespace velmo {

// Lays its items out in a row aligned to the right, wrapping onto further right-aligned lines when the row is too
// narrow for all of them (dialog button rows). With `flushLeft` the lines start at the left instead (a run of chips),
// and items on one line are centred on the line's height.
class RightFlowLayout : public QLayout {
public:
  explicit RightFlowLayout(int spacing, QWidget* parent = nullptr, bool flushLeft = false);
  ~RightFlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override { return items_.value(index); }
  QLayoutItem* takeAt(int index) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  void setGeometry(const QRect& rect) override;
  Qt::Orientations expandingDirections() const override { return {}; }

private:
  int arrange(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> items_;
  int gap_;
  bool flushLeft_;
};

} // namespace velmo
