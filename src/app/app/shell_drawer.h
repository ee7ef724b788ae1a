#pragma once

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace velmo {

// The side drawer of the narrow arrangements: a 300-pixel panel in the window colour that slides in from the
// left over a dimmed barrier. A tap on the barrier or Escape closes it; the content is discarded once it has
// slid out. It covers its parent and follows the parent's size.
class ShellDrawer : public QWidget {
  Q_OBJECT

public:
  static constexpr int kWidth = 300;
  static constexpr int kAnimationMs = 220;
  static constexpr QRgb kBarrier = 0x99000000;

  explicit ShellDrawer(QWidget* parent);

  // Shows `content` (taken over) in the panel and slides it in.
  void open(QWidget* content);
  // Slides out; the content goes when the panel is out of sight.
  void close();
  bool isOpen() const { return open_; }
  QWidget* content() const { return content_; }
  QWidget* panel() const { return panel_; }

signals:
  void closed();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  void setProgress(qreal progress);
  void finished();

  QWidget* panel_;
  QPointer<QWidget> content_;
  QVariantAnimation* animation_;
  qreal progress_ = 0;
  bool open_ = false;
};

} // namespace velmo
