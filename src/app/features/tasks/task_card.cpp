/*
 * Builds the editing form of one task and holds its unsaved state. Title and details live in their
 * input widgets; date, time, priority and linked note live in members that the setters change.
 * Each setter ends in refreshControls(), which redraws the controls from those members. Buttons
 * start the pickers as coroutines whose results go back through the same setters. Saving gathers
 * everything in editedTask(), hands it to the session and then closes.
 */
#include "features/tasks/task_card.h"

#include "core/l10n/l10n.h"
#include "core/settings/app_settings.h"
#include "core/state/notes_nav.h"
#include "core/state/notes_session.h"
#include "core/theme/text_styles.h"
#include "core/ui/accessibility/dialog_title.h"
#include "core/ui/styled_label.h"
#include "core/ui/v_button.h"
#include "core/ui/v_icon_button.h"
#include "core/ui/v_overline.h"
#include "core/ui/v_segmented.h"
#include "core/ui/v_toast.h"
#include "features/tasks/due_pickers.h"
#include "features/tasks/note_picker.h"
#include "features/tasks/task_texts.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace velmo {

namespace {

// Pixels allowed for each text line of the details box; 16 more are added for the box as a whole.
constexpr int kDetailsLine = 22;

QHBoxLayout* buttonRow() {
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  row->setContentsMargins(0, 0, 0, 0);
  return row;
}

// The button starts without a label. The caller sets a fixed one, or refreshControls() sets one
// that follows the working copies.
VButton* compactButton(const QString& objectName, VButtonKind kind, Icon icon, std::function<void()> action,
                       QWidget* parent) {
  auto* button = new VButton(QString(), std::move(action), kind, parent);
  button->setObjectName(objectName);
  button->setCompact(true);
  button->setIcon(icon);
  return button;
}

} // namespace

