#pragma once

#include "core/store/model.h"
#include "core/store/note_search.h"
#include "core/store/note_summary.h"

#include <QAbstractListModel>
#include <QList>
#include <optional>
#include <vector>

namespace velmo {

// The rows of the note list: notes, and in the trash the trashed tasks after them; in search results a "Tasks" group
// of the tasks found (the first few until it is expanded) above a "Notes" group. Replacing the rows keeps every
// persistent index (the view's selection and current row) on the same item when that item is still listed, so a
// sync that brings new notes moves neither the selection nor what the user is looking at.
class NoteListModel : public QAbstractListModel {
  Q_OBJECT

public:
  enum Role {
    IdRole = Qt::UserRole + 1,
    AutomationIdRole, // "note-<id>", "task-<id>" (trashed), "t-<id>" (found) or "group-tasks", "group-notes"
  };
  enum class Group { tasks, notes };
  // Found tasks listed before the group is expanded.
  static constexpr qsizetype kCollapsedTasks = 3;

  explicit NoteListModel(QObject* parent = nullptr);

  void setRows(QList<NoteSummary> notes, QList<Task> tasks = {});
  // Search results. Without found tasks there are no group headers, only the notes.
  void setFound(QList<NoteSummary> notes, QList<TaskHit> tasks, bool tasksExpanded);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // The note of a note row, or null.
  const NoteSummary* noteAt(int row) const;
  // The task of a trashed-task row, or null.
  const Task* taskAt(int row) const;
  // The task of a found-task row, or null.
  const TaskHit* foundTaskAt(int row) const;
  // The group a header row heads, or none.
  std::optional<Group> headerAt(int row) const;
  // The row of the note with this id, or -1.
  int rowOfNote(const QString& id) const;
  qsizetype noteCount() const { return notes_.size(); }
  qsizetype taskCount() const { return tasks_.size(); }
  // Every found task, also those the collapsed group does not list.
  qsizetype foundTaskCount() const { return found_.size(); }
  bool tasksExpanded() const { return tasksExpanded_; }

private:
  enum class Kind { note, trashedTask, foundTask, header };
  struct Row {
    Kind kind;
    qsizetype index; // into the list of its kind; for a header the Group
  };

  // What a row stands for: its kind and its item's id (a header: its group).
  struct Identity {
    Kind kind = Kind::note;
    qsizetype group = 0;
    QString id;
    friend bool operator==(const Identity&, const Identity&) = default;
  };
  static Identity identityOf(const Row& row, const QList<NoteSummary>& notes, const QList<Task>& tasks,
                             const QList<TaskHit>& found);

  QString keyAt(int row) const;
  const Row* rowAt(int row) const;
  // Replaces the rows, keeping persistent indexes on the items still listed.
  void replace(QList<NoteSummary> notes, QList<Task> tasks, QList<TaskHit> found, std::vector<Row> rows);

  QList<NoteSummary> notes_;
  QList<Task> tasks_;
  QList<TaskHit> found_;
  std::vector<Row> rows_;
  bool tasksExpanded_ = false;
};

} // namespace velmo
