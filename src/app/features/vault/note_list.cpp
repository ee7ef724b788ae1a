/*
 * Lists the notes of the current section, the trash or the results of a search, and starts the
 * actions on their rows. Two panes, each with its own view, model and delegate, share a stack with
 * an empty-state page. Signals from the session, the navigation and the settings end in refresh,
 * which reloads rows, marks the open note again and updates the header. In the other direction a
 * row made current opens its note through nav_, and syncingSelection_ blocks that path while the
 * code itself changes rows or selection. When asPages() holds, notes open as pushed pages and no
 * row stays selected.
 */
#include "features/vault/note_list.h"

#include "core/l10n/l10n.h"
#include "core/settings/app_settings.h"
#include "core/state/notes_nav.h"
#include "core/state/notes_session.h"
#include "core/system/launch_detached.h"
#include "core/theme/text_styles.h"
#include "core/theme/velmo_colors.h"
#include "core/theme/velmo_fonts.h"
#include "core/ui/row_in_sight.h"
#include "core/ui/styled_label.h"
#include "core/ui/v_button.h"
#include "core/ui/v_confirm.h"
#include "core/ui/v_empty_state.h"
#include "core/ui/v_icon_button.h"
#include "features/tasks/show_task_card.h"
#include "features/vault/note_list_model.h"
#include "features/vault/note_page.h"
#include "features/vault/note_tile_delegate.h"
#include "features/vault/vault_icons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmo {

namespace {

// A character typed as text, not a shortcut.
bool typesText(const QKeyEvent& event) {
  // Shift is not among the excluded modifiers, so capitals count as text. Ctrl+A fails on its
  // modifier, Escape on isPrint because it carries a control character, and a bare modifier key on
  // the empty text.
  const QString text = event.text();
  return !text.isEmpty() && text.at(0).isPrint() &&
         !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// Up/Down move through the rows (and so open notes), Enter opens, Delete trashes or deletes. Beside an open note,
// Enter and Tab move the keyboard into its text and a typed character goes there too, as mail and notes apps do.
// Everything else is the list view's.
class NoteListView : public QListView {
public:
  // `typeIntoNote` may be an empty function; the key handlers test it before they use it.
  NoteListView(NoteList& list, std::function<void(const QString&)> typeIntoNote, QWidget* parent)
      : QListView(parent), list_(list), typeIntoNote_(std::move(typeIntoNote)) {}

protected:
  // The order of the tests matters. Enter is settled first for found tasks and notes, and a
  // printable key on a note is taken before QListView can use it for its own search by typed
  // letters. Keys on a group header match none of the note branches and mostly end in the base
  // class.
  void keyPressEvent(QKeyEvent* event) override {
    const QModelIndex current = currentIndex();
    const bool onNote = current.isValid() && rows().noteAt(current.row()) != nullptr;
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && current.isValid() && rows().foundTaskAt(current.row()) != nullptr) {
      list_.openFoundTask(current.row());
      return;
    }
    if (enter && onNote) {
      list_.openNote(current.data(NoteListModel::IdRole).toString());
      // The empty string stands for no character: only the keyboard moves.
      if (typeIntoNote_) typeIntoNote_(QString());
      return;
    }
    if (onNote && typeIntoNote_ && !list_.asPages()) {
      if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::NoModifier && showsOpenNote(current)) {
        typeIntoNote_(QString());
        return;
      }
      if (typesText(*event)) {
        // The row can be current without its note being open, so the note is opened before the
        // character is sent; otherwise the text could go to another note. Space is printable too
        // and takes this path.
        list_.openNote(current.data(NoteListModel::IdRole).toString());
        typeIntoNote_(event->text());
        return;
      }
    }
    if (event->key() == Qt::Key_Delete && current.isValid()) {
      list_.trashCurrent();
      return;
    }
    if (event->key() == Qt::Key_R && event->modifiers() == Qt::ControlModifier && current.isValid()) {
      // restoreCurrent checks the section itself, so outside the trash the shortcut is used up
      // without effect.
      list_.restoreCurrent();
      return;
    }
    QListView::keyPressEvent(event);
  }