// The working copies are taken from task_, not from the parameter, which has been moved from by
// then. This relies on task_ being declared before them in the class, since members are
// initialised in declaration order.
TaskCard::TaskCard(Task task, Context context, std::function<void()> close, QWidget* parent)
    : QWidget(parent), task_(std::move(task)), context_(std::move(context)), close_(std::move(close)), due_(task_.due),
      time_(task_.dueTime), priority_(task_.priority), noteId_(task_.noteId) {
  setObjectName(QStringLiteral("task-card"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* heading = new QHBoxLayout;
  heading->addWidget(markDialogTitle(new StyledLabel(velmo::tr(QStringLiteral("Задача"), QStringLiteral("Task")),
                                                     TextStyles::title(), this)),
                     1);
  auto* closeButton =
      new VIconButton(icons::kClose, velmo::tr(QStringLiteral("Закрыть"), QStringLiteral("Close")), close_, 34, this);
  closeButton->setObjectName(QStringLiteral("task-close"));
  heading->addWidget(closeButton);
  column->addLayout(heading);
  column->addSpacing(16);

  title_ = new QLineEdit(task_.title, this);
  title_->setObjectName(QStringLiteral("task-title"));
  title_->setPlaceholderText(velmo::tr(QStringLiteral("Название"), QStringLiteral("Title")));
  title_->setAccessibleName(title_->placeholderText());
  title_->setCursorPosition(0); // a long title shows its beginning
  column->addWidget(title_);
  column->addSpacing(10);
  details_ = new QPlainTextEdit(task_.details.value_or(QString()), this);
  details_->setObjectName(QStringLiteral("task-details"));
  details_->setPlaceholderText(velmo::tr(QStringLiteral("Описание"), QStringLiteral("Details")));
  details_->setAccessibleName(details_->placeholderText());
  details_->setTabChangesFocus(true);
  // Two lines tall at least, growing with the text up to five.
  const auto fitDetails = [this] {
    // A plain text edit reports its document height in lines, not pixels, so the value can be
    // clamped directly. Three lines give 3 * 22 + 16 = 82 pixels; an empty box gets 60 and a long
    // text stops at 126, beyond which it scrolls.
    const int lines = std::clamp(static_cast<int>(details_->document()->size().height()), 2, 5);
    details_->setFixedHeight(lines * kDetailsLine + 16);
  };
  connect(details_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, fitDetails);
  // The text was put in before the signal was connected, so the first height has to be set by
  // hand.
  fitDetails();
  column->addWidget(details_);

  column->addSpacing(20);
  column->addWidget(new VOverline(velmo::tr(QStringLiteral("Срок"), QStringLiteral("Due")), {}, this));
  column->addSpacing(8);
  auto* dueRow = buttonRow();
  dateButton_ = compactButton(
      QStringLiteral("task-date"), VButtonKind::glass, icons::kCalendarToday, [this] { pickDate(); }, this);
  timeButton_ = compactButton(
      QStringLiteral("task-time"), VButtonKind::glass, icons::kSchedule, [this] { pickTime(); }, this);
  clearButton_ = compactButton(
      QStringLiteral("task-clear-due"), VButtonKind::ghost, {}, [this] { clearDue(); }, this);
  clearButton_->setLabel(velmo::tr(QStringLiteral("Убрать срок"), QStringLiteral("Clear")));
  dueRow->addWidget(dateButton_);
  dueRow->addWidget(timeButton_);
  dueRow->addWidget(clearButton_);
  dueRow->addStretch();
  column->addLayout(dueRow);

  column->addSpacing(20);
  column->addWidget(new VOverline(velmo::tr(QStringLiteral("Приоритет"), QStringLiteral("Priority")), {}, this));
  column->addSpacing(8);
  priorityControl_ = new VSegmented<TaskPriority>(
      {{TaskPriority::normal, velmo::tr(QStringLiteral("Обычный"), QStringLiteral("Normal"))},
       {TaskPriority::high, velmo::tr(QStringLiteral("Высокий"), QStringLiteral("High"))}},
      priority_, [this](const TaskPriority& priority) { setWorkingPriority(priority); }, this);
  priorityControl_->setObjectName(QStringLiteral("task-priority"));
  priorityControl_->setAccessibleName(velmo::tr(QStringLiteral("Приоритет"), QStringLiteral("Priority")));
  auto* priorityRow = buttonRow();
  priorityRow->addWidget(priorityControl_);
  priorityRow->addStretch();
  column->addLayout(priorityRow);

  column->addSpacing(20);
  column->addWidget(
      new VOverline(velmo::tr(QStringLiteral("Связанная заметка"), QStringLiteral("Linked note")), {}, this));
  column->addSpacing(8);
  auto* noteRow = buttonRow();
  noteButton_ = compactButton(
      QStringLiteral("task-note"), VButtonKind::glass, icons::kNote, [this] { pickNote(); }, this);
  // Caps the width, as the label is the note's title and may be long; Open and Unlink share this
  // row.
  noteButton_->setMaximumWidth(260);
  openButton_ = compactButton(
      QStringLiteral("task-open-note"), VButtonKind::ghost, icons::kOpenInNew, [this] { openLinkedNote(); }, this);
  openButton_->setLabel(velmo::tr(QStringLiteral("Открыть"), QStringLiteral("Open")));
  unlinkButton_ = compactButton(
      QStringLiteral("task-unlink"), VButtonKind::ghost, {}, [this] { setWorkingNoteId(QString()); }, this);
  unlinkButton_->setLabel(velmo::tr(QStringLiteral("Отвязать"), QStringLiteral("Unlink")));
  noteRow->addWidget(noteButton_, 0);
  noteRow->addWidget(openButton_);
  noteRow->addWidget(unlinkButton_);
  noteRow->addStretch();
  column->addLayout(noteRow);

  column->addSpacing(28);
  auto* bottom = buttonRow();
  auto* trashButton = new VButton(
      velmo::tr(QStringLiteral("В корзину"), QStringLiteral("Move to trash")), [this] { trash(); }, VButtonKind::danger,
      this);
  trashButton->setObjectName(QStringLiteral("task-trash"));
  trashButton->setIcon(icons::kDeleteOutline);
  auto* saveButton = new VButton(
      velmo::tr(QStringLiteral("Сохранить"), QStringLiteral("Save")), [this] { save(); }, VButtonKind::primary, this);
  saveButton->setObjectName(QStringLiteral("task-save"));
  bottom->addWidget(trashButton);
  bottom->addStretch();
  bottom->addWidget(saveButton);
  column->addLayout(bottom);

  connect(title_, &QLineEdit::returnPressed, this, [this] { save(); });
  // Must come after all the controls exist, because it uses them without null checks. It also
  // gives the date, time and note buttons their first labels.
  refreshControls();
}

QString TaskCard::workingTitle() const {
  return title_->text();
}

// Brings the controls in line with the working copies. Title and details are left alone: their
// widgets hold the only working value, so there is nothing to copy into them.
void TaskCard::refreshControls() {
  const bool english = AppSettings::instance().isEn();
  dateButton_->setLabel(due_ ? TaskTexts::dateText(*due_, QDate::currentDate(), english)
                             : velmo::tr(QStringLiteral("Дата"), QStringLiteral("Date")));
  timeButton_->setLabel(time_ ? *time_ : velmo::tr(QStringLiteral("Время"), QStringLiteral("Time")));
  // The date alone decides, as no setter leaves a time standing without a date.
  clearButton_->setVisible(due_.has_value());
  priorityControl_->setSelected(priority_);
  // The note is looked up again on each refresh. If it is not found or is in the trash, the card
  // asks to choose a note and hides Open, but the id is kept: Unlink stays visible, and saving
  // writes the link back unless the user changes it.
  const std::optional<Note> note = noteId_ ? context_.session.note(*noteId_) : std::nullopt;
  const bool found = note && !note->trashedAt;
  if (found) {
    noteButton_->setLabel(note->title.trimmed().isEmpty()
                              ? velmo::tr(QStringLiteral("Без названия"), QStringLiteral("Untitled"))
                              : note->title);
  } else {
    noteButton_->setLabel(velmo::tr(QStringLiteral("Выбрать заметку"), QStringLiteral("Choose a note")));
  }
  openButton_->setVisible(found);
  unlinkButton_->setVisible(noteId_.has_value());
}

void TaskCard::setWorkingDue(std::optional<QDate> due) {
  due_ = due;
  // A time has no meaning without a day, so removing the date removes it too.
  if (!due_) time_.reset();
  refreshControls();
}

void TaskCard::setWorkingTime(const QTime& time) {
  // Zero-padded, so five past nine is stored as "09:05", the form runTimePicker() parses back. The
  // time given must be valid, since an invalid QTime formats to an empty string.
  time_ = time.toString(QStringLiteral("HH:mm"));
  if (!due_) due_ = QDate::currentDate();
  refreshControls();
}

// Has the same effect as setWorkingDue() with no date.
void TaskCard::clearDue() {
  due_.reset();
  time_.reset();
  refreshControls();
}

void TaskCard::setWorkingPriority(TaskPriority priority) {
  priority_ = priority;
  refreshControls();
}

void TaskCard::setWorkingNoteId(const QString& noteId) {
  noteId_ = noteId.isEmpty() ? std::nullopt : std::optional<QString>(noteId);
  refreshControls();
}

Task TaskCard::editedTask() const {
  // Starting from the original carries over its id and whatever else the card does not edit.
  Task edited = task_;
  edited.title = title_->text().trimmed();
  const QString details = details_->toPlainText().trimmed();
  // Blank details are stored as absent, not as an empty string. A blank title gets no such
  // treatment and stays an empty string.
  edited.details = details.isEmpty() ? std::nullopt : std::optional<QString>(details);
  edited.due = due_;
  // Matters for a task that came with a time but no date: the setters never produce that pair, but
  // the constructor copies it as it is.
  edited.dueTime = due_ ? time_ : std::nullopt;
  edited.priority = priority_;
  edited.noteId = noteId_;
  return edited;
}

void TaskCard::save() {
  // The edited task is built and handed over before closing, while the input widgets it reads are
  // still there.
  context_.session.saveTask(editedTask());
  close_();
}

void TaskCard::trash() {
  // Taken before closing, because the toast is shown afterwards and should not depend on the card
  // still being in its window.
  QWidget* window = this->window();
  context_.session.trashTask(task_);
  close_();
  showVToast(window, velmo::tr(QStringLiteral("Задача в корзине"), QStringLiteral("Task moved to trash")));
}

// Leaves the card for the linked note, without saving the edits. On phones the note opens through
// the openNotePage hook if one was given; in all other cases navigation switches to the section of
// all notes and opens it there.
void TaskCard::openLinkedNote() {
  if (!noteId_) return;
  const QString id = *noteId_;
  // context_ is still read after this call, so the close callback must not destroy the card before
  // it returns.
  close_();
  if (context_.phone && context_.openNotePage) {
    context_.openNotePage(id);
    return;
  }
  context_.nav.openSection(NotesSection::all);
  context_.nav.openNote(id);
}

void TaskCard::pickDate() {
  // Returns as soon as the picker is waiting. The returned task object is dropped, which does not
  // cancel the coroutine; it goes on when the user answers.
  runDatePicker();
}

void TaskCard::pickTime() {
  runTimePicker();
}

void TaskCard::pickNote() {
  runNotePicker();
}

QCoro::Task<> TaskCard::runDatePicker() {
  // The card can be destroyed while the picker is open, and the coroutine still resumes
  // afterwards. The watch is therefore taken before waiting and tested before any member is
  // touched.
  const Liveness::Watch alive = liveness_.watch();
  // The namespace is needed here: inside the class, the plain name would find the member function
  // that starts this coroutine.
  const std::optional<QDate> chosen = co_await velmo::pickDate(this, due_, QDate::currentDate());
  // No choice means no change; clearing the date is left to the Clear button.
  if (alive && chosen) setWorkingDue(*chosen);
}

QCoro::Task<> TaskCard::runTimePicker() {
  const Liveness::Watch alive = liveness_.watch();
  // Turns the stored text back into a time for the picker to start from, so "14:30" becomes 14:30.
  // Without a stored time the picker gets none.
  const std::optional<QTime> start =
      time_ ? std::optional<QTime>(QTime::fromString(*time_, QStringLiteral("HH:mm"))) : std::nullopt;
  const std::optional<QTime> chosen = co_await velmo::pickTime(this, start);
  // Goes through the setter, so choosing a time on a task without a date also gives it today's
  // date.
  if (alive && chosen) setWorkingTime(*chosen);
}

QCoro::Task<> TaskCard::runNotePicker() {
  const Liveness::Watch alive = liveness_.watch();
  const std::optional<QString> chosen = co_await velmo::pickNote(this, context_.session);
  // The result passes through setWorkingNoteId(), so an empty id would unlink the note, while no
  // result leaves the link as it is.
  if (alive && chosen) setWorkingNoteId(*chosen);
}

} // namespace velmo
