/*
 * Runs the search palette: one text field above a list of commands, notes, folders and tasks. A
 * change in the field or an update of the index leads to search(), which folds the query, gathers
 * scored hits from two searches, merges them and hands finished rows to the model. The field keeps
 * the keyboard, and an event filter turns its arrow, page and Enter keys into moves and choices in
 * the list. A choice leaves through choose_, which ask() ties to the dialog's closer, so its
 * caller simply awaits an optional result.
 */
#include "features/palette/command_palette.h"

#include "core/l10n/l10n.h"
#include "core/settings/app_settings.h"
#include "core/theme/text_styles.h"
#include "core/ui/styled_label.h"
#include "core/ui/v_dialog.h"
#include "core/ui/v_search_field.h"
#include "features/palette/fuzzy_match.h"
#include "features/palette/palette_result_model.h"
#include "features/palette/palette_row_delegate.h"
#include "features/tasks/task_texts.h"

#include <QKeyEvent>
#include <QListView>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace velmo {

namespace {

// Commands rank a little above notes of the same match: "new" should offer "New note" before a note named so.
constexpr int kCommandBias = 200;
// Finished tasks sink below open ones of a similar match. With hits of 600 each, a command ends at
// 800, an open task at 600 and a done one at 450.
constexpr int kDoneTaskPenalty = 150;

struct RankedRow {
  PaletteRow row;
  int score = 0;
};

PaletteRow commandRow(const PaletteCommand& command) {
  PaletteRow row;
  row.kind = PaletteKind::command;
  row.id = command.id;
  row.title = command.title;
  row.key = command.key;
  row.icon = command.icon;
  row.shortcut = command.shortcut.toString(QKeySequence::NativeText);
  return row;
}

PaletteRow entryRow(const PaletteEntry& entry, bool english) {
  PaletteRow row;
  row.kind = entry.kind;
  row.id = entry.id;
  row.title = entry.title;
  row.key = entry.key;
  // A title of nothing but spaces counts as missing. The key is dropped together with the title it
  // came with, since the row now shows a placeholder.
  if (row.title.trimmed().isEmpty()) {
    row.title = velmo::tr(QStringLiteral("Без названия"), QStringLiteral("Untitled"));
    row.key.clear();
  }
  switch (entry.kind) {
  case PaletteKind::note:
    row.icon = entry.pinned ? icons::kPushPin : icons::kDescription;
    row.detail = entry.detail;
    break;
  case PaletteKind::folder:
    row.icon = icons::kFolder;
    row.detail = entry.detail.isEmpty() ? velmo::tr(QStringLiteral("Папка"), QStringLiteral("Folder")) : entry.detail;
    break;
  case PaletteKind::task:
    row.icon = entry.done ? icons::kCheckCircle : icons::kTaskAlt;
    row.detail = velmo::tr(QStringLiteral("Задача"), QStringLiteral("Task"));
    if (entry.due) row.detail += QStringLiteral(" · ") + TaskTexts::dateText(*entry.due, QDate::currentDate(), english);
    row.done = entry.done;
    break;
  // Commands get their rows from commandRow(); the case is here to keep the switch complete.
  case PaletteKind::command:
    break;
  }
  return row;
}

} // namespace

