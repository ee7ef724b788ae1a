#pragma once

#include <QDate>
#include <QWidget>

class QHBoxLayout;

namespace velmo {

struct QuickAdd;
class QuickAddChip;

// The row under the quick-add field that shows what Enter will set besides the title: a chip for the due date
// (with its time) and one for the priority. Hidden while there is neither.
class QuickAddChips : public QWidget {
  Q_OBJECT

public:
  explicit QuickAddChips(QWidget* parent = nullptr);

  void showReading(const QuickAdd& reading, QDate today, bool english);
  QList<QuickAddChip*> chips() const;

signals:
  void dueRemoved();
  void priorityRemoved();

private:
  QHBoxLayout* row_;
};

} // namespace velmo
