#pragma once

#include "core/store/model.h"

#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QTimeZone>
#include <QWidget>
#include <functional>

class QListView;
class QStackedWidget;

namespace velmo {

class AppSettings;
class NotesNav;
class NotesSession;
class QuickAddChips;
class StyledLabel;
class TaskAddField;
class TaskListModel;
class TaskRowDelegate;
class VIconButton;

// What the tasks screen needs from around it.
struct TasksViewHooks {
  // Opens the shell's navigation drawer (tablet and phone); none on desktop.
  std::function<void()> openDrawer;
  // Opens a note as a page of its own (phones); none: through NotesNav.
  std::function<void(const QString& noteId)> openNotePage;
  // Today's date; tests fix it.
  std::function<QDate()> today = [] { return QDate::currentDate(); };
  // The clock and zone the add field reads "tomorrow 10:00" by; tests fix them.
  std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
  QTimeZone timeZone = QTimeZone::systemTimeZone();
};

// The Today and Tasks sections: title and count, the quick-add field, and the grouped list (or an empty state).
// Rebuilds whenever the session or the settings change. Keyboard: Up/Down move through the list, Space ticks,
// Enter opens the card, Delete moves to the trash; Down in the add field enters the list, Up at its top returns.
class TasksView : public QWidget {
  Q_OBJECT

public:
  TasksView(bool today, NotesSession& session, NotesNav& nav, AppSettings& settings, TasksViewHooks hooks = {},
            QWidget* parent = nullptr);
  ~TasksView() override;

  bool isToday() const { return today_; }
  // Reads the tasks from the session and shows them.
  void refresh();
  // Shows `tasks` (the session's list, in its order): groups, count line, and the list or the empty state.
  void showTasks(const QList<Task>& tasks);
  // Creates a task from the add field's text (nothing when it is blank) with the due date, time and priority read
  // from it, and keeps the focus in the field.
  void submit();
  void setShowCompleted(bool show);
  bool showsCompleted() const { return showCompleted_; }
  void openCard(const QString& taskId);
  // Puts the keyboard focus into the add field, now or as soon as the view is shown.
  void focusAddField();

  TaskAddField* addField() const { return addField_; }
  QuickAddChips* addChips() const { return chips_; }
  QListView* list() const { return list_; }
  const TaskListModel& model() const { return *model_; }
  // Where an element of a task row is, in the list's viewport: `element` is "task-check", "task-high" or "" for
  // the whole row; `rowId` is the row's automation id ("t-" and the task id). Empty when not shown.
  QRect elementRect(const QString& rowId, const QString& element = {}) const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void buildTexts();
  void updateHeader();
  void showChips();
  // A removed chip gives its words back to the title, and the keyboard goes back to the add field.
  void takeBackChip(void (TaskAddField::*dismiss)());
  void toggle(const QString& taskId);
  void trash(const QString& taskId);
  std::optional<Task> taskById(const QString& taskId) const;
  QString currentTaskId() const;
  void selectRow(int row);

  bool today_;
  NotesSession& session_;
  NotesNav& nav_;
  AppSettings& settings_;
  TasksViewHooks hooks_;
  bool showCompleted_ = false;

  VIconButton* menu_;
  StyledLabel* title_;
  StyledLabel* count_;
  TaskAddField* addField_;
  QuickAddChips* chips_;
  QStackedWidget* stack_;
  QListView* list_;
  TaskListModel* model_;
  TaskRowDelegate* delegate_;
  QPointer<QWidget> empty_;
  QString emptyKey_;
  QWidget* column_;
};

} // namespace velmo