CommandPalette::CommandPalette(PaletteMode mode, PaletteIndex& index, std::vector<PaletteCommand> commands,
                               std::function<void(PaletteChoice)> choose, QWidget* parent)
    : QWidget(parent), mode_(mode), index_(&index), entries_(index.entries()), choose_(std::move(choose)),
      model_(new PaletteResultModel(this)) {
  setObjectName(mode == PaletteMode::notes ? QStringLiteral("palette-notes") : QStringLiteral("palette"));
  // Unavailable commands are dropped once, here. In notes mode the list stays empty, so search()
  // needs no test of the mode before it looks through the commands.
  for (PaletteCommand& command : commands) {
    if (command.available && mode == PaletteMode::everything) commands_.push_back(std::move(command));
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  field_ = new VSearchField([this](const QString&) { search(); },
                            mode == PaletteMode::notes
                                ? velmo::tr(QStringLiteral("Перейти к заметке"), QStringLiteral("Go to a note"))
                                : velmo::tr(QStringLiteral("Команда, заметка, папка или задача"),
                                            QStringLiteral("Command, note, folder or task")),
                            {}, 0, this);
  field_->setObjectName(QStringLiteral("palette-search"));
  // The filter sees a key press before the field does, which is how the arrows and Enter reach the
  // list while the cursor stays in the text.
  field_->installEventFilter(this);
  layout->addWidget(field_);

  stack_ = new QStackedWidget(this);
  // The height is fixed at kVisibleRows rows, so the panel does not jump when the number of
  // results changes or the empty text takes the list's place.
  stack_->setFixedHeight(kVisibleRows * PaletteRowDelegate::kRowHeight);
  list_ = new QListView(stack_);
  list_->setObjectName(QStringLiteral("palette-results"));
  list_->setModel(model_);
  list_->setItemDelegate(new PaletteRowDelegate(list_));
  // The field keeps the keyboard (it is the list's focus proxy); arrows in it move the current row.
  list_->setFocusPolicy(Qt::NoFocus);
  list_->setFocusProxy(field_);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setMouseTracking(true);
  list_->setUniformItemSizes(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; outline: none; }"));
  list_->viewport()->setAutoFillBackground(false);
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& at) { chooseRow(at.row()); });
  stack_->addWidget(list_);
  empty_ = new StyledLabel(QString(), TextStyles::caption(), stack_);
  empty_->setObjectName(QStringLiteral("palette-empty"));
  empty_->setAlignment(Qt::AlignCenter);
  stack_->addWidget(empty_);
  layout->addWidget(stack_);

  auto* footer = new StyledLabel(velmo::tr(QStringLiteral("↑↓ выбрать · Enter открыть · Esc закрыть"),
                                           QStringLiteral("↑↓ to move · Enter to open · Esc to close")),
                                 TextStyles::caption(), this);
  footer->setObjectName(QStringLiteral("palette-keys"));
  // On a narrow window with large text the line would be wider than the panel and push everything past its edge.
  footer->setWordWrap(true);
  layout->addWidget(footer);

  // The entries are swapped first, then the entry search is reset, and only then is the query run
  // again: the search must not carry its state from the former entries over to the new ones. The
  // command search is left alone, because commands do not change with the index.
  connect(&index, &PaletteIndex::updated, this, [this] {
    if (!index_) return;
    entries_ = index_->entries();
    entrySearch_.reset();
    search();
  });
  // Fills the list for the empty query before anything is typed. It uses the model, the list and
  // the stack, so it comes last.
  search();
}

// The commands are moved into the builder, and from there into the palette, which is why the
// lambda is mutable and can build only one full palette. The index is captured by reference and
// has to outlive the dialog.
QCoro::Task<std::optional<PaletteChoice>> CommandPalette::ask(QWidget* context, PaletteMode mode, PaletteIndex& index,
                                                              std::vector<PaletteCommand> commands) {
  VDialogOptions options;
  options.width = 640;
  QCoro::Task<std::optional<PaletteChoice>> shown = showVDialog<PaletteChoice>(
      context,
      [mode, &index, commands = std::move(commands)](VDialogCloser<PaletteChoice> close) mutable -> QWidget* {
        return new CommandPalette(mode, index, std::move(commands), [close](PaletteChoice choice) { close(choice); });
      },
      options);
  co_return co_await shown;
}

