#pragma once

#include <QLineEdit>
#include <functional>

namespace velmo {

class VIconButton;

// The quick-add field of the tasks screen: a plus icon at its start and a return-key button at its end. Enter and
// the button both submit; the field keeps its focus so the next task can be typed at once.
class TaskAddField : public QLineEdit {
  Q_OBJECT

public:
  explicit TaskAddField(std::function<void()> onSubmit, QWidget* parent = nullptr);

  void setTexts(const QString& hint, const QString& buttonTooltip);
  VIconButton* submitButton() const { return button_; }

protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

signals:
  // Down arrow: the user wants to move into the list below.
  void downPressed();

private:
  std::function<void()> onSubmit_;
  VIconButton* button_;
};

} // namespace velmo