  bool focusNextPrevChild(bool next) override {
    // Tab reaches keyPressEvent only when the view does not move the focus on its own.
    const QModelIndex current = currentIndex();
    if (next && typeIntoNote_ && !list_.asPages() && showsOpenNote(current)) {
      // False tells QWidget that the focus did not move, and the Tab press then goes on to
      // keyPressEvent, whose Tab branch tests the same conditions. Shift+Tab arrives with `next`
      // false and keeps the usual behaviour.
      return false;
    }
    return QListView::focusNextPrevChild(next);
  }

private:
  // The cast holds because makePane gives the view a NoteListModel directly. A proxy model put
  // between them would break it, and the row numbers with it.
  const NoteListModel& rows() const { return *static_cast<const NoteListModel*>(model()); }
  // Tab goes into the text of the note open beside the list; a row made current only by arriving opened nothing.
  bool showsOpenNote(const QModelIndex& row) const {
    return row.isValid() && rows().noteAt(row.row()) != nullptr &&
           list_.isOpen(row.data(NoteListModel::IdRole).toString());
  }

  NoteList& list_;
  std::function<void(const QString&)> typeIntoNote_;
};

} // namespace

// The session, navigation and settings are kept by reference and must outlive the widget. The
// order below matters: body_ and hooks_ must be ready before makePane uses them, and the closing
// refresh touches the labels, the header button and both panes.
NoteList::NoteList(NotesSession& session, NotesNav& nav, AppSettings& settings, VaultHooks hooks, QWidget* parent)
    : QWidget(parent), session_(session), nav_(nav), settings_(settings), hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("note-list"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 14, 12, 0);
  column->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(4, 0, 0, 0);
  header->setSpacing(8);
  if (hooks_.openDrawer) {
    auto* menu = new VIconButton(icons::kMenu, velmo::tr(QStringLiteral("Меню"), QStringLiteral("Menu")),
                                 hooks_.openDrawer, 34, this);
    menu->setObjectName(QStringLiteral("list-menu"));
    header->addWidget(menu);
  }
  title_ = new StyledLabel(QString(), TextStyles::title().resized(18), this);
  title_->setObjectName(QStringLiteral("list-title"));
  // Ignored drops the text's width from the layout, so a long folder name cannot force the list
  // wider.
  title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  header->addWidget(title_, 1);
  headerButton_ = new VButton(QString(), {}, VButtonKind::primary, this);
  headerButton_->setCompact(true);
  // Search has no header button; keeping its room keeps the title where the other sections have it.
  QSizePolicy keepRoom = headerButton_->sizePolicy();
  keepRoom.setRetainSizeWhenHidden(true);
  headerButton_->setSizePolicy(keepRoom);
  header->addWidget(headerButton_);
  column->addLayout(header);

  queryLine_ = new StyledLabel(QString(), TextStyles::caption(), this);
  queryLine_->setObjectName(QStringLiteral("list-query"));
  queryLine_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  queryLine_->setContentsMargins(4, 8, 0, 0);
  column->addWidget(queryLine_);
  correctionLine_ = new StyledLabel(QString(), TextStyles::caption(), this);
  correctionLine_->setColor(colors::argb(colors::kRose));
  correctionLine_->setObjectName(QStringLiteral("list-correction"));
  correctionLine_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  correctionLine_->setContentsMargins(4, 4, 0, 0);
  column->addWidget(correctionLine_);
  column->addSpacing(10);

  body_ = new QStackedWidget(this);
  notes_ = makePane(QStringLiteral("list-view"));
  found_ = makePane(QStringLiteral("found-view"));
  column->addWidget(body_, 1);

  // A QShortcut works across its whole window by default, so the key also acts while the focus is
  // outside the list. The trash is the one section where it creates nothing.
  auto* newNote = new QShortcut(QKeySequence::New, this);
  connect(newNote, &QShortcut::activated, this, [this] {
    if (nav_.section() != NotesSection::trash) createNote();
  });

  // All four signals lead to the same full refresh, which therefore runs often; readSectionRows
  // keeps it cheap by returning early when its rows are still current.
  connect(&session_, &NotesSession::changed, this, &NoteList::refresh);
  connect(&session_, &NotesSession::searchFinished, this, &NoteList::refresh);
  connect(&nav_, &NotesNav::changed, this, &NoteList::refresh);
  connect(&settings_, &AppSettings::changed, this, &NoteList::refresh);
  refresh();
}

