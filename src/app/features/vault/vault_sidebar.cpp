#include "features/vault/vault_sidebar.h"

#include "core/document/note_tags.h"
#include "core/l10n/l10n.h"
#include "core/state/notes_session.h"
#include "core/store/model.h"
#include "core/sync/sync_engine.h"
#include "core/system/launch_detached.h"
#include "core/theme/text_styles.h"
#include "core/theme/velmo_colors.h"
#include "core/theme/velmo_fonts.h"
#include "core/ui/note_menu.h"
#include "core/ui/styled_label.h"
#include "core/ui/v_avatar.h"
#include "core/ui/v_badge.h"
#include "core/ui/v_confirm.h"
#include "core/ui/v_icon_button.h"
#include "core/ui/v_overline.h"
#include "core/ui/v_search_field.h"
#include "core/ui/v_toast.h"
#include "core/ui/velmo_mark.h"
#include "core/ui/velmo_wordmark.h"
#include "features/vault/fitted_line.h"
#include "features/vault/folder_tree.h"
#include "features/vault/name_dialog.h"
#include "features/vault/nav_row.h"
#include "features/vault/sync_status_line.h"
#include "features/vault/tag_undo_toast.h"
#include "features/vault/vault_icons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace velmo {

using colors::argb;

namespace {

// Pixels. A folder at depth 2 is indented by 2 * 14 = 28.
constexpr int kIndentPerDepth = 14;
constexpr int kPadding = 12;
constexpr int kStatusMinPixelSize = 10;

// The small round dot before the sync status text.
class StatusDot : public QWidget {
public:
  explicit StatusDot(QWidget* parent) : QWidget(parent) { setFixedSize(8, 8); }
  // update() only schedules a repaint, so several colour changes in a row cost one paint.
  void setColor(const QColor& color) {
    color_ = color;
    update();
  }
  QColor color() const { return color_; }

protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    // The half-pixel inset keeps the smoothed edge inside the 8 by 8 widget instead of cutting it
    // flat at the sides.
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  }

private:
  QColor color_;
};

QString untitled() {
  return velmo::tr(QStringLiteral("Без названия"), QStringLiteral("Untitled"));
}

QWidget* divider(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setFixedHeight(1);
  // A plain QWidget does not fill itself with its palette's Window colour unless this is on;
  // without it the line would be invisible.
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, argb(colors::kDivider));
  line->setPalette(palette);
  return line;
}

} // namespace

