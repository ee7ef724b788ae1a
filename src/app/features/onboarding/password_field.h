#pragma once

#include <QLineEdit>
#include <functional>

namespace velmo {

class VIconButton;

// A one-line field for a secret: characters shown as "•", no input help, and optionally the show/hide eye button
// at its end. The eye does not switch anything itself: it calls `onToggleShown`, and the screen sets
// `setShown` on every field it governs.
class PasswordField : public QLineEdit {
  Q_OBJECT

public:
  explicit PasswordField(QWidget* parent = nullptr);

  void setShown(bool shown);
  bool isShown() const { return shown_; }
  // Adds the eye button; its tooltip follows the shown state.
  void setToggle(std::function<void()> onToggleShown);
  VIconButton* toggle() const { return toggle_; }

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void refreshToggle();

  bool shown_ = false;
  VIconButton* toggle_ = nullptr;
};

} // namespace velmo
