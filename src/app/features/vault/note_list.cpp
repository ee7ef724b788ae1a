#include "features/vault/note_list.h"

#include "core/l10n/l10n.h"
#include "core/settings/app_settings.h"
#include "core/state/notes_nav.h"
#include "core/state/notes_session.h"
#include "core/system/launch_detached.h"
#include "core/theme/text_styles.h"
#include "core/theme/velmo_colors.h"
#include "core/theme/velmo_fonts.h"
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
  const QString text = event.text();
  return !text.isEmpty() && text.at(0).isPrint() &&
         !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// Up/Down move through the rows (and so open notes), Enter opens, Delete trashes or deletes. Beside an open note,
// Enter and Tab move the keyboard into its text and a typed character goes there too, as mail and notes apps do.
// Everything else is the list view's.
class NoteListView : public QListView {
public:
  NoteListView(NoteList& list, std::function<void(const QString&)> typeIntoNote, QWidget* parent)
      : QListView(parent), list_(list), typeIntoNote_(std::move(typeIntoNote)) {}

protected:
  void keyPressEvent(QKeyEvent* event) override {
    const QModelIndex current = currentIndex();
    const bool onNote = current.isValid() && list_.model().noteAt(current.row()) != nullptr;
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && current.isValid() && list_.model().foundTaskAt(current.row()) != nullptr) {
      list_.openFoundTask(current.row());
      return;
    }
    if (enter && onNote) {
      list_.openNote(current.data(NoteListModel::IdRole).toString());
      if (typeIntoNote_) typeIntoNote_(QString());
      return;
    }
    if (onNote && typeIntoNote_ && !list_.asPages()) {
      if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::NoModifier) {
        typeIntoNote_(QString());
        return;
      }
      if (typesText(*event)) {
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
      list_.restoreCurrent();
      return;
    }
    QListView::keyPressEvent(event);
  }

  bool focusNextPrevChild(bool next) override {
    // Tab reaches keyPressEvent only when the view does not move the focus on its own.
    const QModelIndex current = currentIndex();
    if (next && typeIntoNote_ && !list_.asPages() && current.isValid() &&
        list_.model().noteAt(current.row()) != nullptr) {
      return false;
    }
    return QListView::focusNextPrevChild(next);
  }

private:
  NoteList& list_;
  std::function<void(const QString&)> typeIntoNote_;
};

} // namespace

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
  TextStyle titleStyle = TextStyles::title();
  titleStyle.font.setPixelSize(VelmoFonts::scaled(18));
  title_ = new StyledLabel(QString(), titleStyle, this);
  title_->setObjectName(QStringLiteral("list-title"));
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

  model_ = new NoteListModel(this);
  view_ = new NoteListView(*this, hooks_.typeIntoNote, this);
  view_->setObjectName(QStringLiteral("list-view"));
  view_->setModel(model_);
  delegate_ = new NoteTileDelegate(*model_, view_);
  view_->setItemDelegate(delegate_);
  view_->setFrameShape(QFrame::NoFrame);
  view_->setMouseTracking(true);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_->viewport()->setAutoFillBackground(false);
  view_->setAutoFillBackground(false);
  view_->setSpacing(0);

  body_ = new QStackedWidget(this);
  body_->addWidget(view_);
  column->addWidget(body_, 1);

  connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
    if (syncingSelection_ || asPages() || !current.isValid()) return;
    if (model_->noteAt(current.row()) != nullptr) nav_.openNote(current.data(NoteListModel::IdRole).toString());
  });
  connect(view_, &QListView::clicked, this, [this](const QModelIndex& index) {
    if (model_->foundTaskAt(index.row()) != nullptr) {
      openFoundTask(index.row());
    } else if (model_->headerAt(index.row()) == NoteListModel::Group::tasks &&
               model_->foundTaskCount() > NoteListModel::kCollapsedTasks) {
      tasksExpanded_ = !tasksExpanded_;
      refresh();
    } else if (asPages() && model_->noteAt(index.row()) != nullptr) {
      // Without pages a click already opened the note by making it current; a page opens on every tap.
      openNote(index.data(NoteListModel::IdRole).toString());
    }
  });
  connect(delegate_, &NoteTileDelegate::restoreNoteRequested, this, [this](const QString& id) {
    if (std::optional<Note> note = session_.note(id)) session_.restoreNote(std::move(*note));
  });
  connect(delegate_, &NoteTileDelegate::deleteNoteRequested, this, &NoteList::deleteForever);
  connect(delegate_, &NoteTileDelegate::taskPartTapped, this, [this](const QString& id, TrashTaskTile::Part part) {
    for (const Task& task : session_.tasks({.includeDone = true, .trash = true})) {
      if (task.id == id) {
        TrashTaskTile::activate(part, task, session_);
        return;
      }
    }
  });

  auto* newNote = new QShortcut(QKeySequence::New, this);
  connect(newNote, &QShortcut::activated, this, [this] {
    if (nav_.section() != NotesSection::trash) createNote();
  });

  connect(&session_, &NotesSession::changed, this, &NoteList::refresh);
  connect(&session_, &NotesSession::searchFinished, this, &NoteList::refresh);
  connect(&nav_, &NotesNav::changed, this, &NoteList::refresh);
  connect(&settings_, &AppSettings::changed, this, &NoteList::refresh);
  refresh();
}