VaultSidebar::VaultSidebar(NotesSession& session, NotesNav& nav, SyncEngine& sync, VaultHooks hooks, QWidget* parent)
    : QWidget(parent), session_(session), nav_(nav), sync_(sync), hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("vault-sidebar"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kPadding, 16, kPadding, 12);
  column->setSpacing(0);

  auto* brand = new QHBoxLayout;
  brand->setContentsMargins(6, 0, 0, 0);
  brand->setSpacing(10);
  brand->addWidget(new VelmoMark(28, this));
  brand->addWidget(new VelmoWordmark(14, QStringLiteral("NOTES"), this), 0, Qt::AlignVCenter);
  brand->addStretch();
  if (hooks_.openImport) {
    auto* more =
        new VIconButton(icons::kMoreHoriz, velmo::tr(QStringLiteral("Меню"), QStringLiteral("Menu")), {}, 30, this);
    more->setObjectName(QStringLiteral("sidebar-menu"));
    more->setAction([this, more] { showSidebarMenu(more); });
    brand->addWidget(more, 0, Qt::AlignVCenter);
  }
  column->addLayout(brand);
  column->addSpacing(16);

  search_ = new VSearchField([this](const QString& text) { nav_.search(text); },
                             velmo::tr(QStringLiteral("Поиск по заметкам"), QStringLiteral("Search notes")),
                             nav_.query(), 0, this);
  search_->setObjectName(QStringLiteral("sidebar-search"));
  search_->setToolTip(velmo::tr(QStringLiteral("Поиск по заметкам"), QStringLiteral("Search notes")) +
                      QStringLiteral(" (Ctrl+F)"));
  column->addWidget(search_);
  auto* find = new QShortcut(QKeySequence::Find, this);
  connect(find, &QShortcut::activated, this, [this] {
    search_->setFocus(Qt::ShortcutFocusReason);
    search_->selectAll();
  });
  column->addSpacing(12);

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("sidebar-scroll"));
  scroll->setFocusPolicy(Qt::NoFocus); // Tab goes from row to row; the list scrolls to the focused one
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  rows_ = new QWidget;
  rows_->setAutoFillBackground(false);
  rowsLayout_ = new QVBoxLayout(rows_);
  rowsLayout_->setContentsMargins(0, 0, 0, 0);
  rowsLayout_->setSpacing(2);
  scroll->setWidget(rows_);
  column->addWidget(scroll, 1);

  column->addSpacing(8);
  column->addWidget(divider(this));
  column->addSpacing(12);

  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(0, 0, 0, 0);
  footer->setSpacing(8);
  const QString accountName = session_.name().value_or(QString());
  footer->addWidget(new VAvatar(accountName.isEmpty() ? QStringLiteral("Velmo") : accountName, 32, this));
  auto* who = new QVBoxLayout;
  who->setSpacing(2);
  // A long account name is cut rather than running under the settings button.
  const TextStyle nameStyle = TextStyles::label();
  auto* nameLabel = new FittedLine(nameStyle, nameStyle.font.pixelSize(), this);
  nameLabel->setText(accountName.isEmpty() ? QStringLiteral("Velmo ID") : accountName);
  nameLabel->setObjectName(QStringLiteral("sidebar-account"));
  who->addWidget(nameLabel);
  auto* statusRow = new QHBoxLayout;
  statusRow->setSpacing(6);
  auto* dot = new StatusDot(this);
  dot->setObjectName(QStringLiteral("sidebar-sync-dot"));
  dot_ = dot;
  statusRow->addWidget(dot, 0, Qt::AlignVCenter);
  TextStyle statusStyle = TextStyles::caption();
  statusStyle.font.setPixelSize(VelmoFonts::scaled(12));
  // The status stays on one line beside the settings button: a long one is drawn a little smaller, so that a
  // Russian status keeps its time in the desktop sidebar, and is cut only when even that is too wide.
  status_ = new FittedLine(statusStyle, VelmoFonts::scaled(kStatusMinPixelSize), this);
  status_->setObjectName(QStringLiteral("sidebar-sync-status"));
  statusRow->addWidget(status_, 1);
  who->addLayout(statusRow);
  footer->addLayout(who, 1);
  auto* settings = new VIconButton(icons::kSettings, velmo::tr(QStringLiteral("Настройки"), QStringLiteral("Settings")),
                                   hooks_.openSettings, 34, this);
  settings->setObjectName(QStringLiteral("sidebar-settings"));
  footer->addWidget(settings, 0, Qt::AlignVCenter);
  column->addLayout(footer);

  connect(&session_, &NotesSession::changed, this, &VaultSidebar::rebuildRows);
  connect(&nav_, &NotesNav::changed, this, &VaultSidebar::onNav);
  connect(&sync_, &SyncEngine::changed, this, &VaultSidebar::refreshFooter);
  rebuildRows();
  refreshFooter();
}

void VaultSidebar::onNav() {
  // During a search the field is the source of the query and is left alone, so that text being
  // typed is not overwritten. In other sections it follows the navigation, and the comparison
  // avoids setting a text it already has.
  if (nav_.section() != NotesSection::search && search_->text() != nav_.query()) search_->setText(nav_.query());
  rebuildRows();
}

void VaultSidebar::refreshFooter() {
  const SyncStatusLine line = SyncStatusLine::of(sync_);
  // The cast holds because dot_ is assigned once, in the constructor, and always to a StatusDot.
  static_cast<StatusDot*>(dot_)->setColor(line.dot);
  status_->setText(line.text);
}

void VaultSidebar::open(NotesSection section, std::optional<QString> folderId) {
  go([&] { nav_.openSection(section, std::move(folderId)); });
}

void VaultSidebar::go(const std::function<void()>& navigate) {
  // The drawer is closed last: closing it discards this sidebar.
  const auto closeDrawer = hooks_.closeDrawer;
  navigate();
  search_->clear();
  if (closeDrawer) closeDrawer();
}

void VaultSidebar::toggle(const QString& folderId) {
  // remove() tells whether the id was in the set. For a collapsed folder it returns false and the
  // id is inserted; on the next click it returns true and the id stays out.
  if (!expanded_.remove(folderId)) expanded_.insert(folderId);
  rebuildRows();
}

