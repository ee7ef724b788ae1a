#pragma once

#include "core/store/model.h"
#include "core/system/liveness.h"

#include <QDate>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QLineEdit;
class QPlainTextEdit;

namespace velmo {

class NotesNav;
class NotesSession;
class StyledLabel;
class VButton;
template <class T> class VSegmented;

// The editor of one task. Every edit goes to working copies; only Save writes them back (through the session),
// and Move to trash trashes the task as it was. Close discards the edits.
class TaskCard : public QWidget {
  Q_OBJECT

public:
  struct Context {
    NotesSession& session;
    NotesNav& nav;
    bool phone = false;
    std::function<void(const QString& noteId)> openNotePage;
  };

  TaskCard(Task task, Context context, std::function<void()> close, QWidget* parent = nullptr);

  // The working copies.
  QString workingTitle() const;
  const std::optional<QDate>& workingDue() const { return due_; }
  const std::optional<QString>& workingTime() const { return time_; }
  TaskPriority workingPriority() const { return priority_; }
  const std::optional<QString>& workingNoteId() const { return noteId_; }

  // What the pickers hand back, also reachable without them.
  void setWorkingDue(std::optional<QDate> due);
  // Sets the time as "HH:mm"; without a due date the date becomes today.
  void setWorkingTime(const QTime& time);
  void clearDue();
  void setWorkingPriority(TaskPriority priority);
  // An empty id unlinks.
  void setWorkingNoteId(const QString& noteId);

  void save();
  void trash();
  void openLinkedNote();

  // The task written by save(): the original with the working values.
  Task editedTask() const;

private:
  void refreshControls();
  void pickDate();
  void pickTime();
  void pickNote();
  QCoro::Task<> runDatePicker();
  QCoro::Task<> runTimePicker();
  QCoro::Task<> runNotePicker();

  Task task_;
  Context context_;
  std::function<void()> close_;
  std::optional<QDate> due_;
  std::optional<QString> time_;
  TaskPriority priority_;
  std::optional<QString> noteId_;

  QLineEdit* title_;
  QPlainTextEdit* details_;
  VButton* dateButton_;
  VButton* timeButton_;
  VButton* clearButton_;
  VSegmented<TaskPriority>* priorityControl_;
  VButton* noteButton_;
  VButton* openButton_;
  VButton* unlinkButton_;
  Liveness liveness_; // last member
};

} // namespace velmo
