// The sidebar and the note list in each of their states: an empty vault, folders nested three deep, search with and
// without results, the trash with notes and tasks, the tags section with a tag chosen and its menu, the toasts a tag
// rename and deletion leave with their Undo, and the footer's sync statuses.

#include "core/state/notes_nav.h"
#include "core/state/notes_session.h"
#include "core/sync/sync_engine.h"
#include "core/ui/note_menu.h"
#include "core/ui/v_search_field.h"
#include "integration/session/session_fixture.h"
#include "integration/support/test_service.h"
#include "support/await_task.h"
#include "tour/tour_registry.h"
#include "tour/tour_seed.h"
#include "tour/tour_stage.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace velmo::tour {
namespace {

bool english(TourStage& stage) {
  return stage.language() == QLatin1String("en");
}

// The stage owns the device and the device the session, so the reference lasts as long as the
// stage keeps its devices. Vault creation is awaited, since callers seed or mount the session at
// once.
NotesSession& signedInVault(TourStage& stage, const QString& user) {
  test::SessionDevice& device = stage.device(stage.freshUser(user));
  device.signIn();
  test::awaitTask(device->createVault(kPassword));
  return device.session();
}

void typeSearch(TourStage& stage, const NotesSession& session, const QString& text) {
  // As typed: the field shows the text and every edit reaches the navigation (key clicks cannot carry Cyrillic).
  stage.find<VSearchField>(QStringLiteral("sidebar-search"))->setText(text);
  NotesNav::instance().search(text);
  // The wait compares the finished query, not the number of results, so a search that finds
  // nothing ends it too. Blank text closes the search and has no results to wait for.
  if (!text.trimmed().isEmpty()) TourStage::waitFor([&] { return session.foundQuery() == text; }, "search results");
  TourStage::settle();
}

void emptyVault(TourStage& stage) {
  NotesSession& session = signedInVault(stage, QStringLiteral("empty"));
  stage.mount(session);
  stage.capture(QStringLiteral("vault-empty"));
}

// Builds Projects / 2027 / Spring launch by passing each folder's id as the parent of the next,
// then runs a series of searches on the same screen. The pictures depend on the order, since each
// search replaces the one before.
void nestedFolders(TourStage& stage) {
  NotesSession& session = signedInVault(stage, QStringLiteral("folders"));
  const bool en = english(stage);
  seedVault(session, stage.language());
  const Folder projects = session.createFolder(en ? QStringLiteral("Projects") : QStringLiteral("Проекты"));
  const Folder year = session.createFolder(en ? QStringLiteral("2027") : QStringLiteral("2027"), projects.id);
  const Folder launch =
      session.createFolder(en ? QStringLiteral("Spring launch") : QStringLiteral("Весенний запуск"), year.id);
  // The note is created inside the innermost folder; the title is set on the local copy and stored
  // by saveNote.
  Note note = session.createNote(launch.id);
  note.title = en ? QStringLiteral("Checklist") : QStringLiteral("Чек-лист");
  session.saveNote(note);
  stage.setWidth(kDesktop);
  stage.mount(session);
  // Outer folder first, because the row of the inner one lies inside it. The innermost folder has
  // no subfolders, so it is not toggled.
  for (const QString& id : {projects.id, year.id}) {
    QTest::mouseClick(stage.find(QStringLiteral("folder-toggle-") + id), Qt::LeftButton);
    TourStage::settle(std::chrono::milliseconds(100));
  }
  NotesNav::instance().openSection(NotesSection::folder, launch.id);
  stage.captureAt(QStringLiteral("vault-folders"), kDesktop);

  typeSearch(stage, session, en ? QStringLiteral("dinner") : QStringLiteral("ужин"));
  stage.captureAt(QStringLiteral("vault-search"), kDesktop);
  // Two words: one matches the title, the other the text; both are marked.
  typeSearch(stage, session, en ? QStringLiteral("groceries olives") : QStringLiteral("список оливки"));
  stage.captureAt(QStringLiteral("vault-search-fragment"), kDesktop);
  stage.captureAt(QStringLiteral("vault-search-fragment"), kPhone);
  // The last captureAt left the window at phone width; the next search is typed at desktop width
  // again.
  stage.setWidth(kDesktop);
  typeSearch(stage, session, en ? QStringLiteral("zebra") : QStringLiteral("зебра"));
  stage.captureAt(QStringLiteral("vault-search-nothing"), kDesktop);

  // Tasks found beside the notes: more than the folded group shows, one overdue, one done, one with details.
  const struct {
    const char* ru;
    const char* en;
    // Empty, not null, when a task has no details.
    const char* detailsRu;
    const char* detailsEn;
    int dueInDays; // 999: none
    bool done;
  } dinnerTasks[] = {
      {"Заказать столик на ужин", "Book a table for dinner", "Столик на четверых в винном баре у реки",
       "A table for four at the wine bar by the river", 1, false},
      {"Ужин с командой", "Team dinner", "", "", -2, false},
      {"Рецепт десерта", "Dessert recipe", "Что-нибудь к ужину, без орехов", "Something for the dinner, no nuts", 999,
       false},
      {"Купить вино к ужину", "Buy wine for dinner", "", "", 0, true},
  };
  // Three of the tasks carry the searched word in the title; the dessert recipe has it only in its
  // details, so it shows a match outside the title. They are created after the first dinner
  // search, which is why the earlier picture does not have them.
  for (const auto& seed : dinnerTasks) {
    Task task = session.createTask(QString::fromUtf8(en ? seed.en : seed.ru),
                                   seed.dueInDays == 999 ? std::nullopt
                                                         : std::optional(QDate::currentDate().addDays(seed.dueInDays)));
    const QString details = QString::fromUtf8(en ? seed.detailsEn : seed.detailsRu);
    // Tasks without details keep the value createTask gave them.
    if (!details.isEmpty()) task.details = details;
    // Set on the copy before its one save, so the finished task needs no separate toggle.
    task.done = seed.done;
    session.saveTask(task);
  }
  // The same word as in the first search, but the query in between was another one, so
  // foundQuery() cannot match from the earlier run and the wait covers a new search that includes
  // the tasks.
  typeSearch(stage, session, en ? QStringLiteral("dinner") : QStringLiteral("ужин"));
  stage.captureAt(QStringLiteral("vault-search-tasks"), kDesktop);
  stage.captureAt(QStringLiteral("vault-search-tasks"), kPhone);
  stage.setWidth(kDesktop);
  // A misspelt word: the results of the nearest word of the vault, and a line that says so.
  typeSearch(stage, session, en ? QStringLiteral("olvies") : QStringLiteral("олвики"));
  stage.captureAt(QStringLiteral("vault-search-typo"), kDesktop);
  stage.captureAt(QStringLiteral("vault-search-typo"), kPhone);
  stage.setWidth(kDesktop);
  typeSearch(stage, session, QString());
}

// Everything is moved to the trash before the screen is mounted, so the trash section has its
// content from the start.
void trashWithNotesAndTasks(TourStage& stage) {
  NotesSession& session = signedInVault(stage, QStringLiteral("trash"));
  seedVault(session, stage.language());
  const QList<NoteSummary> notes = session.notes({.all = true});
  // At most two notes, and fewer if the vault holds fewer. The list gives summaries, while
  // trashNote is handed the full note, so each one is loaded by id.
  for (int i = 0; i < 2 && i < notes.size(); ++i)
    session.trashNote(*session.note(notes[i].id));
  const QList<Task> tasks = session.tasks({.includeDone = false});
  // Takes the last of the tasks still open; with none, the trash holds notes alone.
  if (!tasks.isEmpty()) session.trashTask(tasks.last());
  stage.mount(session);
  NotesNav::instance().openSection(NotesSection::trash);
  stage.capture(QStringLiteral("vault-trash"));
}

// The Tags section under the folders, one tag chosen (its notes listed), and the tag's menu.
void tagsSection(TourStage& stage) {
  NotesSession& session = signedInVault(stage, QStringLiteral("tags"));
  const bool en = english(stage);
  seedVault(session, stage.language());
  const QList<NoteSummary> notes = session.notes({.all = true});
  const QStringList tags =
      en ? QStringList{QStringLiteral("work"), QStringLiteral("home"), QStringLiteral("plans 2027")}
         : QStringList{QStringLiteral("работа"), QStringLiteral("дом"), QStringLiteral("планы 2027")};
  // Replaces each note's tags. The first two tags alternate and every third note also gets the
  // third: note 0 has work and plans 2027, note 1 home, note 2 work, note 3 home and plans 2027.
  for (qsizetype i = 0; i < notes.size(); ++i) {
    Note note = *session.note(notes[i].id);
    note.tags = {tags[i % 2]};
    if (i % 3 == 0) note.tags << tags[2];
    session.saveNote(note);
  }
  stage.setWidth(kDesktop);
  stage.mount(session);
  // Lists the notes with an even index, which got this tag above.
  NotesNav::instance().openTag(tags[0]);
  TourStage::settle();
  stage.captureAt(QStringLiteral("vault-tags"), kDesktop);
  QTest::mouseClick(stage.find(QStringLiteral("tag-menu-") + tags[0]), Qt::LeftButton);
  TourStage::settle();
  QList<QWidget*> menus;
  // A menu is a top-level window, so grabbing the main window would leave it out. The visible ones
  // are collected here and handed to the capture, which draws them on top.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->objectName() == QLatin1String("tag-menu") && top->isVisible()) menus << top;
  // Unlike captureAt this does not resize, so the window keeps its size while the menu is open.
  stage.captureWithPopups(QStringLiteral("vault-tag-menu"), menus);
  // TourStage::clear() handles toasts and dialogs but not menus, so the scene closes its own.
  for (QWidget* menu : menus)
    menu->close();
  TourStage::settle();
}

// Presses the given button of the open dialog, after filling in the name if there is one. A
// confirmation has no name field, so the name is left empty for it.
void answerDialog(TourStage& stage, const QString& button, const QString& name = {}) {
  // findChild returns null when there is no such button, which lets the same test serve both
  // waits. It also finds hidden widgets, so the second wait lasts until the button is destroyed,
  // not just hidden.
  const auto open = [&] { return stage.window().findChild<QWidget*>(button) != nullptr; };
  TourStage::waitFor(open, "the dialog");
  TourStage::settle();
  if (!name.isEmpty()) stage.find<QLineEdit>(QStringLiteral("name-dialog-field"))->setText(name);
  QTest::mouseClick(stage.find(button), Qt::LeftButton);
  TourStage::waitFor([&] { return !open(); }, "the dialog to close");
}

// The entry is an identifier such as "rename", not the label on screen, so it is the same in both
// languages. If no menu is visible nothing is chosen, and the wait in the following answerDialog
// fails the scene.
void chooseFromTagMenu(TourStage& stage, const QString& tag, const QString& entry) {
  QTest::mouseClick(stage.find(QStringLiteral("tag-menu-") + tag), Qt::LeftButton);
  TourStage::settle();
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* menu = qobject_cast<NoteMenu*>(top); menu != nullptr && menu->isVisible()) menu->choose(entry);
}

