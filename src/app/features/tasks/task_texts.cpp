/*
 * Words task data for the tasks screen in Russian or English. No state is kept here, so a caller
 * that caches the results has to drop them when the day or language changes. The due badge builds
 * on the relative date wording and appends the time, while the overdue test compares dates alone.
 */
#include "features/tasks/task_texts.h"

#include "core/l10n/l10n.h"
#include "core/ui/v_format.h"

namespace velmo {

namespace {
// The literals hold UTF-8 bytes, hence fromUtf8 for both languages; the Russian text comes first
// in the arguments.
QString pick(bool english, const char* ru, const char* en) {
  return QString::fromUtf8(english ? en : ru);
}
} // namespace

QString TaskTexts::groupTitle(TaskGroup group, bool english) {
  switch (group) {
  case TaskGroup::overdue:
    return pick(english, "Просрочено", "Overdue");
  case TaskGroup::today:
    return pick(english, "Сегодня", "Today");
  case TaskGroup::tomorrow:
    return pick(english, "Завтра", "Tomorrow");
  case TaskGroup::later:
    return pick(english, "Позже", "Later");
  case TaskGroup::none:
    return pick(english, "Без срока", "No due date");
  case TaskGroup::done:
    return pick(english, "Выполнено", "Completed");
  }
  return {};
}

QString TaskTexts::dateText(QDate date, QDate today, bool english) {
  // The difference is signed and counted from today: if today is 4 March, 5 March gives 1 and 3
  // March gives -1.
  switch (today.daysTo(date)) {
  case 0:
    return pick(english, "Сегодня", "Today");
  case 1:
    return pick(english, "Завтра", "Tomorrow");
  case -1:
    return pick(english, "Вчера", "Yesterday");
  default:
    return VFormat::shortDate(date, today, english);
  }
}

QString TaskTexts::dueLabel(const Task& task, QDate today, bool english) {
  if (!task.due) return {};
  QString label = dateText(*task.due, today, english);
  if (task.dueTime) label += QStringLiteral(", ") + *task.dueTime;
  return label;
}

bool TaskTexts::overdue(const Task& task, QDate today) {
  return !task.done && task.due && *task.due < today;
}

QString TaskTexts::countLine(qsizetype openCount, bool todaySection, bool english) {
  if (openCount == 0) {
    return todaySection ? pick(english, "На сегодня задач нет", "Nothing due today")
                        : pick(english, "Нет открытых задач", "No open tasks");
  }
  // Zero was answered above. Russian chooses among three forms, as in 1 задача, 3 задачи, 5 задач,
  // while English only sets 1 apart.
  const QString noun =
      english ? (openCount == 1 ? QStringLiteral("task") : QStringLiteral("tasks"))
              : ruPlural(openCount, QStringLiteral("задача"), QStringLiteral("задачи"), QStringLiteral("задач"));
  return QString::number(openCount) + QLatin1Char(' ') + noun;
}

QString TaskTexts::shownTitle(const Task& task, bool english) {
  return task.title.isEmpty() ? pick(english, "Без названия", "Untitled") : task.title;
}

} // namespace velmo
