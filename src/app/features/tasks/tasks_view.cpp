/*
 * Shows one section of tasks, today's or all, and turns taps, keys and typed text into calls on
 * the session. Changes come back through the session's changed signal: refresh reads the tasks
 * again, and showTasks groups them, refills the model and shows either the list or the empty
 * state. The view keeps no task pointers between events. Rows move at a refill, so taps, keys and
 * the current row are carried by task id and looked up again in the model. Taps reported by the
 * delegate and keys caught by the event filter end in the same toggle and openCard methods.
 */
#include "features/tasks/tasks_view.h"

#include "core/l10n/l10n.h"
#include "core/settings/app_settings.h"
#include "core/state/notes_nav.h"
#include "core/state/notes_session.h"
#include "core/theme/text_styles.h"
#include "core/theme/velmo_colors.h"
#include "core/theme/velmo_fonts.h"
#include "core/ui/focus_when_shown.h"
#include "core/ui/row_in_sight.h"
#include "core/ui/styled_label.h"
#include "core/ui/v_empty_state.h"
#include "core/ui/v_icon_button.h"
#include "core/ui/v_layout.h"
#include "core/ui/v_toast.h"
#include "features/tasks/quick_add_chips.h"
#include "features/tasks/show_task_card.h"
#include "features/tasks/task_add_field.h"
#include "features/tasks/task_list_model.h"
#include "features/tasks/task_row_delegate.h"
#include "features/tasks/task_texts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <utility>

namespace velmo {

namespace {
// The widest the content gets, without the side margins; updateHeader adds those on top.
constexpr int kMaxWidth = 820;
} // namespace

// Members are initialised in the order the class declares them, so model_ has to stay declared
// before delegate_, which dereferences it. The hooks parameter is moved from here; the body must
// read hooks_.
TasksView::TasksView(bool today, NotesSession& session, NotesNav& nav, AppSettings& settings, TasksViewHooks hooks,
                     QWidget* parent)
    : QWidget(parent), today_(today), session_(session), nav_(nav), settings_(settings), hooks_(std::move(hooks)),
      model_(new TaskListModel(this)), delegate_(new TaskRowDelegate(*model_, this)) {
  setObjectName(today ? QStringLiteral("tasks-today") : QStringLiteral("tasks"));
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  column_ = new QWidget(this);
  column_->setMaximumWidth(kMaxWidth);
  // The column takes the width up to its maximum; what is left goes to both sides equally.
  outer->addStretch(1);
  // Stretch 1000 against 1 on each side leaves the sides next to nothing until the column reaches
  // its maximum width.
  outer->addWidget(column_, 1000);
  outer->addStretch(1);

  auto* layout = new QVBoxLayout(column_);
  layout->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  menu_ = new VIconButton(icons::kMenu, QString(), hooks_.openDrawer, 34, column_);
  menu_->setObjectName(QStringLiteral("tasks-menu"));
  // Level with the title line (both 34 high), as the note list's menu button is, not with title and count.
  header->addWidget(menu_, 0, Qt::AlignTop);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  TextStyle titleStyle = TextStyles::title();
  titleStyle.font = VelmoFonts::inter(28, QFont::DemiBold, -0.4);
  titleStyle.lineHeight = 34;
  title_ = new StyledLabel(QString(), titleStyle, column_);
  title_->setObjectName(QStringLiteral("tasks-title"));
  // An ignored width lets the title shrink below its text, so a long title cannot force the column
  // wider.
  title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  count_ = new StyledLabel(QString(), TextStyles::caption(), column_);
  count_->setObjectName(QStringLiteral("tasks-count"));
  titles->addWidget(title_);
  titles->addWidget(count_);
  header->addLayout(titles, 1);
  layout->addLayout(header);
  layout->addSpacing(18);

  addField_ = new TaskAddField([this] { submit(); }, column_);
  addField_->setClock(hooks_.now, hooks_.timeZone);
  layout->addWidget(addField_);
  chips_ = new QuickAddChips(column_);
  layout->addWidget(chips_);
  layout->addSpacing(10);

  stack_ = new QStackedWidget(column_);
  list_ = new QListView(stack_);
  list_->setObjectName(QStringLiteral("task-list"));
  list_->setModel(model_);
  list_->setItemDelegate(delegate_);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setMouseTracking(true);
  list_->setAttribute(Qt::WA_Hover);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->verticalScrollBar()->setSingleStep(24);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setResizeMode(QListView::Adjust);
  // Rows are laid out 150 at a time with events handled between batches, so a long list does not
  // freeze the window.
  list_->setLayoutMode(QListView::Batched);
  list_->setBatchSize(150);
  list_->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; outline: none; }"));
  list_->viewport()->setAutoFillBackground(false);
  // The filter sees the list's key presses before QListView does, which lets it replace the
  // built-in meaning of Space, Enter and Delete.
  list_->installEventFilter(this);
  kit::startKeysAtRowInSight(*list_);
  stack_->addWidget(list_);
  layout->addWidget(stack_, 1);

