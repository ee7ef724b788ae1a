#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QGraphicsOpacityEffect;
class QTimer;
class QVariantAnimation;

namespace velmo {

class VButton;

// How long toasts stay up; tests shorten them.
struct VToastTiming {
  int successMs = 3000;
  int errorMs = 6000;
  int actionMs = 6000; // with an action: time enough to reach it by keyboard
};

// A button at the end of a toast: choosing it runs `run` once and closes the toast.
struct VToastAction {
  QString label;
  std::function<void()> run;
};

// A short floating message at the bottom of a window: an icon (success or error), one message and perhaps an
// action button. It removes itself after its lifetime; a newer toast replaces it at once. With an action it stays
// while the pointer is over it or the focus on its button, and its button is the next stop of Tab.
class VToast : public QWidget {
  Q_OBJECT

public:
  static constexpr int kMinWidth = 200;
  static constexpr int kMaxWidth = 520;
  static constexpr int kBottomMargin = 16;
  static constexpr int kFadeMs = 200;

  VToast(QWidget* window, const QString& message, bool error, VToastTiming timing,
         std::optional<VToastAction> action = std::nullopt);

  bool isError() const { return error_; }
  QString message() const { return message_; }
  // The action's button; null without an action.
  VButton* actionButton() const { return actionButton_; }
  // Whether the action can still be chosen: there is one, it has not run, and the toast is not leaving.
  bool offersAction() const;
  // Chooses the action as its button would; false when it is not offered.
  bool runAction();
  // Leaves at once, without fading (a newer toast takes the place).
  void dismiss();
  // The widget width for a window width: the window less 24, kept within 200..520.
  static int widthFor(int windowWidth);

protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  void place();
  void fadeOut();
  // Stops the lifetime while the pointer or the focus is on the toast, starts it again once both have left.
  void holdWhileAttended();
  qreal textWidth() const;

  QString message_;
  bool error_;
  std::optional<VToastAction> action_;
  VButton* actionButton_ = nullptr;
  QGraphicsOpacityEffect* actionOpacity_ = nullptr;
  QTimer* lifetime_;
  QVariantAnimation* fade_;
  QPointer<QWidget> returnFocus_; // where the focus was when the toast came
  qreal opacity_ = 0;
  bool pointerOver_ = false;
  bool leaving_ = false;
};

// Shows `message` as a toast in the window of `context`, hiding any toast already there. Does nothing without a
// context (and gives null); the toast, owned by the window, otherwise.
VToast* showVToast(QWidget* context, const QString& message, bool error = false, VToastTiming timing = {});
// The same with an action button.
VToast* showVToast(QWidget* context, const QString& message, VToastAction action, VToastTiming timing = {});

} // namespace velmo
