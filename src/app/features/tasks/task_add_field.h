#pragma once

#include "features/tasks/quick_add_parser.h"

#include <QDateTime>
#include <QLineEdit>
#include <QSet>
#include <QTimeZone>
#include <functional>

namespace velmo {

class VIconButton;

// The quick-add field of the tasks screen: a plus icon at its start and a return-key button at its end. Enter and
// the button both submit; the field keeps its focus so the next task can be typed at once. As it is typed, the text
// is read for a due date, time and priority (QuickAddParser) at the clock it is given.
class TaskAddField : public QLineEdit {
  Q_OBJECT

public:
  explicit TaskAddField(std::function<void()> onSubmit, QWidget* parent = nullptr);

  void setTexts(const QString& hint, const QString& buttonTooltip);
  VIconButton* submitButton() const { return button_; }

  void setClock(std::function<QDateTime()> now, QTimeZone zone);
  // The text as Enter would take it now.
  QuickAdd reading() const;
  // Takes back the phrases of the due chip or of the priority chip: their words stay in the title.
  void dismissDue();
  void dismissPriority();

protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

signals:
  // Down arrow: the user wants to move into the list below.
  void downPressed();
  // The text, or what is read from it, changed.
  void readingChanged();

private:
  void dismiss(const QSet<QString>& keys);

  std::function<void()> onSubmit_;
  std::function<QDateTime()> now_ = [] { return QDateTime::currentDateTime(); };
  QTimeZone zone_ = QTimeZone::systemTimeZone();
  QSet<QString> dismissed_; // until the field is emptied
  VIconButton* button_;
};

} // namespace velmo
