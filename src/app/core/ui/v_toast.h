#pragma once

#include <QString>
#include <QWidget>

class QTimer;
class QVariantAnimation;

namespace velmo {

// How long toasts stay up; tests shorten them.
struct VToastTiming {
  int successMs = 3000;
  int errorMs = 6000;
};

// A short floating message at the bottom of a window: an icon (success or error) and one message. It removes
// itself after its lifetime; a newer toast replaces it at once.
class VToast : public QWidget {
  Q_OBJECT

public:
  static constexpr int kMinWidth = 200;
  static constexpr int kMaxWidth = 520;
  static constexpr int kBottomMargin = 16;
  static constexpr int kFadeMs = 200;

  VToast(QWidget* window, const QString& message, bool error, VToastTiming timing);

  bool isError() const { return error_; }
  QString message() const { return message_; }
  // The widget width for a window width: the window less 24, kept within 200..520.
  static int widthFor(int windowWidth);

protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void place();
  void fadeOut();

  QString message_;
  bool error_;
  QTimer* lifetime_;
  QVariantAnimation* fade_;
  qreal opacity_ = 0;
};

// Shows `message` as a toast in the window of `context`, hiding any toast already there. Does nothing without a
// context.
void showVToast(QWidget* context, const QString& message, bool error = false, VToastTiming timing = {});

} // namespace velmo