// Builds one view with its model and delegate, adds it to body_ and wires its signals. Since
// search has a pane of its own, going there and back leaves the rows and scroll position of the
// section list in place.
NoteList::Pane NoteList::makePane(const QString& objectName) {
  Pane pane;
  pane.model = new NoteListModel(this);
  pane.view = new NoteListView(*this, hooks_.typeIntoNote, this);
  // Passing through with Tab opens no note.
  kit::startKeysAtRowInSight(*pane.view);
  pane.view->setObjectName(objectName);
  pane.view->setModel(pane.model);
  pane.delegate = new NoteTileDelegate(*pane.model, pane.view);
  pane.view->setItemDelegate(pane.delegate);
  pane.view->setFrameShape(QFrame::NoFrame);
  pane.view->setMouseTracking(true);
  pane.view->setSelectionMode(QAbstractItemView::SingleSelection);
  pane.view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  pane.view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  pane.view->viewport()->setAutoFillBackground(false);
  pane.view->setAutoFillBackground(false);
  pane.view->setSpacing(0);
  body_->addWidget(pane.view);

  // `pane` is a local that is returned by value, so the handlers below capture the model pointer
  // instead of a reference to it.
  NoteListModel* model = pane.model;
  // The selection model is created by setModel above, so this connection has to come after it.
  connect(pane.view->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this, model](const QModelIndex& current) {
            // Three changes open nothing: those made by keepingTopRow or showSelection, moving
            // through rows when notes open as pages, and the current row being cleared. Without
            // the first test, reloading the rows could navigate to another note.
            if (syncingSelection_ || asPages() || !current.isValid()) return;
            if (model->noteAt(current.row()) != nullptr) nav_.openNote(current.data(NoteListModel::IdRole).toString());
          });
  connect(pane.view, &QListView::clicked, this, [this, model](const QModelIndex& index) {
    if (model->foundTaskAt(index.row()) != nullptr) {
      openFoundTask(index.row());
    } else if (model->headerAt(index.row()) == NoteListModel::Group::tasks &&
               model->foundTaskCount() > NoteListModel::kCollapsedTasks) {
      // The tasks header reacts only when there are more tasks than the folded group shows.
      // refresh passes the new flag to setFound, which rebuilds the group; a later query folds it
      // again.
      tasksExpanded_ = !tasksExpanded_;
      refresh();
    } else if (asPages() && model->noteAt(index.row()) != nullptr) {
      // Without pages a click already opened the note by making it current; a page opens on every tap.
      openNote(index.data(NoteListModel::IdRole).toString());
    }
  });
  connect(pane.delegate, &NoteTileDelegate::restoreNoteRequested, this, [this](const QString& id) {
    // The row carries only an id. If the session no longer has the note, the tap does nothing.
    if (std::optional<Note> note = session_.note(id)) session_.restoreNote(std::move(*note));
  });
  connect(pane.delegate, &NoteTileDelegate::deleteNoteRequested, this, &NoteList::deleteForever);
  connect(pane.delegate, &NoteTileDelegate::taskPartTapped, this, [this](const QString& id, TrashTaskTile::Part part) {
    // The task is looked up again by id among the trashed ones, done tasks included, so the action
    // gets its present state. An id that is no longer there is ignored.
    for (const Task& task : session_.tasks({.includeDone = true, .trash = true})) {
      if (task.id == id) {
        TrashTaskTile::activate(part, task, session_);
        return;
      }
    }
  });
  return pane;
}

// Goes by the section and not by what body_ shows, so it names the right pane even while the empty
// state covers it.
const NoteList::Pane& NoteList::shownPane() const {
  return nav_.section() == NotesSection::search ? found_ : notes_;
}

QListView* NoteList::view() const {
  return shownPane().view;
}

NoteListModel& NoteList::model() const {
  return *shownPane().model;
}

