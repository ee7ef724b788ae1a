#include "app/notes_shell.h"

#include "app/editor_area.h"
#include "app/focus_regions.h"
#include "app/shell_drawer.h"
#include "app/shell_palette.h"
#include "core/state/notes_nav.h"
#include "core/state/notes_session.h"
#include "core/system/launch_detached.h"
#include "core/theme/velmo_colors.h"
#include "core/ui/obsidian_background.h"
#include "core/ui/page_properties.h"
#include "core/ui/v_tappable.h"
#include "features/onboarding/handover_approval_dialog.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace velmo {

namespace {

// A vertical hairline between two areas.
class ShellDivider : public QWidget {
public:
  ShellDivider() { setFixedWidth(1); }

protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colors::argb(colors::kDivider)); }
};

} // namespace

NotesShell::NotesShell(NotesSession& session, NotesNav& nav, QWidget* parent)
    : QWidget(parent), session_(session), nav_(nav), background_(new ObsidianBackground(nullptr, this)),
      row_(new QWidget), rowLayout_(new QHBoxLayout(row_)), drawer_(new ShellDrawer(this)),
      palette_(new ShellPalette(*this, session, nav)) {
  setObjectName(QStringLiteral("notes-shell"));
  rowLayout_->setContentsMargins(0, 0, 0, 0);
  rowLayout_->setSpacing(0);
  background_->setChild(row_);
  background_->installEventFilter(this);
  navWatch_ = connect(&nav_, &NotesNav::changed, this, &NotesShell::arrange);
  // F6 goes round what is shown: an open page or the drawer alone, else the areas side by side.
  new FocusRegions(this, [this]() -> std::vector<QWidget*> {
    if (QWidget* page = topPage()) return {page};
    if (isDrawerOpen()) return {drawer_};
    return {sidebar_, noteList_, tasksView_, editorArea_};
  });
  arrange();
}

NotesShell::~NotesShell() {
  // Hiding flushes the open editor, and the areas react to that save: it must happen while the shell is whole,
  // not from QWidget's destructor when a shown window is deleted. After that the shell stops listening, because
  // its children still change the navigation as they go (a closing note page closes its note).
  // (The session and navigation may be gone already; the connection handles know.)
  hide();
  disconnect(navWatch_);
  disconnect(sessionWatch_);
  // The pages are children, so QWidget's destructor would delete them after pages_ is gone, and each page's
  // destroyed() would still reach the handler that edits pages_. They go here, while the list is alive.
  for (const QPointer<QWidget>& page : std::exchange(pages_, {})) {
    if (page) {
      disconnect(page, nullptr, this, nullptr);
      delete page.data();
    }
  }
}

NotesShell::Arrangement NotesShell::wanted() const {
  Arrangement a;
  a.layout = layoutOf(static_cast<double>(width()));
  a.tasks = nav_.isTasksSection();
  a.today = nav_.section() == NotesSection::today;
  return a;
}

ShellActions NotesShell::actions(bool inDrawer) const {
  ShellActions actions;
  auto* self = const_cast<NotesShell*>(this);
  if (arrangement_.layout != VLayout::desktop) actions.openDrawer = [self] { self->openDrawer(); };
  if (inDrawer) actions.closeDrawer = [self] { self->closeDrawer(); };
  if (arrangement_.layout == VLayout::phone) actions.pushPage = [self](QWidget* page) { self->pushPage(page); };
  if (arrangement_.layout != VLayout::phone && !inDrawer) {
    actions.typeIntoNote = [self](const QString& typed) {
      if (self->editorArea_) self->editorArea_->typeIntoNote(typed);
    };
  }
  return actions;
}

QWidget* NotesShell::divider() {
  return new ShellDivider;
}