  connect(delegate_, &TaskRowDelegate::checkTapped, this, &TasksView::toggle);
  connect(delegate_, &TaskRowDelegate::openRequested, this, &TasksView::openCard);
  connect(delegate_, &TaskRowDelegate::completedToggled, this, [this] { setShowCompleted(!showCompleted_); });
  // Entering the list returns to its current row if it still has one, otherwise to the first. With
  // no rows, selectRow ignores the 0.
  connect(addField_, &TaskAddField::downPressed, this, [this] {
    list_->setFocus(Qt::TabFocusReason);
    selectRow(list_->currentIndex().isValid() ? list_->currentIndex().row() : 0);
  });
  connect(addField_, &TaskAddField::readingChanged, this, &TasksView::showChips);
  connect(chips_, &QuickAddChips::dueRemoved, this, [this] { takeBackChip(&TaskAddField::dismissDue); });
  connect(chips_, &QuickAddChips::priorityRemoved, this, [this] { takeBackChip(&TaskAddField::dismissPriority); });
  connect(&session_, &NotesSession::changed, this, &TasksView::refresh);
  // A settings change may be a change of language, so fixed texts, rows and chips are all made
  // again.
  connect(&settings_, &AppSettings::changed, this, [this] {
    buildTexts();
    refresh();
    showChips();
  });
  // Both calls reach into the header, add field, list and stack, so they must follow the creation
  // of all of these.
  buildTexts();
  refresh();
}

TasksView::~TasksView() = default;

void TasksView::takeBackChip(void (TaskAddField::*dismiss)()) {
  (addField_->*dismiss)();
  addField_->setFocus(Qt::OtherFocusReason);
}

// Sets only the texts that widgets hold on to. The count line, row texts and empty state get their
// language in showTasks.
void TasksView::buildTexts() {
  title_->setText(today_ ? velmo::tr(QStringLiteral("Сегодня"), QStringLiteral("Today"))
                         : velmo::tr(QStringLiteral("Задачи"), QStringLiteral("Tasks")));
  list_->setAccessibleName(title_->text());
  addField_->setTexts(
      today_ ? velmo::tr(QStringLiteral("Добавить задачу на сегодня"), QStringLiteral("Add a task for today"))
             : velmo::tr(QStringLiteral("Добавить задачу"), QStringLiteral("Add a task")),
      velmo::tr(QStringLiteral("Добавить"), QStringLiteral("Add")));
  menu_->setToolTip(velmo::tr(QStringLiteral("Меню"), QStringLiteral("Menu")));
}

void TasksView::refresh() {
  showTasks(session_.tasks());
}