void VaultSidebar::rebuildRows() {
  // The keyboard stays on the same row (or control) across the rebuild, found again by its name.
  QWidget* focused = focusWidget();
  const QString focusedName = focused != nullptr && rows_->isAncestorOf(focused) ? focused->objectName() : QString();
  const bool focusByKeys = focused != nullptr && focused->hasFocus();
  // Rows are rebuilt from scratch: a sidebar holds a few dozen of them, and rebuilding keeps them exactly in step
  // with the data. Deleting later lets a row that triggered the rebuild finish its own event first.
  while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // Nameless, the old rows are never taken for the new ones that have their names.
      widget->setObjectName(QString());
      for (QWidget* part : widget->findChildren<QWidget*>())
        part->setObjectName(QString());
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }

  const NotesSection section = nav_.section();
  auto* all = new NavRow(
      icons::kNote, velmo::tr(QStringLiteral("Все заметки"), QStringLiteral("All notes")),
      [this] { open(NotesSection::all); }, section == NotesSection::all || section == NotesSection::search);
  all->setObjectName(QStringLiteral("nav-all"));
  rowsLayout_->addWidget(all);

  auto* today = new NavRow(
      icons::kToday, velmo::tr(QStringLiteral("Сегодня"), QStringLiteral("Today")),
      [this] { open(NotesSection::today); }, section == NotesSection::today);
  today->setObjectName(QStringLiteral("nav-today"));
  if (const qsizetype due = session_.todayTasks().size(); due > 0) {
    auto* badge = new VBadge(QString::number(due), VBadgeTone::wine);
    badge->setObjectName(QStringLiteral("nav-today-badge"));
    today->setTrailing(badge);
  }
  rowsLayout_->addWidget(today);

  auto* tasks = new NavRow(
      icons::kTaskAlt, velmo::tr(QStringLiteral("Задачи"), QStringLiteral("Tasks")),
      [this] { open(NotesSection::tasks); }, section == NotesSection::tasks);
  tasks->setObjectName(QStringLiteral("nav-tasks"));
  rowsLayout_->addWidget(tasks);

  auto* heading = new QWidget(rows_);
  auto* headingRow = new QHBoxLayout(heading);
  headingRow->setContentsMargins(10, 14, 0, 4);
  headingRow->addWidget(new VOverline(velmo::tr(QStringLiteral("Папки"), QStringLiteral("Folders")), {}, heading));
  headingRow->addStretch();
  auto* newFolder = new VIconButton(
      vault_icons::kCreateNewFolder, velmo::tr(QStringLiteral("Новая папка"), QStringLiteral("New folder")),
      [this] { createFolder(std::nullopt); }, 30, heading);
  newFolder->setObjectName(QStringLiteral("folder-new"));
  headingRow->addWidget(newFolder);
  rowsLayout_->addWidget(heading);
  rowsLayout_->addWidget(folderTree());
  addTagRows();

  auto* trash = new NavRow(
      icons::kDeleteOutline, velmo::tr(QStringLiteral("Корзина"), QStringLiteral("Trash")),
      [this] { open(NotesSection::trash); }, section == NotesSection::trash);
  trash->setObjectName(QStringLiteral("nav-trash"));
  rowsLayout_->addSpacing(6);
  rowsLayout_->addWidget(trash);
  rowsLayout_->addStretch(1);

  for (NavRow* row : rows_->findChildren<NavRow*>())
    row->installEventFilter(this);
  // Rows made now would come last in the window's Tab order, after the note text that keeps Tab for itself;
  // they belong right after the search field, in the order they are shown.
  QWidget* previous = search_;
  for (QWidget* control : rows_->findChildren<QWidget*>()) {
    if (control->objectName().isEmpty() || !(control->focusPolicy() & Qt::TabFocus)) continue;
    QWidget::setTabOrder(previous, control);
    previous = control;
  }
  if (!focusedName.isEmpty() && focusByKeys) {
    if (QWidget* again = shownRow(focusedName)) again->setFocus(Qt::TabFocusReason);
  }
}

QWidget* VaultSidebar::shownRow(const QString& name) const {
  // Rows of earlier builds, waiting for their deletion, have lost their names.
  return rows_->findChild<QWidget*>(name);
}