QString NoteList::title() const {
  switch (nav_.section()) {
  case NotesSection::trash:
    return velmo::tr(QStringLiteral("Корзина"), QStringLiteral("Trash"));
  case NotesSection::search:
    return velmo::tr(QStringLiteral("Поиск"), QStringLiteral("Search"));
  case NotesSection::folder:
    for (const Folder& folder : session_.folders())
      if (folder.id == nav_.folderId()) return folder.name;
    return velmo::tr(QStringLiteral("Папка"), QStringLiteral("Folder"));
  case NotesSection::tag:
    return nav_.tag();
  default:
    return velmo::tr(QStringLiteral("Все заметки"), QStringLiteral("All notes"));
  }
}

void NoteList::refresh() {
  const NotesSection section = nav_.section();
  QList<NoteSummary> notes;
  QList<Task> tasks;
  QList<TaskHit> foundTasks;
  if (session_.foundQuery() != shownQuery_) {
    // Each query's results start with the tasks group folded.
    shownQuery_ = session_.foundQuery();
    tasksExpanded_ = false;
  }
  switch (section) {
  case NotesSection::folder:
    notes = session_.notes({.folderId = nav_.folderId()});
    break;
  case NotesSection::tag:
    notes = session_.notes({.tag = nav_.tag()});
    break;
  case NotesSection::trash:
    notes = session_.notes({.trash = true});
    tasks = session_.tasks({.includeDone = true, .trash = true});
    break;
  case NotesSection::search:
    // Found on another thread; until this query's results arrive the last ones stay.
    session_.findNotes(nav_.query());
    notes = session_.foundNotes();
    foundTasks = session_.foundTasks();
    break;
  default:
    notes = session_.notes({.all = true});
  }
  delegate_->setInTrash(section == NotesSection::trash);
  delegate_->setEnglish(settings_.isEn());
  // A query still running has not found nothing yet.
  const bool searching = section == NotesSection::search && session_.foundQuery() != nav_.query();
  const bool empty = notes.isEmpty() && tasks.isEmpty() && foundTasks.isEmpty() && !searching;
  const qsizetype found = notes.size() + foundTasks.size();

  // Keep what the user is looking at: the top row stays where it was when it is still listed.
  const QModelIndex top = view_->indexAt(QPoint(1, 1));
  const QString topKey = top.isValid() ? top.data(NoteListModel::AutomationIdRole).toString() : QString();
  const int topOffset = top.isValid() ? view_->visualRect(top).top() : 0;
  syncingSelection_ = true;
  if (section == NotesSection::search) {
    model_->setFound(std::move(notes), std::move(foundTasks), tasksExpanded_);
  } else {
    model_->setRows(std::move(notes), std::move(tasks));
  }
  syncingSelection_ = false;
  if (!topKey.isEmpty()) {
    for (int row = 0; row < model_->rowCount(); ++row) {
      if (model_->index(row).data(NoteListModel::AutomationIdRole).toString() != topKey) continue;
      view_->doItemsLayout();
      const int shift = view_->visualRect(model_->index(row)).top() - topOffset;
      if (shift != 0) view_->verticalScrollBar()->setValue(view_->verticalScrollBar()->value() + shift);
      break;
    }
  }
  showSelection();
  view_->setAccessibleName(title());

  title_->setText(title());
  if (section == NotesSection::trash) {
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
    const int key = static_cast<int>(section) * 2 + (settings_.isEn() ? 1 : 0);
    if (empty_ == nullptr || emptyKey_ != key) {
      if (empty_ != nullptr) {
        // Deleted later: its own button may be what caused this refresh.
        body_->removeWidget(empty_);
        empty_->setObjectName(QString());
        empty_->deleteLater();
      }
      empty_ = emptyState();
      emptyKey_ = key;
      body_->addWidget(empty_);
    }
    body_->setCurrentWidget(empty_);
  } else {
    body_->setCurrentWidget(view_);
  }
}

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