void TasksView::showTasks(const QList<Task>& tasks) {
  const QDate today = hooks_.today();
  const bool english = settings_.isEn();
  // The id and row are noted before the model is refilled, because the refill can lose the list's
  // current index.
  const QString current = currentTaskId();
  const int currentRow = list_->currentIndex().row();
  TaskGroups groups = TaskGroups::of(tasks, today_, today);
  // The count and the emptiness are read now because groups is moved into the model below and must
  // not be asked afterwards.
  const qsizetype open = groups.openCount();
  const bool empty = groups.isEmpty();
  // Dropping the cached row texts along with each refill keeps an edited title or due date from
  // being drawn from an old entry.
  delegate_->setContext(today, english);
  model_->setGroups(std::move(groups), showCompleted_);
  count_->setText(TaskTexts::countLine(open, today_, english));
  if (empty) {
    // The key is 1 or 0 for the section plus the locale, such as "1en". While it stays the same,
    // the existing empty state is reused; a new language builds another.
    const QString key = QString::number(today_) + settings_.locale();
    if (!empty_ || emptyKey_ != key) {
      // Deleting the old page also takes it out of the stack and clears the QPointer; on the first
      // pass the pointer is null and delete does nothing.
      delete empty_;
      empty_ = new VEmptyState(
          icons::kTaskAlt,
          today_ ? velmo::tr(QStringLiteral("На сегодня всё сделано"), QStringLiteral("All done for today"))
                 : velmo::tr(QStringLiteral("Задач пока нет"), QStringLiteral("No tasks yet")),
          velmo::tr(QStringLiteral("Запишите задачу выше и нажмите Enter. Срок можно задать в карточке задачи."),
                    QStringLiteral("Type a task above and press Enter. Set a due date in the task card.")),
          nullptr, stack_);
      empty_->setObjectName(QStringLiteral("tasks-empty"));
      stack_->addWidget(empty_);
      emptyKey_ = key;
    }
    stack_->setCurrentWidget(empty_);
  } else {
    stack_->setCurrentWidget(list_);
    // The same task is selected again wherever it now stands. If it is gone and the list has the
    // focus, the old row number is used, capped at the last row: with row 4 current and four rows
    // left, min(4, 3) selects row 3.
    const int row = model_->rowOf(current);
    if (row >= 0) {
      selectRow(row);
    } else if (currentRow >= 0 && list_->hasFocus()) {
      // The current task left the list (ticked, trashed): stay at the same place for the next one.
      selectRow(std::min(currentRow, model_->rowCount() - 1));
    }
  }
  updateHeader();
}

// Takes the reading afresh from the field, so a change of language redraws the chips without any
// typing.
void TasksView::showChips() {
  chips_->showReading(addField_->reading(), hooks_.today(), settings_.isEn());
}

void TasksView::updateHeader() {
  const bool desktop = layoutOf(this) == VLayout::desktop;
  // Without an openDrawer hook the button would have nothing to open, so it stays hidden on narrow
  // layouts too.
  menu_->setVisible(!desktop && static_cast<bool>(hooks_.openDrawer));
  const int side = layoutOf(this) == VLayout::phone ? 16 : 32;
  column_->layout()->setContentsMargins(side, 24, side, 0);
  // The margins lie inside the column, so its maximum grows with them: 820 + 2 × 32 = 884, or 852
  // on a phone, and the content can still reach 820.
  column_->setMaximumWidth(kMaxWidth + 2 * side);
}

void TasksView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateHeader();
}

void TasksView::focusAddField() {
  kit::focusWhenShown(*this, *addField_);
}

void TasksView::submit() {
  // The reading is a copy, so it outlives the clearing of the field below.
  const QuickAdd reading = addField_->reading();
  if (reading.title.isEmpty()) return;
  addField_->clear();
  // In the Today section a task typed without a date is due today; a typed date wins over that.
  const std::optional<QDate> sectionDue = today_ ? std::optional<QDate>(hooks_.today()) : std::nullopt;
  Task task = session_.createTask(reading.title, reading.due ? reading.due : sectionDue);
  // createTask takes only a title and a due date, so a time or priority needs a second save.
  // Without a typed priority the task keeps the one it was created with.
  if (reading.dueTime || reading.priority) {
    task.dueTime = reading.dueTime;
    task.priority = reading.priority.value_or(task.priority);
    session_.saveTask(std::move(task));
  }
  addField_->setFocus(Qt::OtherFocusReason);
}