QString NoteList::title() const {
  switch (nav_.section()) {
  case NotesSection::trash:
    return velmo::tr(QStringLiteral("Корзина"), QStringLiteral("Trash"));
  case NotesSection::search:
    return velmo::tr(QStringLiteral("Поиск"), QStringLiteral("Search"));
  case NotesSection::folder:
    // A folder id that matches nothing, as after the folder was deleted, falls through to the
    // general word below.
    for (const Folder& folder : session_.folders())
      if (folder.id == nav_.folderId()) return folder.name;
    return velmo::tr(QStringLiteral("Папка"), QStringLiteral("Folder"));
  case NotesSection::tag:
    return nav_.tag();
  default:
    return velmo::tr(QStringLiteral("Все заметки"), QStringLiteral("All notes"));
  }
}

void NoteList::readSectionRows(NotesSection section) {
  // The key names what the query lists, so that the sections showing every note share one read.
  QString key;
  NoteQuery query;
  switch (section) {
  case NotesSection::folder:
    key = QStringLiteral("folder:") + nav_.folderId().value_or(QString());
    query.folderId = nav_.folderId();
    break;
  case NotesSection::tag:
    // The prefix keeps a tag named "trash" or "all" apart from the plain keys of those sections.
    key = QStringLiteral("tag:") + nav_.tag();
    query.tag = nav_.tag();
    break;
  case NotesSection::trash:
    key = QStringLiteral("trash");
    query.trash = true;
    break;
  default:
    key = QStringLiteral("all");
    query.all = true;
  }
  // Most changes the session announces (a sync run starting or ending) leave the rows as they were.
  const quint64 version = session_.notesVersion();
  // Both parts are needed: the version notices edits within one section, the key a change of
  // section while the version stays the same.
  if (key == notesKey_ && version == notesVersion_) return;
  QList<NoteSummary> notes = session_.notes(query);
  QList<Task> tasks = query.trash ? session_.tasks({.includeDone = true, .trash = true}) : QList<Task>();
  // The lists are moved into the model, so this works only because keepingTopRow calls the
  // function exactly once.
  keepingTopRow(notes_, [&] { notes_.model->setRows(std::move(notes), std::move(tasks)); });
  notesKey_ = key;
  notesVersion_ = version;
}

// Remembers the row at the top of the viewport by its automation id, since row numbers may shift,
// replaces the rows and scrolls until that row is back at its old height. If the list was empty or
// the row is gone, the scroll position is left as the view has it.
void NoteList::keepingTopRow(const Pane& pane, const std::function<void()>& replaceRows) {
  const QModelIndex top = pane.view->indexAt(QPoint(1, 1));
  const QString topKey = top.isValid() ? top.data(NoteListModel::AutomationIdRole).toString() : QString();
  const int topOffset = top.isValid() ? pane.view->visualRect(top).top() : 0;
  syncingSelection_ = true;
  replaceRows();
  syncingSelection_ = false;
  if (topKey.isEmpty()) return;
  for (int row = 0; row < pane.model->rowCount(); ++row) {
    if (pane.model->index(row).data(NoteListModel::AutomationIdRole).toString() != topKey) continue;
    // Views put off their layout after a model change. Doing it now brings the row positions and
    // the scroll bar's range up to date before both are used.
    pane.view->doItemsLayout();
    QScrollBar& bar = *pane.view->verticalScrollBar();
    // Say the top row was partly scrolled out at -20 and a 60 pixel row was inserted above it. It
    // now sits at 40, the shift is 40 - (-20) = 60, and the bar moves on by 60. Bar units are
    // pixels because makePane sets ScrollPerPixel.
    const int shift = pane.view->visualRect(pane.model->index(row)).top() - topOffset;
    if (shift != 0) bar.setValue(bar.value() + shift);
    return;
  }
}

