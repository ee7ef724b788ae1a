#pragma once

#include <QWidget>
#include <optional>

class QVariantAnimation;

namespace velmo {

// A 4-pixel linear progress bar: determinate for a value in 0..1, sliding when the value is absent.
class VProgressBar : public QWidget {
  Q_OBJECT

public:
  explicit VProgressBar(std::optional<qreal> value = std::nullopt, QWidget* parent = nullptr);

  void setValue(std::optional<qreal> value);
  std::optional<qreal> value() const { return value_; }
  void setPhase(qreal phase);

  QSize sizeHint() const override { return {160, 4}; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  std::optional<qreal> value_;
  qreal phase_ = 0.35;
  QVariantAnimation* animation_;
};

} // namespace velmo