void NoteList::showSelection() {
  syncingSelection_ = true;
  const int row = asPages() || !nav_.noteId() ? -1 : model_->rowOfNote(*nav_.noteId());
  if (row < 0) {
    view_->selectionModel()->clear();
  } else {
    const QModelIndex index = model_->index(row);
    view_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  }
  syncingSelection_ = false;
}

void NoteList::createNote() {
  const Note note = session_.createNote(nav_.newNoteFolder(), nav_.newNoteTags());
  openNote(note.id, true);
}

void NoteList::openNote(const QString& noteId, bool justCreated) {
  if (asPages()) {
    openNotePage(noteId, session_, nav_, hooks_.pushPage, justCreated);
  } else {
    nav_.openNote(noteId);
  }
}

void NoteList::openFoundTask(int row) {
  const TaskHit* hit = model_->foundTaskAt(row);
  if (hit == nullptr) return;
  TaskCardHooks hooks;
  if (asPages()) {
    hooks.openNotePage = [this](const QString& noteId) { openNotePage(noteId, session_, nav_, hooks_.pushPage); };
  }
  showTaskCard(this, hit->task, session_, nav_, hooks);
}

void NoteList::trashCurrent() {
  const QModelIndex current = view_->currentIndex();
  if (const Task* task = current.isValid() ? model_->taskAt(current.row()) : nullptr) {
    const Task gone = *task;
    TrashTaskTile::activate(TrashTaskTile::Part::deleteForever, gone, session_);
    return;
  }
  const NoteSummary* summary = current.isValid() ? model_->noteAt(current.row()) : nullptr;
  if (summary == nullptr) return;
  if (nav_.section() == NotesSection::trash) {
    deleteForever(summary->id);
    return;
  }
  if (std::optional<Note> note = session_.note(summary->id)) session_.trashNote(std::move(*note));
}

void NoteList::restoreCurrent() {
  const QModelIndex current = view_->currentIndex();
  if (!current.isValid() || nav_.section() != NotesSection::trash) return;
  if (const Task* task = model_->taskAt(current.row())) {
    const Task back = *task;
    TrashTaskTile::activate(TrashTaskTile::Part::restore, back, session_);
    return;
  }
  if (const NoteSummary* summary = model_->noteAt(current.row())) {
    if (std::optional<Note> note = session_.note(summary->id)) session_.restoreNote(std::move(*note));
  }
}

void NoteList::emptyTrash() {
  launchDetached(QStringLiteral("emptyTrash"), [](NoteList* self, Liveness::Watch alive) -> QCoro::Task<> {
    const QString confirm = velmo::tr(QStringLiteral("Очистить"), QStringLiteral("Empty trash"));
    const QString message =
        velmo::tr(QStringLiteral("Заметки и задачи из корзины будут удалены навсегда, вернуть их нельзя."),
                  QStringLiteral("Notes and tasks in the trash will be deleted permanently. This cannot be undone."));
    const QString title = velmo::tr(QStringLiteral("Очистить корзину?"), QStringLiteral("Empty the trash?"));
    QCoro::Task<bool> asked = showVConfirm(self, confirm, message, title);
    const bool confirmed = co_await asked;
    if (!alive || !confirmed) co_return;
    NotesSession& session = self->session_;
    NotesNav& nav = self->nav_;
    if (nav.noteId()) {
      const std::optional<Note> open = session.note(*nav.noteId());
      if (open && open->trashedAt) nav.openNote(std::nullopt);
    }
    session.emptyTrash();
  }(this, liveness_.watch()));
}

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
        const std::optional<Note> note = session.note(id);
        if (!note) co_return;
        if (nav.noteId() == id) nav.openNote(std::nullopt);
        session.deleteNoteForever(*note);
      }(this, liveness_.watch(), noteId));
}

} // namespace velmo