// Brings the whole widget in line with the session, navigation and settings. Rows come first,
// because the empty test, the count and the selection are all read from the models; the header and
// the page shown in body_ follow from those.
void NoteList::refresh() {
  const NotesSection section = nav_.section();
  if (session_.foundQuery() != shownQuery_) {
    // Each query's results start with the tasks group folded.
    shownQuery_ = session_.foundQuery();
    tasksExpanded_ = false;
  }
  if (section == NotesSection::search) {
    // Found on another thread; until this query's results arrive the last ones stay.
    session_.findNotes(nav_.query());
    keepingTopRow(found_,
                  [&] { found_.model->setFound(session_.foundNotes(), session_.foundTasks(), tasksExpanded_); });
  } else {
    readSectionRows(section);
  }
  const Pane& pane = shownPane();
  notes_.delegate->setInTrash(section == NotesSection::trash);
  for (const Pane* each : {&notes_, &found_})
    each->delegate->setEnglish(settings_.isEn());
  // A query still running has not found nothing yet.
  const bool searching = section == NotesSection::search && session_.foundQuery() != nav_.query();
  const bool empty = pane.model->rowCount() == 0 && !searching;
  // Notes and tasks are counted by kind, because rowCount would include the group headers.
  const qsizetype found = found_.model->noteCount() + found_.model->foundTaskCount();
  // Replacing the rows can drop the current one, so the open note is marked again after each
  // reload.
  showSelection();
  pane.view->setAccessibleName(title());

  title_->setText(title());
  if (section == NotesSection::trash) {
    // One button serves the trash and the note sections, so whatever differs is set in both
    // branches. A property set in only one would linger after a change of section.
    headerButton_->setVisible(true);
    headerButton_->setObjectName(QStringLiteral("list-empty-trash"));
    headerButton_->setLabel(velmo::tr(QStringLiteral("Очистить"), QStringLiteral("Empty")))
        .setIcon(vault_icons::kSweep)
        .setKind(VButtonKind::ghost)
        .setTooltip(QString())
        .setAction(empty ? std::function<void()>() : [this] { emptyTrash(); });
  } else if (section == NotesSection::search) {
    headerButton_->setVisible(false);
  } else {
    headerButton_->setVisible(true);
    headerButton_->setObjectName(QStringLiteral("list-new"));
    headerButton_->setLabel(velmo::tr(QStringLiteral("Новая"), QStringLiteral("New")))
        .setIcon(icons::kAdd)
        .setKind(VButtonKind::primary)
        .setTooltip(velmo::tr(QStringLiteral("Новая заметка"), QStringLiteral("New note")) +
                    QStringLiteral(" (Ctrl+N)"))
        .setAction([this] { createNote(); });
  }

  queryLine_->setVisible(section == NotesSection::search);
  if (section == NotesSection::search) {
    // The two-argument form of arg fills both places in one pass. With chained calls, a query that
    // itself contains "%2" would have the count put into it.
    queryLine_->setText(
        velmo::tr(QStringLiteral("Запрос: «%1» · найдено %2"), QStringLiteral("Query: \"%1\" · found %2"))
            .arg(nav_.query(), QString::number(found)));
  }
  const QString corrected = section == NotesSection::search ? session_.correctedQuery() : QString();
  correctionLine_->setVisible(!corrected.isEmpty());
  if (!corrected.isEmpty()) {
    correctionLine_->setText(
        velmo::tr(QStringLiteral("Показаны результаты по запросу «%1»"), QStringLiteral("Showing results for \"%1\""))
            .arg(corrected));
  }

  if (empty) {
    // Packs section and language into one number: a section with value 3 gives 6 in Russian and 7
    // in English. A change of either rebuilds the page, while other refreshes reuse it.
    const int key = static_cast<int>(section) * 2 + (settings_.isEn() ? 1 : 0);
    if (empty_ == nullptr || emptyKey_ != key) {
      if (empty_ != nullptr) {
        // Deleted later: its own button may be what caused this refresh.
        body_->removeWidget(empty_);
        // The old page lives on until the event loop deletes it. Without its name, a search by
        // object name finds only the new page.
        empty_->setObjectName(QString());
        empty_->deleteLater();
      }
      empty_ = emptyState();
      emptyKey_ = key;
      body_->addWidget(empty_);
    }
    body_->setCurrentWidget(empty_);
  } else {
    body_->setCurrentWidget(pane.view);
  }
}

