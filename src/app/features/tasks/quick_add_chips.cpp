/*
 * Turns a parsed reading into a row of chips, built anew on each showReading. The row keeps no
 * copy of the reading: a tapped chip only emits a signal, and the chips change when showReading is
 * called again.
 */
#include "features/tasks/quick_add_chips.h"

#include "core/l10n/l10n.h"
#include "core/store/model.h"
#include "features/tasks/quick_add_chip.h"
#include "features/tasks/quick_add_parser.h"
#include "features/tasks/task_texts.h"

#include <QHBoxLayout>

namespace velmo {

QuickAddChips::QuickAddChips(QWidget* parent) : QWidget(parent), row_(new QHBoxLayout(this)) {
  setObjectName(QStringLiteral("task-add-chips"));
  row_->setContentsMargins(0, 8, 0, 0);
  row_->setSpacing(6);
  // The stretch stays last and pushes the chips left. It has no widget, so chips() passes over it.
  row_->addStretch(1);
  hide();
}

QList<QuickAddChip*> QuickAddChips::chips() const {
  QList<QuickAddChip*> shown;
  for (int i = 0; i < row_->count(); ++i) {
    if (auto* chip = qobject_cast<QuickAddChip*>(row_->itemAt(i)->widget())) shown << chip;
  }
  return shown;
}

void QuickAddChips::showReading(const QuickAdd& reading, QDate today, bool english) {
  // A chip may be the one whose tap led here: it goes once its own event is over.
  for (QuickAddChip* chip : chips()) {
    // Leaving the layout at once keeps the old chip out of chips() and lets the new ones count
    // from index 0. Hiding covers the time until the deferred delete runs.
    row_->removeWidget(chip);
    chip->hide();
    chip->deleteLater();
  }
  int at = 0;
  if (reading.due) {
    // dueLabel takes a Task, so this one carries just the date and time.
    Task shape;
    shape.due = reading.due;
    shape.dueTime = reading.dueTime;
    auto* chip = new QuickAddChip(
        reading.dueTime ? icons::kSchedule : icons::kCalendarToday, TaskTexts::dueLabel(shape, today, english),
        [this] { emit dueRemoved(); }, this);
    chip->setObjectName(QStringLiteral("task-add-due"));
    row_->insertWidget(at++, chip);
  }
  if (reading.priority) {
    const bool high = *reading.priority == TaskPriority::high;
    auto* chip = new QuickAddChip(
        icons::kFlag,
        high ? velmo::tr(QStringLiteral("Высокий приоритет"), QStringLiteral("High priority"))
             : velmo::tr(QStringLiteral("Обычный приоритет"), QStringLiteral("Normal priority")),
        [this] { emit priorityRemoved(); }, this);
    chip->setObjectName(QStringLiteral("task-add-priority"));
    row_->insertWidget(at++, chip);
  }
  setVisible(at > 0);
}

} // namespace velmo