void NotesShell::arrange() {
  const Arrangement next = wanted();
  if (arranged_ && next == arrangement_) return;
  const Arrangement previous = arrangement_;
  const bool first = !arranged_;
  arrangement_ = next;
  arranged_ = true;

  // Areas that do not carry over are dropped later, so that one sending this change is not deleted under itself.
  const auto drop = [](QPointer<QWidget>& area) {
    if (area) {
      area->hide();
      area->deleteLater();
    }
    area = nullptr;
  };
  const bool desktop = next.layout == VLayout::desktop;
  const bool layoutChanged = first || previous.layout != next.layout;
  while (QLayoutItem* item = rowLayout_->takeAt(0)) {
    if (QWidget* w = item->widget(); w != nullptr && dynamic_cast<ShellDivider*>(w) != nullptr) w->deleteLater();
    delete item;
  }
  if (!desktop || layoutChanged) drop(sidebar_);
  if (next.tasks || layoutChanged) drop(noteList_);
  if (!next.tasks || layoutChanged || previous.today != next.today || !previous.tasks) drop(tasksView_);
  if (next.tasks || next.layout == VLayout::phone) {
    if (editorArea_) {
      editorArea_->hide();
      editorArea_->deleteLater();
    }
    editorArea_ = nullptr;
  }
  if (next.layout == VLayout::desktop || isDrawerOpen()) {
    // The drawer belongs to the narrow arrangements; a sidebar is permanent on desktops.
    if (desktop) closeDrawer();
  }

  const ShellActions rowActions = actions(false);
  if (desktop) {
    if (!sidebar_) sidebar_ = ShellAreas::sidebar(session_, nav_, rowActions);
    sidebar_->setFixedWidth(kSidebarWidth);
    rowLayout_->addWidget(sidebar_);
    rowLayout_->addWidget(divider());
  }
  if (next.tasks) {
    // Only a section the user has just chosen takes the keyboard; a view rebuilt for another width or language
    // leaves the focus where it is (a settings dialog may hold it).
    const bool justOpened = !first && (!previous.tasks || previous.today != next.today);
    if (!tasksView_) tasksView_ = ShellAreas::tasksView(session_, nav_, next.today, rowActions, justOpened);
    rowLayout_->addWidget(tasksView_, 1);
  } else {
    if (!noteList_) noteList_ = ShellAreas::noteList(session_, nav_, rowActions);
    if (next.layout == VLayout::phone) {
      noteList_->setMinimumWidth(0);
      noteList_->setMaximumWidth(QWIDGETSIZE_MAX);
      rowLayout_->addWidget(noteList_, 1);
    } else {
      noteList_->setFixedWidth(desktop ? kDesktopListWidth : kTabletListWidth);
      rowLayout_->addWidget(noteList_);
      rowLayout_->addWidget(divider());
      if (!editorArea_) editorArea_ = new EditorArea(session_, nav_);
      rowLayout_->addWidget(editorArea_, 1);
    }
  }
  for (int i = 0; i < rowLayout_->count(); ++i) {
    if (QWidget* w = rowLayout_->itemAt(i)->widget()) w->show();
  }
}

void NotesShell::openDrawer() {
  if (arrangement_.layout == VLayout::desktop) return;
  drawer_->open(ShellAreas::sidebar(session_, nav_, actions(true)));
}

void NotesShell::closeDrawer() {
  drawer_->close();
}

bool NotesShell::isDrawerOpen() const {
  return drawer_->isOpen();
}

void NotesShell::pushPage(QWidget* page) {
  page->setParent(this);
  page->setGeometry(rect());
  pages_.append(page);
  connect(page, &QObject::destroyed, this, [this] {
    pages_.removeAll(nullptr);
    if (QWidget* top = topPage()) top->show();
  });
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), page, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, page, [page] {
    if (auto* back = qobject_cast<VTappable*>(page->property(kBackControl).value<QObject*>())) back->trigger();
  });
  page->show();
  page->raise();
  drawer_->raise();
}

QList<QWidget*> NotesShell::takeLastingPages() {
  QList<QWidget*> lasting;
  for (const QPointer<QWidget>& page : pages_) {
    if (page && page->property(kFollowsLanguage).toBool()) lasting.append(page);
  }
  for (QWidget* page : lasting) {
    pages_.removeAll(page);
    disconnect(page, nullptr, this, nullptr);
  }
  return lasting;
}

QWidget* NotesShell::topPage() const {
  for (auto it = pages_.crbegin(); it != pages_.crend(); ++it) {
    if (*it) return *it;
  }
  return nullptr;
}

void NotesShell::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  background_->setGeometry(rect());
  for (const QPointer<QWidget>& page : pages_) {
    if (page) page->setGeometry(rect());
  }
  arrange();
}

// The background is painted first in every frame of the shell; the event after its first paint comes once the
// frame is out. The session watch starts there, so the shell is on screen before a dialog opens over it.
bool NotesShell::eventFilter(QObject* watched, QEvent* event) {
  if (watched == background_ && event->type() == QEvent::Paint && !painted_) {
    painted_ = true;
    QTimer::singleShot(0, this, [this] {
      emit firstFrame();
      sessionWatch_ = connect(&session_, &NotesSession::changed, this, &NotesShell::updateRemindersAndHandovers);
      updateRemindersAndHandovers();
    });
  }
  return QWidget::eventFilter(watched, event);
}

void NotesShell::updateRemindersAndHandovers() {
  if (session_.status() != NotesStatus::ready) return;
  if (session_.changeCount() != lastChange_) {
    lastChange_ = session_.changeCount();
    ShellAreas::rescheduleReminders(session_.tasks(TaskQuery{.includeDone = false}));
  }
  const auto& pending = session_.handovers();
  const auto fresh = std::find_if(pending.begin(), pending.end(),
                                  [this](const HandoverPending& r) { return !shownHandovers_.contains(r.id); });
  if (fresh != pending.end() && isVisible()) offerHandover(*fresh);
}

void NotesShell::offerHandover(const HandoverPending& request) {
  shownHandovers_.insert(request.id);
  launchDetached(QStringLiteral("showHandoverApproval"), showHandoverApproval(this, session_, request));
}

} // namespace velmo
