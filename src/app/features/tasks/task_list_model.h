#pragma once

#include "features/tasks/task_groups.h"

#include <QAbstractListModel>
#include <vector>

namespace velmo {

// The rows of the tasks list: for each group that has tasks a header row and then its tasks; the completed group's
// tasks only while it is expanded.
class TaskListModel : public QAbstractListModel {
  Q_OBJECT

public:
  enum Role {
    KindRole = Qt::UserRole + 1, // RowKind
    GroupRole,                   // TaskGroup as int
    CountRole,                   // header rows: the group's size
    TaskIdRole,
    AutomationIdRole, // "t-<task id>" for task rows
  };
  enum class RowKind { header, task };

  explicit TaskListModel(QObject* parent = nullptr);

  // Replaces every row.
  void setGroups(TaskGroups groups, bool showCompleted);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  // Task rows are checkable (done or open), so that assistive technology reports them as check items.
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  RowKind kindAt(int row) const { return rows_[static_cast<size_t>(row)].kind; }
  TaskGroup groupAt(int row) const { return rows_[static_cast<size_t>(row)].group; }
  // The task of a task row; null for a header row or a row out of range.
  const Task* taskAt(int row) const;
  // The row showing the task with this id, or -1.
  int rowOf(const QString& taskId) const;
  const TaskGroups& groups() const { return groups_; }
  bool showsCompleted() const { return showCompleted_; }

private:
  struct Row {
    RowKind kind;
    TaskGroup group;
    qsizetype index; // into the group's list; -1 for a header
  };

  TaskGroups groups_;
  bool showCompleted_ = false;
  std::vector<Row> rows_;
};

} // namespace velmo