void TasksView::setShowCompleted(bool show) {
  // The flag takes effect only when showTasks hands it to the model, hence the refresh.
  showCompleted_ = show;
  refresh();
}

// Returns a copy, because a change in the session can refill the model and leave a pointer into it
// dangling. An id without a row gives nullopt, and the callers then do nothing.
std::optional<Task> TasksView::taskById(const QString& taskId) const {
  const int row = model_->rowOf(taskId);
  if (row < 0) return std::nullopt;
  return *model_->taskAt(row);
}

QString TasksView::currentTaskId() const {
  // Without a current index row() is -1, and taskAt is relied on to answer null for that as it
  // does for group headers.
  const Task* task = model_->taskAt(list_->currentIndex().row());
  return task != nullptr ? task->id : QString();
}

void TasksView::selectRow(int row) {
  // Callers may pass 0 or -1 for a list without rows; such values end here.
  if (row < 0 || row >= model_->rowCount()) return;
  const QModelIndex index = model_->index(row);
  list_->setCurrentIndex(index);
  list_->scrollTo(index);
}

void TasksView::toggle(const QString& taskId) {
  if (const std::optional<Task> task = taskById(taskId)) session_.toggleTask(*task);
}

void TasksView::trash(const QString& taskId) {
  if (const std::optional<Task> task = taskById(taskId)) {
    session_.trashTask(*task);
    showVToast(this, velmo::tr(QStringLiteral("Задача в корзине"), QStringLiteral("Task moved to trash")));
  }
}

void TasksView::openCard(const QString& taskId) {
  if (const std::optional<Task> task = taskById(taskId)) {
    TaskCardHooks hooks;
    hooks.openNotePage = hooks_.openNotePage;
    showTaskCard(this, *task, session_, nav_, hooks);
  }
}

QRect TasksView::elementRect(const QString& rowId, const QString& element) const {
  const QString prefix = QStringLiteral("t-");
  if (!rowId.startsWith(prefix)) return {};
  // What follows the prefix is the task id: "t-42" looks up "42".
  const int row = model_->rowOf(rowId.mid(prefix.size()));
  if (row < 0) return {};
  const QRect rowRect = list_->visualRect(model_->index(row));
  if (element.isEmpty()) return rowRect;
  // Asks the delegate for the tile's parts instead of working them out again. The dereference
  // relies on rowOf finding task rows only.
  const TaskRowDelegate::TileGeometry g = delegate_->tileGeometry(rowRect, *model_->taskAt(row));
  if (element == QStringLiteral("task-check")) return g.check;
  if (element == QStringLiteral("task-high")) return g.dot;
  return {};
}

bool TasksView::eventFilter(QObject* watched, QEvent* event) {
  if (watched != list_ || event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  const int row = list_->currentIndex().row();
  const Task* task = model_->taskAt(row);
  // Among the group headers only the completed one reacts to keys, by showing or hiding its tasks.
  const bool onCompletedHeader = task == nullptr && row >= 0 && model_->groupAt(row) == TaskGroup::done;
  switch (key->key()) {
  case Qt::Key_Space:
  case Qt::Key_Return:
  case Qt::Key_Enter:
    if (task != nullptr) {
      // The id is copied first, since toggling can refill the model that task points into.
      const QString id = task->id;
      key->key() == Qt::Key_Space ? toggle(id) : openCard(id);
    } else if (onCompletedHeader) {
      setShowCompleted(!showCompleted_);
    }
    // The key counts as handled even when nothing was done, so the list does not act on it as
    // well.
    return true;
  case Qt::Key_Delete:
    if (task != nullptr) trash(task->id);
    return true;
  case Qt::Key_Up:
    // Covers the first row and, with -1, no current row at all. Lower down, the list moves the
    // selection itself.
    if (row <= 0) {
      addField_->setFocus(Qt::BacktabFocusReason);
      return true;
    }
    break;
  default:
    break;
  }
  return QWidget::eventFilter(watched, event);
}

} // namespace velmo