// The toasts a rename and a deletion of a tag leave, with their Undo (also reached by Tab), and the list after it.
void tagUndo(TourStage& stage) {
  NotesSession& session = signedInVault(stage, QStringLiteral("tag-undo"));
  const bool en = english(stage);
  seedVault(session, stage.language());
  const QString work = en ? QStringLiteral("work") : QStringLiteral("работа");
  const QString plans =
      en ? QStringLiteral("plans for the spring launch 2027") : QStringLiteral("планы весеннего запуска 2027");
  const QList<NoteSummary> notes = session.notes({.all = true});
  for (qsizetype i = 0; i < notes.size(); ++i) {
    Note note = *session.note(notes[i].id);
    // Only the first note gets the long tag and the others share the work tag, so the rename and
    // the deletion act on separate notes.
    note.tags = {i == 0 ? plans : work};
    session.saveNote(note);
  }
  stage.setWidth(kDesktop);
  stage.mount(session);
  NotesNav::instance().openTag(work);
  TourStage::settle();
  QTest::mouseMove(&stage.window(), QPoint(10, 10)); // the pointer away from the toast, or it would hold it

  chooseFromTagMenu(stage, work, QStringLiteral("rename"));
  answerDialog(stage, QStringLiteral("name-dialog-ok"), en ? QStringLiteral("job") : QStringLiteral("дело"));
  TourStage::settle();
  stage.capture(QStringLiteral("vault-tag-renamed-toast"));
  // capture ends at the last of the run's widths, so the desktop width is restored before the
  // focus is moved.
  stage.setWidth(kDesktop);
  // A key click needs a receiver; with no focused widget the window itself takes the Tab.
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &stage.window(), Qt::Key_Tab);
  TourStage::settle();
  stage.captureAt(QStringLiteral("vault-tag-undo-focused"), kDesktop);
  // Undo brings the old tag name back before the deletion starts, so the second toast follows from
  // a list in its first state.
  QTest::mouseClick(stage.find(QStringLiteral("toast-action")), Qt::LeftButton);
  TourStage::settle();
  stage.captureAt(QStringLiteral("vault-tag-undone"), kDesktop);

  chooseFromTagMenu(stage, plans, QStringLiteral("delete"));
  answerDialog(stage, QStringLiteral("confirm-ok"));
  TourStage::settle();
  stage.capture(QStringLiteral("vault-tag-deleted-toast"));
  stage.dismissToasts();
}