void VaultSidebar::focusRow(QWidget* row, int step) {
  // The rows of the current build (the old ones have lost their names), found in the order they are shown.
  QList<NavRow*> rows;
  for (NavRow* each : rows_->findChildren<NavRow*>())
    if (!each->objectName().isEmpty()) rows.append(each);
  const qsizetype at = rows.indexOf(row);
  const qsizetype next = at + step;
  if (at < 0 || next < 0 || next >= rows.size()) return;
  rows[next]->setFocus(Qt::TabFocusReason);
}

bool VaultSidebar::eventFilter(QObject* watched, QEvent* event) {
  auto* row = qobject_cast<NavRow*>(watched);
  if (row == nullptr || event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) {
    focusRow(row, key->key() == Qt::Key_Down ? 1 : -1);
    return true;
  }
  const QString folderId = row->property("folderId").toString();
  if (folderId.isEmpty()) return QWidget::eventFilter(watched, event);
  for (const Folder& folder : session_.folders())
    if (folder.id == folderId) return folderKey(folder, row, *key);
  return QWidget::eventFilter(watched, event);
}

bool VaultSidebar::folderKey(const Folder& folder, QWidget* row, const QKeyEvent& key) {
  const bool hasChildren = row->property("hasChildren").toBool();
  const bool expanded = expanded_.contains(folder.id);
  switch (key.key()) {
  case Qt::Key_Right:
    if (hasChildren && !expanded)
      toggle(folder.id);
    else if (hasChildren)
      focusRow(row, 1);
    return true;
  case Qt::Key_Left:
    if (hasChildren && expanded) {
      toggle(folder.id);
    } else if (folder.parentId) {
      if (QWidget* parent = shownRow(QStringLiteral("folder-") + *folder.parentId))
        parent->setFocus(Qt::TabFocusReason);
    }
    return true;
  case Qt::Key_F2:
    renameFolder(folder);
    return true;
  case Qt::Key_Delete:
    deleteFolder(folder);
    return true;
  case Qt::Key_Menu:
  case Qt::Key_F10:
    if (key.key() == Qt::Key_F10 && !(key.modifiers() & Qt::ShiftModifier)) return false;
    if (QWidget* more = shownRow(QStringLiteral("folder-menu-") + folder.id)) showFolderMenu(folder, more);
    return true;
  // Not Ctrl+Shift+N: the whole window takes that for a new task.
  case Qt::Key_F:
    if (key.modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)) {
      createFolder(folder.id);
      return true;
    }
    return false;
  default:
    return false;
  }
}

QWidget* VaultSidebar::folderTree() {
  auto* tree = new QWidget(rows_);
  tree->setObjectName(QStringLiteral("folder-tree"));
  auto* column = new QVBoxLayout(tree);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);

  const QList<FolderTreeRow> rows = folderTreeRows(session_.folders(), expanded_);
  if (rows.isEmpty()) {
    auto* none = new StyledLabel(velmo::tr(QStringLiteral("Папок пока нет."), QStringLiteral("No folders yet.")),
                                 TextStyles::caption(), tree);
    none->setObjectName(QStringLiteral("folder-none"));
    none->setContentsMargins(10, 4, 0, 4);
    column->addWidget(none);
    return tree;
  }

  const bool folderShown = nav_.section() == NotesSection::folder;
  for (const FolderTreeRow& entry : rows) {
    const Folder& folder = entry.folder;
    const QString id = folder.id;
    const Icon icon = entry.expanded ? icons::kFolderOpen : icons::kFolder;
    auto* row = new NavRow(
        icon, folder.name.isEmpty() ? untitled() : folder.name, [this, id] { open(NotesSection::folder, id); },
        folderShown && nav_.folderId() == id, entry.depth * kIndentPerDepth, tree);
    row->setObjectName(QStringLiteral("folder-") + id);
    row->setProperty("folderId", id);
    row->setProperty("hasChildren", entry.hasChildren);
    row->setTreeItem(entry.depth + 1, entry.hasChildren ? std::optional<bool>(entry.expanded) : std::nullopt);
    if (entry.hasChildren) {
      const QString toggleName = entry.expanded ? velmo::tr(QStringLiteral("Свернуть"), QStringLiteral("Collapse"))
                                                : velmo::tr(QStringLiteral("Развернуть"), QStringLiteral("Expand"));
      auto* chevron = new VIconButton(
          entry.expanded ? icons::kExpandMore : icons::kChevronRight, toggleName, [this, id] { toggle(id); }, 22);
      // The row itself folds with Left and Right; the chevron is for the pointer and needs no tab stop.
      chevron->setFocusPolicy(Qt::NoFocus);
      chevron->setFocusProxy(row);
      chevron->setIconColor(argb(colors::kTextMuted));
      chevron->setObjectName(QStringLiteral("folder-toggle-") + id);
      row->setLeading(chevron);
    } else {
      // An empty slot of the chevron's size keeps every folder's icon in its depth's column.
      auto* slot = new QWidget;
      slot->setFixedSize(22, 22);
      row->setLeading(slot);
    }
    auto* more = new VIconButton(
        icons::kMoreHoriz, velmo::tr(QStringLiteral("Действия с папкой"), QStringLiteral("Folder actions")), {}, 26);
    more->setObjectName(QStringLiteral("folder-menu-") + id);
    more->setAction([this, folder, more] { showFolderMenu(folder, more); });
    row->setTrailing(more);
    column->addWidget(row);
  }
  return tree;
}