// Builds the page for the current section and returns it without a parent; refresh adds it to
// body_, which then owns it. The trash and search pages offer no button for a new note.
QWidget* NoteList::emptyState() {
  const auto newNoteButton = [this] {
    auto* button = new VButton(
        velmo::tr(QStringLiteral("Новая заметка"), QStringLiteral("New note")), [this] { createNote(); },
        VButtonKind::primary);
    button->setIcon(icons::kAdd);
    button->setObjectName(QStringLiteral("empty-new-note"));
    return button;
  };
  VEmptyState* state = nullptr;
  switch (nav_.section()) {
  case NotesSection::trash:
    state =
        new VEmptyState(icons::kDelete, velmo::tr(QStringLiteral("Корзина пуста"), QStringLiteral("Trash is empty")),
                        velmo::tr(QStringLiteral("Удалённые заметки хранятся здесь 30 дней."),
                                  QStringLiteral("Deleted notes are kept here for 30 days.")));
    break;
  case NotesSection::folder:
    state = new VEmptyState(icons::kFolderOpen,
                            velmo::tr(QStringLiteral("В папке нет заметок"), QStringLiteral("This folder is empty")),
                            {}, newNoteButton());
    break;
  case NotesSection::tag:
    state = new VEmptyState(
        icons::kLabel, velmo::tr(QStringLiteral("Нет заметок с этим тегом"), QStringLiteral("No notes with this tag")),
        {}, newNoteButton());
    break;
  case NotesSection::search:
    state = new VEmptyState(vault_icons::kSearchOff,
                            velmo::tr(QStringLiteral("Ничего не найдено"), QStringLiteral("Nothing found")),
                            velmo::tr(QStringLiteral("Поиск идёт по тексту и названиям заметок на этом устройстве."),
                                      QStringLiteral("Search covers note titles and text on this device.")));
    break;
  default:
    state = new VEmptyState(vault_icons::kNoteEdit,
                            velmo::tr(QStringLiteral("Заметок пока нет"), QStringLiteral("No notes yet")),
                            velmo::tr(QStringLiteral("Создайте первую заметку. Она зашифруется на устройстве."),
                                      QStringLiteral("Create your first note. It is encrypted on this device.")),
                            newNoteButton());
  }
  state->setObjectName(QStringLiteral("list-empty-state"));
  return state;
}

// Makes the open note's row current, or clears the selection when notes open as pages, none is
// open or the open one is not listed. The flag is needed because setting the current row would
// otherwise call nav_.openNote from inside a refresh.
void NoteList::showSelection() {
  syncingSelection_ = true;
  const Pane& pane = shownPane();
  const int row = asPages() || !nav_.noteId() ? -1 : pane.model->rowOfNote(*nav_.noteId());
  if (row < 0) {
    pane.view->selectionModel()->clear();
  } else {
    pane.view->selectionModel()->setCurrentIndex(pane.model->index(row), QItemSelectionModel::ClearAndSelect);
  }
  syncingSelection_ = false;
}

// The navigation supplies the folder and tags for the new note, which is opened at once.
void NoteList::createNote() {
  const Note note = session_.createNote(nav_.newNoteFolder(), nav_.newNoteTags());
  openNote(note.id, true);
}

bool NoteList::isOpen(const QString& noteId) const {
  return nav_.noteId() == noteId;
}

// `justCreated` reaches only the page. Beside the list the note opens through nav_, and the flag
// is not used.
void NoteList::openNote(const QString& noteId, bool justCreated) {
  if (asPages()) {
    openNotePage(noteId, session_, nav_, hooks_.pushPage, justCreated);
  } else {
    nav_.openNote(noteId);
  }
}

// The row number always refers to the search pane, whichever pane is shown; a row that is not a
// found task is ignored.
void NoteList::openFoundTask(int row) {
  const TaskHit* hit = found_.model->foundTaskAt(row);
  if (hit == nullptr) return;
  TaskCardHooks hooks;
  if (asPages()) {
    // Set only when notes open as pages; otherwise the card gets its hooks in their default state.
    hooks.openNotePage = [this](const QString& noteId) { openNotePage(noteId, session_, nav_, hooks_.pushPage); };
  }
  showTaskCard(this, hit->task, session_, nav_, hooks);
}