// The same call to syncNow gives both pictures: once with the service running, once after it is
// stopped.
void syncStatuses(TourStage& stage) {
  NotesSession& session = signedInVault(stage, QStringLiteral("offline"));
  seedVault(session, stage.language());
  stage.mount(session);
  test::awaitTask(session.sync().syncNow());
  stage.captureAt(QStringLiteral("vault-synced"), kDesktop);
  stage.service().stop();
  // A failed run is recorded in the engine's lastError, which the footer shows.
  test::awaitTask(session.sync().syncNow());
  TourStage::settle();
  stage.captureAt(QStringLiteral("vault-offline"), kDesktop);
  // runTour shares one service among all scenes, so it has to be running again for the scenes that
  // follow.
  stage.service().start();
}

// Each entry runs on a stage and window of its own, so every scene makes its own user and vault
// and can be run alone.
const bool registered = addFeature(30, QStringLiteral("vault"),
                                   {{QStringLiteral("vault-empty"), emptyVault},
                                    {QStringLiteral("vault-folders"), nestedFolders},
                                    {QStringLiteral("vault-trash"), trashWithNotesAndTasks},
                                    {QStringLiteral("vault-tags"), tagsSection},
                                    {QStringLiteral("vault-tag-undo"), tagUndo},
                                    {QStringLiteral("vault-sync"), syncStatuses}});

} // namespace
} // namespace velmo::tour