void VaultSidebar::addTagRows() {
  const QList<TagCount> tags = session_.tags();
  if (tags.isEmpty()) return;
  auto* heading = new VOverline(velmo::tr(QStringLiteral("Теги"), QStringLiteral("Tags")), {}, rows_);
  heading->setObjectName(QStringLiteral("tags-heading"));
  heading->setContentsMargins(10, 14, 0, 4);
  rowsLayout_->addWidget(heading);
  const bool tagShown = nav_.section() == NotesSection::tag;
  for (const TagCount& tag : tags) {
    const QString name = tag.name;
    auto* row = new NavRow(
        icons::kLabel, name, [this, name] { openTag(name); }, tagShown && note_tags::same(nav_.tag(), name), 0, rows_);
    row->setObjectName(QStringLiteral("tag-") + name);
    auto* trailing = new QWidget;
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    trailingRow->setSpacing(2);
    auto* count = new StyledLabel(QString::number(tag.notes), TextStyles::caption(), trailing);
    count->setObjectName(QStringLiteral("tag-count-") + name);
    trailingRow->addWidget(count);
    auto* more =
        new VIconButton(icons::kMoreHoriz, velmo::tr(QStringLiteral("Действия с тегом"), QStringLiteral("Tag actions")),
                        {}, 26, trailing);
    more->setObjectName(QStringLiteral("tag-menu-") + name);
    more->setAction(
        [this, name, more] { showTagMenu(name, more->mapToGlobal(QPoint(more->width(), more->height() + 4))); });
    trailingRow->addWidget(more);
    row->setTrailing(trailing);
    row->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(row, &QWidget::customContextMenuRequested, this,
            [this, name, row](const QPoint& at) { showTagMenu(name, row->mapToGlobal(at)); });
    rowsLayout_->addWidget(row);
  }
}

void VaultSidebar::openTag(const QString& tag) {
  go([&] { nav_.openTag(tag); });
}

void VaultSidebar::showTagMenu(const QString& tag, const QPoint& at) {
  auto* menu = new NoteMenu(
      {
          {QStringLiteral("rename"), velmo::tr(QStringLiteral("Переименовать"), QStringLiteral("Rename")),
           icons::kEdit},
          {QStringLiteral("delete"), velmo::tr(QStringLiteral("Удалить"), QStringLiteral("Delete")), icons::kDelete,
           true},
      },
      this);
  menu->setObjectName(QStringLiteral("tag-menu"));
  connect(menu, &NoteMenu::chosen, this, [this, tag](const QString& value) {
    if (value == QLatin1String("rename")) renameTag(tag);
    if (value == QLatin1String("delete")) deleteTag(tag);
  });
  menu->popupAt(at);
}