// What happens depends on the row: a task goes through its tile's delete action, a note in the
// trash is deleted after a question, and a note elsewhere moves to the trash. A header or no
// current row does nothing.
void NoteList::trashCurrent() {
  const QModelIndex current = view()->currentIndex();
  if (const Task* task = current.isValid() ? model().taskAt(current.row()) : nullptr) {
    // Copied because the pointer leads into the model, whose rows a refresh may replace while the
    // action changes the session.
    const Task gone = *task;
    TrashTaskTile::activate(TrashTaskTile::Part::deleteForever, gone, session_);
    return;
  }
  const NoteSummary* summary = current.isValid() ? model().noteAt(current.row()) : nullptr;
  if (summary == nullptr) return;
  if (nav_.section() == NotesSection::trash) {
    deleteForever(summary->id);
    return;
  }
  // The row holds only a summary, so the full note is fetched first; if it has gone, nothing
  // happens.
  if (std::optional<Note> note = session_.note(summary->id)) session_.trashNote(std::move(*note));
}

void NoteList::restoreCurrent() {
  const QModelIndex current = view()->currentIndex();
  if (!current.isValid() || nav_.section() != NotesSection::trash) return;
  if (const Task* task = model().taskAt(current.row())) {
    // A copy for the same reason as in trashCurrent: the model's rows may be replaced during the
    // call.
    const Task back = *task;
    TrashTaskTile::activate(TrashTaskTile::Part::restore, back, session_);
    return;
  }
  if (const NoteSummary* summary = model().noteAt(current.row())) {
    if (std::optional<Note> note = session_.note(summary->id)) session_.restoreNote(std::move(*note));
  }
}

void NoteList::emptyTrash() {
  // The lambda captures nothing and takes all it needs as parameters, which are copied into the
  // coroutine frame. Captures would belong to the lambda object, a temporary that is gone while
  // the coroutine still waits for the answer.
  launchDetached(QStringLiteral("emptyTrash"), [](NoteList* self, Liveness::Watch alive) -> QCoro::Task<> {
    const QString confirm = velmo::tr(QStringLiteral("Очистить"), QStringLiteral("Empty trash"));
    const QString message =
        velmo::tr(QStringLiteral("Заметки и задачи из корзины будут удалены навсегда, вернуть их нельзя."),
                  QStringLiteral("Notes and tasks in the trash will be deleted permanently. This cannot be undone."));
    const QString title = velmo::tr(QStringLiteral("Очистить корзину?"), QStringLiteral("Empty the trash?"));
    QCoro::Task<bool> asked = showVConfirm(self, confirm, message, title);
    const bool confirmed = co_await asked;
    // The list may have been destroyed while the question was open, so `alive` is tested before
    // `self` is used again.
    if (!alive || !confirmed) co_return;
    NotesSession& session = self->session_;
    NotesNav& nav = self->nav_;
    if (nav.noteId()) {
      const std::optional<Note> open = session.note(*nav.noteId());
      // An open note that is in the trash is closed before it is deleted, while the session can
      // still tell that it was trashed. An open note outside the trash stays open.
      if (open && open->trashedAt) nav.openNote(std::nullopt);
    }
    session.emptyTrash();
  }(this, liveness_.watch()));
}

// Asks first, then deletes. The id is copied into the coroutine because `noteId` may refer to a
// model row that is replaced while the question is open.
void NoteList::deleteForever(const QString& noteId) {
  launchDetached(
      QStringLiteral("deleteNoteForever"), [](NoteList* self, Liveness::Watch alive, QString id) -> QCoro::Task<> {
        const QString confirm = velmo::tr(QStringLiteral("Удалить"), QStringLiteral("Delete"));
        const QString message = velmo::tr(QStringLiteral("Заметку нельзя будет вернуть."),
                                          QStringLiteral("This note cannot be recovered."));
        const QString title = velmo::tr(QStringLiteral("Удалить навсегда?"), QStringLiteral("Delete forever?"));
        QCoro::Task<bool> asked = showVConfirm(self, confirm, message, title);
        const bool confirmed = co_await asked;
        if (!alive || !confirmed) co_return;
        NotesSession& session = self->session_;
        NotesNav& nav = self->nav_;
        // Read only after the answer, since the note may have changed or disappeared in the
        // meantime; if it is gone, nothing is left to do.
        const std::optional<Note> note = session.note(id);
        if (!note) co_return;
        // Navigation lets go of the note before it is deleted, so it never points at a note that
        // no longer exists.
        if (nav.noteId() == id) nav.openNote(std::nullopt);
        session.deleteNoteForever(*note);
      }(this, liveness_.watch(), noteId));
}

} // namespace velmo
