#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace velmo {

// A circular indeterminate progress indicator; it turns only while visible.
class VSpinner : public QWidget {
  Q_OBJECT

public:
  VSpinner(int size, qreal stroke, const QColor& color, QWidget* parent = nullptr);

  QSize sizeHint() const override { return {size_, size_}; }
  // The position of the turning arc, 0..1; fixed by tests and the gallery.
  void setPhase(qreal phase);

protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  int size_;
  qreal stroke_;
  QColor color_;
  qreal phase_ = 0.3;
  QVariantAnimation* animation_;
};

// A centred 24-pixel spinner for areas that are still loading.
class VLoading : public QWidget {
  Q_OBJECT

public:
  explicit VLoading(QWidget* parent = nullptr);
  VSpinner* spinner() const { return spinner_; }

private:
  VSpinner* spinner_;
};

} // namespace velmo
