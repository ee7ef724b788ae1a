/*
 * Asks for a due date or a reminder time in a small dialog and returns the answer from a
 * coroutine. pickDate and pickTime each prepare a starting value and a builder that creates the Qt
 * input widget, and pickerFrame wraps it with a heading and the two buttons. The choice leaves
 * through the dialog's closer: calling it with a value completes the coroutine with that value,
 * while dismissing it yields none. For the time field, two event filters take over Return and Tab
 * before the widget sees them.
 */
#include "features/tasks/due_pickers.h"

#include "core/l10n/l10n.h"
#include "core/theme/text_styles.h"
#include "core/ui/accessibility/dialog_title.h"
#include "core/ui/focus_out_of.h"
#include "core/ui/styled_label.h"
#include "core/ui/v_button.h"
#include "core/ui/v_dialog.h"
#include "core/ui/v_overline.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace velmo {

namespace {

constexpr int kDateWidth = 420;
constexpr int kTimeWidth = 360;

// Return or Enter in the watched widget confirms the picker.
class ReturnKeyFilter : public QObject {
public:
  // The watched widget becomes the parent, so a filter created with new and not stored is deleted
  // together with it.
  ReturnKeyFilter(QWidget* watched, std::function<void()> confirm) : QObject(watched), confirm_(std::move(confirm)) {
    watched->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      // Key_Return is the main key and Key_Enter the one on the number pad. Returning true keeps
      // the key from the widget and whatever lies behind it.
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        confirm_();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

private:
  std::function<void()> confirm_;
};

// Tab leaves the time field for the buttons: the field's own Tab steps between hour and minute and never lets
// the keyboard out (Left and Right still move between them).
class TabLeavesFilter : public QObject {
public:
  explicit TabLeavesFilter(QWidget* watched) : QObject(watched), watched_(watched) {
    watched->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
        // The flag is true only for a plain Tab. Shift+Tab can arrive as Backtab or as Tab with
        // the Shift modifier, and both give false.
        kit::focusOutOf(*watched_, key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

private:
  QWidget* watched_;
};

// Help text, then the picker, then Cancel and Done at the right.
QWidget* pickerFrame(const QString& help, QWidget* picker, std::function<void()> cancel, std::function<void()> done) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  column->addWidget(markDialogTitle(new VOverline(help, {}, content)));
  picker->setParent(content);
  // The lookups below use the object names of the parts inside QCalendarWidget. For the time field
  // they find nothing, and the null checks skip them.
  picker->setAccessibleName(help);
  // The toolkit's month buttons are icons only.
  if (QWidget* previous = picker->findChild<QWidget*>(QStringLiteral("qt_calendar_prevmonth")))
    previous->setAccessibleName(velmo::tr(QStringLiteral("Предыдущий месяц"), QStringLiteral("Previous month")));
  if (QWidget* next = picker->findChild<QWidget*>(QStringLiteral("qt_calendar_nextmonth")))
    next->setAccessibleName(velmo::tr(QStringLiteral("Следующий месяц"), QStringLiteral("Next month")));
  if (QWidget* days = picker->findChild<QWidget*>(QStringLiteral("qt_calendar_calendarview")))
    days->setAccessibleName(help);
  column->addWidget(picker);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch();
  auto* cancelButton = new VButton(velmo::tr(QStringLiteral("Отмена"), QStringLiteral("Cancel")), std::move(cancel),
                                   VButtonKind::ghost, content);
  cancelButton->setObjectName(QStringLiteral("picker-cancel"));
  auto* doneButton = new VButton(velmo::tr(QStringLiteral("Готово"), QStringLiteral("Done")), std::move(done),
                                 VButtonKind::primary, content);
  doneButton->setObjectName(QStringLiteral("picker-done"));
  buttons->addWidget(cancelButton);
  buttons->addWidget(doneButton);
  column->addLayout(buttons);
  return content;
}

} // namespace

// Both ends can be selected, and only the year of today matters: a day in 2030 gives 2029-01-01 to
// 2040-01-01.
DateRange dueDateRange(QDate today) {
  return {QDate(today.year() - 1, 1, 1), QDate(today.year() + 10, 1, 1)};
}

QCoro::Task<std::optional<QDate>> pickDate(QWidget* context, std::optional<QDate> start, QDate today) {
  const DateRange range = dueDateRange(today);
  const QDate initial = start.value_or(today);
  // The values are captured by copy, so the builder does not depend on the locals around it.
  auto builder = [range, initial](VDialogCloser<QDate> close) -> QWidget* {
    auto* calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("due-calendar"));
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setFirstDayOfWeek(Qt::Monday);
    // The range goes in before the selection, because setting it also moves a selected date that
    // falls outside.
    calendar->setDateRange(range.first, range.last);
    // A stored date outside the range opens the calendar at the nearest end of it.
    calendar->setSelectedDate(std::clamp(initial, range.first, range.last));
    calendar->setMinimumHeight(300);
    // A double click or Return on a day activates it and closes the dialog at once. A single click
    // only selects, and Done then reads the selection. With the calendar as context, the
    // connection ends when the calendar does.
    QObject::connect(calendar, &QCalendarWidget::activated, calendar, [close](QDate date) { close(date); });
    return pickerFrame(
        velmo::tr(QStringLiteral("Срок задачи"), QStringLiteral("Due date")), calendar, [close] { close.dismiss(); },
        [close, calendar] { close(calendar->selectedDate()); });
  };
  VDialogOptions options;
  options.width = kDateWidth;
  co_return co_await showVDialog<QDate>(context, builder, options);
}

QCoro::Task<std::optional<QTime>> pickTime(QWidget* context, std::optional<QTime> start) {
  const QTime initial = start.value_or(QTime(9, 0));
  auto builder = [initial](VDialogCloser<QTime> close) -> QWidget* {
    auto* edit = new QTimeEdit(initial);
    edit->setObjectName(QStringLiteral("due-time"));
    // The fixed format keeps the 24-hour clock whatever the system locale prefers.
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    edit->setAlignment(Qt::AlignCenter);
    // Stepping up from hour 23 goes on to 00 instead of stopping.
    edit->setWrapping(true);
    edit->setStyleSheet(QStringLiteral("QTimeEdit { font-size: 34px; font-weight: 600; }"));
    edit->setMinimumHeight(72);
    // Typing and the arrow keys start on the hour.
    edit->setCurrentSection(QDateTimeEdit::HourSection);
    // The lambda holds a bare pointer to the field, which holds because the filter is the field's
    // child and cannot outlive it. It reads the time when the key is pressed, just as Done does.
    new ReturnKeyFilter(edit, [close, edit] { close(edit->time()); });
    new TabLeavesFilter(edit);
    return pickerFrame(
        velmo::tr(QStringLiteral("Время напоминания"), QStringLiteral("Reminder time")), edit,
        [close] { close.dismiss(); }, [close, edit] { close(edit->time()); });
  };
  VDialogOptions options;
  options.width = kTimeWidth;
  co_return co_await showVDialog<QTime>(context, builder, options);
}

} // namespace velmo