void VaultSidebar::renameTag(const QString& tag) {
  launchDetached(QStringLiteral("renameTag"),
                 [](VaultSidebar* self, Liveness::Watch alive, QString tag) -> QCoro::Task<> {
                   const QString title = velmo::tr(QStringLiteral("Переименовать тег"), QStringLiteral("Rename tag"));
                   const QString confirm = velmo::tr(QStringLiteral("Сохранить"), QStringLiteral("Save"));
                   const QString label = velmo::tr(QStringLiteral("Название тега"), QStringLiteral("Tag name"));
                   QCoro::Task<std::optional<QString>> asked = askName(self, title, confirm, tag, label);
                   const std::optional<QString> answer = co_await asked;
                   if (!alive || !answer) co_return;
                   const QString name = note_tags::normalized(*answer);
                   if (name.isEmpty() || name == tag) co_return;
                   NotesNav& nav = self->nav_;
                   const bool shown = nav.section() == NotesSection::tag && note_tags::same(nav.tag(), tag);
                   const TagChange change = self->session_.renameTag(tag, name);
                   if (shown) nav.openTag(name);
                   self->tagUndo_ = offerTagUndo(self, self->session_, nav, change, shown);
                 }(this, liveness_.watch(), tag));
}

void VaultSidebar::deleteTag(const QString& tag) {
  launchDetached(
      QStringLiteral("deleteTag"), [](VaultSidebar* self, Liveness::Watch alive, QString tag) -> QCoro::Task<> {
        const QString confirm = velmo::tr(QStringLiteral("Удалить тег"), QStringLiteral("Delete tag"));
        const QString message = velmo::tr(QStringLiteral("Тег снимется со всех заметок, сами заметки останутся."),
                                          QStringLiteral("The tag comes off every note; the notes themselves stay."));
        const QString title = velmo::tr(QStringLiteral("Удалить тег «") + tag + QStringLiteral("»?"),
                                        QStringLiteral("Delete tag \"") + tag + QStringLiteral("\"?"));
        QCoro::Task<bool> asked = showVConfirm(self, confirm, message, title);
        const bool confirmed = co_await asked;
        if (!alive || !confirmed) co_return;
        NotesNav& nav = self->nav_;
        const bool shown = nav.section() == NotesSection::tag && note_tags::same(nav.tag(), tag);
        const TagChange change = self->session_.deleteTag(tag);
        if (shown) nav.openSection(NotesSection::all);
        self->tagUndo_ = offerTagUndo(self, self->session_, nav, change, shown);
      }(this, liveness_.watch(), tag));
}

void VaultSidebar::showFolderMenu(const Folder& folder, QWidget* anchor) {
  auto* menu = new NoteMenu(
      {
          {QStringLiteral("sub"), velmo::tr(QStringLiteral("Новая вложенная папка"), QStringLiteral("New subfolder")),
           vault_icons::kCreateNewFolder, false, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)},
          {QStringLiteral("rename"), velmo::tr(QStringLiteral("Переименовать"), QStringLiteral("Rename")), icons::kEdit,
           false, QKeySequence(Qt::Key_F2)},
          {QStringLiteral("delete"), velmo::tr(QStringLiteral("Удалить"), QStringLiteral("Delete")), icons::kDelete,
           true, QKeySequence(Qt::Key_Delete)},
      },
      this);
  menu->setObjectName(QStringLiteral("folder-menu"));
  connect(menu, &NoteMenu::chosen, this, [this, folder](const QString& value) {
    if (value == QLatin1String("sub")) createFolder(folder.id);
    if (value == QLatin1String("rename")) renameFolder(folder);
    if (value == QLatin1String("delete")) deleteFolder(folder);
  });
  menu->popupAt(anchor->mapToGlobal(QPoint(anchor->width(), anchor->height() + 4)));
}

void VaultSidebar::showSidebarMenu(QWidget* anchor) {
  auto* menu = new NoteMenu(
      {{QStringLiteral("import"), velmo::tr(QStringLiteral("Импорт…"), QStringLiteral("Import…")), icons::kDownload}},
      this);
  menu->setObjectName(QStringLiteral("sidebar-menu-panel"));
  connect(menu, &NoteMenu::chosen, this, [this](const QString& value) {
    if (value != QLatin1String("import")) return;
    // The drawer's sidebar goes away with the drawer: the window is taken first.
    QWidget* target = window();
    const auto openImport = hooks_.openImport;
    if (hooks_.closeDrawer) hooks_.closeDrawer();
    openImport(target);
  });
  menu->popupAt(anchor->mapToGlobal(QPoint(anchor->width(), anchor->height() + 4)));
}