void CommandPalette::search() {
  // Trimming makes a query of spaces the same as an empty one.
  const QString query = FuzzyMatch::fold(field_->text().trimmed());
  const bool english = AppSettings::instance().isEn();
  std::vector<RankedRow> ranked;
  // The limit is the number of commands, so none is cut off before the merge with the entries.
  for (const PaletteHit& hit : commandSearch_.find(commands_, query, static_cast<qsizetype>(commands_.size())))
    ranked.push_back({commandRow(commands_[hit.index]), hit.score + kCommandBias});

  // Folders and tasks appear only in the full palette and only once something is typed. Without a
  // query that palette lists up to kRecentNotes notes below the commands, while notes mode asks
  // for up to kLimit.
  const bool notesOnly = mode_ == PaletteMode::notes || query.isEmpty();
  const qsizetype entryLimit = mode_ == PaletteMode::everything && query.isEmpty() ? kRecentNotes : kLimit;
  const std::span<const PaletteEntry> entries(*entries_);
  const auto wanted = [notesOnly](const PaletteEntry& e) { return !notesOnly || e.kind == PaletteKind::note; };
  for (const PaletteHit& hit : entrySearch_.find(entries, query, entryLimit, wanted)) {
    const PaletteEntry& entry = entries[hit.index];
    ranked.push_back({entryRow(entry, english), hit.score - (entry.done ? kDoneTaskPenalty : 0)});
  }
  // With a query the best match leads; without one the commands come first, then the latest notes.
  if (!query.isEmpty()) {
    // The sort is stable, so rows of equal score keep the order in which they were added: commands
    // before entries, and each group in the order its search returned.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const RankedRow& a, const RankedRow& b) { return a.score > b.score; });
  }
  QList<PaletteRow> rows;
  for (RankedRow& r : ranked) {
    // The cut comes after the sort, so the weakest matches are lost. Without a query it falls on
    // the end of the list, where the notes are.
    if (rows.size() == kLimit) break;
    rows.append(std::move(r.row));
  }
  model_->setRows(std::move(rows), query);
  if (model_->rowCount() > 0) {
    // Each search puts the selection back on the first row, also when an index update and not the
    // user set it off. Enter thus takes the best match without an arrow key.
    list_->setCurrentIndex(model_->index(0));
    stack_->setCurrentWidget(list_);
  } else {
    // The loading text is for notes mode alone, while the index is there but not ready. The full
    // palette says that nothing was found even if notes are still to come.
    empty_->setText(!index_ || index_->isReady() || mode_ == PaletteMode::everything
                        ? velmo::tr(QStringLiteral("Ничего не найдено"), QStringLiteral("Nothing found"))
                        : velmo::tr(QStringLiteral("Заметки загружаются…"), QStringLiteral("Loading notes…")));
    stack_->setCurrentWidget(empty_);
  }
}

// Moves the selection and stops at the ends instead of wrapping round: in a list of 5 rows, a step
// of 8 from row 3 gives 11 and is held at 4. The early return is needed because std::clamp
// requires a lower bound no greater than the upper one, and an empty list would give 0 and -1.
void CommandPalette::step(int rows) {
  const int count = model_->rowCount();
  if (count == 0) return;
  const int row = std::clamp(list_->currentIndex().row() + rows, 0, count - 1);
  list_->setCurrentIndex(model_->index(row));
  list_->scrollTo(model_->index(row));
}

// Mouse clicks and Enter both end here. With no current row Enter passes -1, so a row the model
// cannot supply is no choice.
void CommandPalette::chooseRow(int row) {
  const PaletteRow* chosen = model_->rowAt(row);
  if (chosen != nullptr && choose_) choose_({chosen->kind, chosen->id});
}

// Returning true swallows the key, so the field does not act on it as well. Other keys, letters
// among them, go on to the field, whose callback then starts a search.
bool CommandPalette::eventFilter(QObject* watched, QEvent* event) {
  if (watched != field_ || event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  switch (static_cast<QKeyEvent*>(event)->key()) {
  case Qt::Key_Down:
    step(1);
    return true;
  case Qt::Key_Up:
    step(-1);
    return true;
  case Qt::Key_PageDown:
    // A page is the number of rows the stack has room for, so a jump moves by one visible screen.
    step(kVisibleRows);
    return true;
  case Qt::Key_PageUp:
    step(-kVisibleRows);
    return true;
  case Qt::Key_Return:
  case Qt::Key_Enter:
    chooseRow(list_->currentIndex().row());
    return true;
  default:
    return QWidget::eventFilter(watched, event);
  }
}

} // namespace velmo
