#pragma once

#include <QPointer>
#include <QWidget>
#include <any>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QVariantAnimation;

namespace velmo {

class GlassPanel;

struct VDialogOptions {
  // A tap on the barrier or Escape closes the dialog without a value.
  bool dismissible = true;
  // The panel's maximum width; screens use 420 to 640.
  int width = 560;
  // A sheet rising from the bottom edge over the full width (phones) instead of a centred panel: a solid tint, no
  // blur or shadow, and as tall as its content up to the whole window.
  bool sheet = false;
};

// How a modal overlay ended: the value its content closed it with, or none when it was dismissed.
struct VDialogOutcome {
  std::optional<std::any> value;
  bool done = false;
  std::coroutine_handle<> waiter;
};

// The modal layer of one dialog over a whole window: a dark barrier, and the content in a blurred glass panel that
// is at most `width` wide and 88 % of the window high. It fades and scales in and out over 180 ms and deletes
// itself when it has faded out. Everything beneath it is unreachable while it is up.
class VDialogOverlay : public QWidget {
  Q_OBJECT

public:
  static constexpr int kAnimationMs = 180;
  static constexpr int kPadding = 24;
  static constexpr int kMinMargin = 16;
  static constexpr qreal kMaxHeightShare = 0.88;
  static constexpr QRgb kBarrier = 0xB3000000;
  static constexpr QRgb kTint = 0xD91A0008;
  static constexpr int kSheetPadding = 16;
  static constexpr int kScrollBarWidth = 6;
  static constexpr int kSheetTopGap = 24;
  static constexpr QRgb kSheetTint = 0xF21A0008;

  VDialogOverlay(QWidget* window, VDialogOptions options);
  ~VDialogOverlay() override;

  // Puts `content` into the panel and starts the opening animation.
  void open(QWidget* content);
  // Closes with a value (from the content).
  void finish(std::any value);
  // Closes without a value.
  void dismiss();
  bool isClosing() const { return closing_; }
  GlassPanel* panel() const { return panel_; }
  QRect panelGeometry() const;
  std::shared_ptr<VDialogOutcome> outcome() const { return outcome_; }
  QWidget* content() const { return content_; }
  bool isDismissible() const { return options_.dismissible; }

signals:
  // Emitted once the closing animation has finished, just before the overlay deletes itself.
  void faded();

protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool next) override;

private:
  void close(std::optional<std::any> value);
  // Keeps keyboard focus inside the dialog: steps through its focusable widgets in chain order.
  void moveFocus(bool next, Qt::FocusReason reason);
  void layoutPanel();
  // The panel height that shows the whole content at this panel width, padding included.
  int paddedHeight(int panelWidth) const;
  void layoutSheet();
  void setProgress(qreal progress);

  VDialogOptions options_;
  std::shared_ptr<VDialogOutcome> outcome_;
  GlassPanel* panel_;
  class PanelEffect* effect_ = nullptr;
  QVariantAnimation* animation_;
  qreal progress_ = 0;
  bool closing_ = false;
  bool pressOnBarrier_ = false;
  QPointer<QWidget> previousFocus_;
  QPointer<QWidget> content_;
};

namespace detail {

// Suspends a coroutine until a dialog's outcome is settled; it resumes from the event loop, never inside the
// overlay's own call stack.
struct DialogClosed {
  std::shared_ptr<VDialogOutcome> outcome;
  bool await_ready() const noexcept { return outcome->done; }
  void await_suspend(std::coroutine_handle<> handle) noexcept { outcome->waiter = handle; }
  std::optional<std::any> await_resume() const { return outcome->value; }
};

} // namespace detail

// Handed to a dialog's content builder: closes the dialog with a value, or without one.
template <class T> class VDialogCloser {
public:
  explicit VDialogCloser(VDialogOverlay* overlay) : overlay_(overlay) {}
  void operator()(T value) const {
    if (overlay_) {
      overlay_->finish(std::any(std::move(value)));
    }
  }
  void dismiss() const {
    if (overlay_) {
      overlay_->dismiss();
    }
  }
  VDialogOverlay* overlay() const { return overlay_; }

private:
  QPointer<VDialogOverlay> overlay_;
};

// Opens a modal dialog over the window of `context` with the widget `builder` returns, and completes with the value
// the content closes it with (none when dismissed, or when there is no window).
template <class T>
QCoro::Task<std::optional<T>> showVDialog(QWidget* context, std::function<QWidget*(VDialogCloser<T>)> builder,
                                          VDialogOptions options = {}) {
  if (context == nullptr) {
    co_return std::nullopt;
  }
  auto* overlay = new VDialogOverlay(context->window(), options);
  const std::shared_ptr<VDialogOutcome> outcome = overlay->outcome();
  overlay->open(builder(VDialogCloser<T>(overlay)));
  detail::DialogClosed closed{outcome};
  const std::optional<std::any> value = co_await closed;
  if (!value) {
    co_return std::nullopt;
  }
  co_return std::any_cast<T>(*value);
}

// The same content as a modal sheet rising from the bottom of the window.
template <class T>
QCoro::Task<std::optional<T>> showVSheet(QWidget* context, std::function<QWidget*(VDialogCloser<T>)> builder) {
  VDialogOptions options;
  options.sheet = true;
  return showVDialog<T>(context, std::move(builder), options);
}

} // namespace velmo