// Asks for a name, then creates the folder. The coroutine lambda captures nothing and gets its
// values as parameters: parameters are copied into the coroutine's frame, while captures would die
// with the temporary lambda at the end of this statement, before the dialog is answered. The two
// actions below are built the same way.
void VaultSidebar::createFolder(std::optional<QString> parentId) {
  launchDetached(QStringLiteral("createFolder"),
                 [](VaultSidebar* self, Liveness::Watch alive, std::optional<QString> parent) -> QCoro::Task<> {
                   const QString title =
                       parent ? velmo::tr(QStringLiteral("Новая вложенная папка"), QStringLiteral("New subfolder"))
                              : velmo::tr(QStringLiteral("Новая папка"), QStringLiteral("New folder"));
                   const QString confirm = velmo::tr(QStringLiteral("Создать"), QStringLiteral("Create"));
                   QCoro::Task<std::optional<QString>> asked = askName(self, title, confirm);
                   const std::optional<QString> name = co_await asked;
                   // The sidebar may have been destroyed while the dialog was open, so alive is
                   // tested before self is used. No name or an empty one creates nothing.
                   if (!alive || !name || name->isEmpty()) co_return;
                   // Expanded first, so the rebuild that creating the folder causes already shows it.
                   if (parent) self->expanded_.insert(*parent);
                   self->session_.createFolder(*name, parent);
                 }(this, liveness_.watch(), std::move(parentId)));
}

void VaultSidebar::renameFolder(const Folder& folder) {
  launchDetached(
      QStringLiteral("renameFolder"), [](VaultSidebar* self, Liveness::Watch alive, Folder folder) -> QCoro::Task<> {
        const QString title = velmo::tr(QStringLiteral("Переименовать папку"), QStringLiteral("Rename folder"));
        const QString confirm = velmo::tr(QStringLiteral("Сохранить"), QStringLiteral("Save"));
        QCoro::Task<std::optional<QString>> asked = askName(self, title, confirm, folder.name);
        const std::optional<QString> name = co_await asked;
        // An unchanged name ends here too, so confirming the dialog without editing saves nothing.
        if (!alive || !name || name->isEmpty() || *name == folder.name) co_return;
        // Changes the coroutine's own copy; the session learns of the new name through saveFolder.
        folder.name = *name;
        self->session_.saveFolder(folder);
      }(this, liveness_.watch(), folder));
}

void VaultSidebar::deleteFolder(const Folder& folder) {
  launchDetached(
      QStringLiteral("deleteFolder"), [](VaultSidebar* self, Liveness::Watch alive, Folder folder) -> QCoro::Task<> {
        const QString confirm = velmo::tr(QStringLiteral("Удалить папку"), QStringLiteral("Delete folder"));
        const QString message =
            velmo::tr(QStringLiteral("Заметки и вложенные папки не удаляются: они переедут в родительскую папку."),
                      QStringLiteral("Notes and subfolders are kept: they move to the parent folder."));
        const QString title = velmo::tr(QStringLiteral("Удалить папку «") + folder.name + QStringLiteral("»?"),
                                        QStringLiteral("Delete folder \"") + folder.name + QStringLiteral("\"?"));
        QCoro::Task<bool> asked = showVConfirm(self, confirm, message, title);
        const bool confirmed = co_await asked;
        if (!alive || !confirmed) co_return;
        NotesNav& nav = self->nav_;
        // Read before the deletion, while the navigation still reflects what the user was looking
        // at. Only then is the view moved to all notes, so deleting some other folder leaves the
        // current section as it is.
        const bool shown = nav.section() == NotesSection::folder && nav.folderId() == folder.id;
        self->session_.deleteFolder(folder);
        if (shown) nav.openSection(NotesSection::all);
      }(this, liveness_.watch(), folder));
}

void VaultSidebar::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && search_->hasFocus() && !search_->text().isEmpty()) {
    search_->clear();
    nav_.search(QString());
    return;
  }
  // Keys that an editor (the search field included) does not take arrive here: Ctrl+Z then undoes the last tag
  // rename or deletion while its toast still offers it.
  if (event->matches(QKeySequence::Undo) && tagUndo_ != nullptr && tagUndo_->runAction()) return;
  QWidget::keyPressEvent(event);
}

} // namespace velmo
