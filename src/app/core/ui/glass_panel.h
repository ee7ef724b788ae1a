#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

namespace velmo {

class ShadowLayer;

// The kit's translucent surface: a 28-radius box with a tint, a hairline border and a faint top highlight over its
// child; optionally it blurs what lies behind it and casts a soft shadow.
class GlassPanel : public QWidget {
  Q_OBJECT

public:
  static constexpr int kRadius = 28;
  static constexpr QRgb kDefaultTint = 0x731E050F;
  static constexpr QRgb kDefaultBorder = 0x14FFFFFF;
  static constexpr qreal kBlurSigma = 16;

  explicit GlassPanel(QWidget* child = nullptr, int padding = 20, QWidget* parent = nullptr);
  ~GlassPanel() override;

  void setChild(QWidget* child);
  QWidget* child() const { return child_; }
  void setPadding(int padding);
  void setBlur(bool blur);
  void setShadow(bool shadow);
  void setTint(const QColor& tint);
  void setBorderColor(const QColor& border);
  bool hasBlur() const { return blur_; }
  // Fades the shadow with the panel while it animates in or out.
  void setShadowStrength(qreal strength);

  // Forgets the captured backdrop; the next paint captures it again. Call when what lies behind has changed.
  void invalidateBackdrop();

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void captureBackdrop();

  QWidget* child_ = nullptr;
  QWidget* highlight_;
  bool blur_ = false;
  bool shadow_ = false;
  QColor tint_;
  QColor border_;
  QImage backdrop_;
  bool backdropValid_ = false;
  QPointer<ShadowLayer> shadowLayer_;
};

} // namespace velmo
