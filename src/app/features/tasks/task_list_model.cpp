/*
 * Flattens grouped tasks into the rows of a list and answers the view's and the screen reader's
 * questions about them. A row stores only its kind, its group and a position in that group's list;
 * the tasks stay in groups_, and lookups go through the row to them. Both are replaced together in
 * setGroups(), the one place where rows change.
 */
#include "features/tasks/task_list_model.h"

#include "core/l10n/l10n.h"
#include "core/settings/app_settings.h"
#include "features/tasks/task_texts.h"

#include <QStringList>

namespace velmo {

namespace {

// What a screen reader says after a task's title: done, its due label, overdue, high priority, a linked note.
QString taskDescription(const Task& task) {
  const bool en = AppSettings::instance().isEn();
  const QDate today = QDate::currentDate();
  QStringList parts;
  if (task.done) parts << velmo::tr(QStringLiteral("выполнена"), QStringLiteral("done"));
  if (const QString due = TaskTexts::dueLabel(task, today, en); !due.isEmpty())
    parts << velmo::tr(QStringLiteral("срок: "), QStringLiteral("due ")) + due;
  if (TaskTexts::overdue(task, today)) parts << velmo::tr(QStringLiteral("просрочена"), QStringLiteral("overdue"));
  if (task.priority == TaskPriority::high)
    parts << velmo::tr(QStringLiteral("высокий приоритет"), QStringLiteral("high priority"));
  if (task.noteId) parts << velmo::tr(QStringLiteral("связана с заметкой"), QStringLiteral("linked to a note"));
  // Added for every task, so the description is never empty. An open high-priority task with no
  // date or note reads "high priority, Space ticks, Enter opens".
  parts << velmo::tr(QStringLiteral("Пробел отмечает, Enter открывает"), QStringLiteral("Space ticks, Enter opens"));
  return parts.join(QStringLiteral(", "));
}

} // namespace

TaskListModel::TaskListModel(QObject* parent) : QAbstractListModel(parent) {}

void TaskListModel::setGroups(TaskGroups groups, bool showCompleted) {
  // Groups and rows must change inside one reset: in between, old rows would point into new lists.
  // Views drop their indexes, and pointers from taskAt() end here too.
  beginResetModel();
  groups_ = std::move(groups);
  showCompleted_ = showCompleted;
  rows_.clear();
  // Two tasks for today and three done ones, collapsed, give four rows: the header of today, its
  // two tasks and the done header.
  for (const TaskGroup group : kTaskGroups) {
    const QList<Task>& tasks = groups_[group];
    if (tasks.isEmpty()) continue;
    rows_.push_back({RowKind::header, group, -1});
    // The header row is already in, so a collapsed group can still be seen and opened.
    if (group == TaskGroup::done && !showCompleted_) continue;
    for (qsizetype i = 0; i < tasks.size(); ++i) {
      rows_.push_back({RowKind::task, group, i});
    }
  }
  endResetModel();
}

int TaskListModel::rowCount(const QModelIndex& parent) const {
  // Rows have no children; only the invisible root has a count.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// The pointer leads into groups_, so it must not be kept past the next setGroups().
const Task* TaskListModel::taskAt(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
  const Row& r = rows_[static_cast<size_t>(row)];
  return r.kind == RowKind::task ? &groups_[r.group][r.index] : nullptr;
}

// Searches the rows, not the groups, so a done task in the collapsed group gives -1.
int TaskListModel::rowOf(const QString& taskId) const {
  for (int row = 0; row < static_cast<int>(rows_.size()); ++row) {
    if (const Task* task = taskAt(row); task != nullptr && task->id == taskId) return row;
  }
  return -1;
}

Qt::ItemFlags TaskListModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractListModel::flags(index);
  // The flag only describes the row. This class has no setData(), so ticking has to change the
  // task elsewhere and come back through setGroups().
  if (index.isValid() && taskAt(index.row()) != nullptr) flags |= Qt::ItemIsUserCheckable;
  return flags;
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
    // The whole group is counted even when collapsed, when its tasks have no rows.
    return static_cast<qlonglong>(groups_[r.group].size());
  case TaskIdRole:
    // The kind is tested first here and below, because a header's index is -1 and must not reach
    // the list.
    return r.kind == RowKind::task ? groups_[r.group][r.index].id : QString();
  case AutomationIdRole:
    return r.kind == RowKind::task ? QStringLiteral("t-") + groups_[r.group][r.index].id : QString();
  case Qt::DisplayRole:
    return r.kind == RowKind::task ? groups_[r.group][r.index].title : QString();
  case Qt::AccessibleTextRole: {
    const bool en = AppSettings::instance().isEn();
    if (r.kind == RowKind::task) return TaskTexts::shownTitle(groups_[r.group][r.index], en);
    return TaskTexts::groupTitle(r.group, en) + QStringLiteral(", ") + QString::number(groups_[r.group].size());
  }
  case Qt::AccessibleDescriptionRole:
    if (r.kind == RowKind::task) return taskDescription(groups_[r.group][r.index]);
    if (r.group != TaskGroup::done) return {};
    return showCompleted_
               ? velmo::tr(QStringLiteral("развёрнуто"), QStringLiteral("expanded"))
               : velmo::tr(QStringLiteral("свёрнуто, Enter разворачивает"), QStringLiteral("collapsed, Enter expands"));
  case Qt::CheckStateRole:
    if (r.kind != RowKind::task) return {};
    return groups_[r.group][r.index].done ? Qt::Checked : Qt::Unchecked;
  default:
    return {};
  }
}

} // namespace velmo
