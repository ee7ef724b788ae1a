/*
 * Flattens the groups into a list of rows that hold a group and an index, not the task itself, so
 * each lookup goes back to groups_. The two are replaced together inside a model reset and
 * therefore always match.
 */
#include "features/tasks/task_list_model.h"

namespace velmo {

TaskListModel::TaskListModel(QObject* parent) : QAbstractListModel(parent) {}

void TaskListModel::setGroups(TaskGroups groups, bool showCompleted) {
  beginResetModel();
  groups_ = std::move(groups);
  showCompleted_ = showCompleted;
  rows_.clear();
  // Two overdue and three done tasks give 1 + 2 + 1 = 4 rows while collapsed and 7 when expanded.
  for (const TaskGroup group : kTaskGroups) {
    const QList<Task>& tasks = groups_[group];
    if (tasks.isEmpty()) continue;
    rows_.push_back({RowKind::header, group, -1});
    if (group == TaskGroup::done && !showCompleted_) continue;
    for (qsizetype i = 0; i < tasks.size(); ++i) {
      rows_.push_back({RowKind::task, group, i});
    }
  }
  endResetModel();
}

int TaskListModel::rowCount(const QModelIndex& parent) const {
  // A list has no children, so a valid parent has no rows.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// The pointer leads into groups_ and is good only until the next setGroups().
const Task* TaskListModel::taskAt(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
  const Row& r = rows_[static_cast<size_t>(row)];
  return r.kind == RowKind::task ? &groups_[r.group][r.index] : nullptr;
}

// Searches the visible rows only: a done task in the collapsed group gives -1.
int TaskListModel::rowOf(const QString& taskId) const {
  for (int row = 0; row < static_cast<int>(rows_.size()); ++row) {
    if (const Task* task = taskAt(row); task != nullptr && task->id == taskId) return row;
  }
  return -1;
}

QVariant TaskListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  const Row& r = rows_[static_cast<size_t>(index.row())];
  switch (role) {
  case KindRole:
    return static_cast<int>(r.kind);
  case GroupRole:
    return static_cast<int>(r.group);
  case CountRole:
    return static_cast<qlonglong>(groups_[r.group].size());
  case TaskIdRole:
    return r.kind == RowKind::task ? groups_[r.group][r.index].id : QString();
  case AutomationIdRole:
    return r.kind == RowKind::task ? QStringLiteral("t-") + groups_[r.group][r.index].id : QString();
  case Qt::DisplayRole:
  case Qt::AccessibleTextRole:
    return r.kind == RowKind::task ? groups_[r.group][r.index].title : QString();
  default:
    return {};
  }
}

} // namespace velmo
