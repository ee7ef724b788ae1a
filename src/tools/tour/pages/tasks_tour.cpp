// The Today and Tasks sections with every group, their empty states, the task card as a dialog and as a sheet, the
// date, time and note pickers, and the add field with the chips of what it read.

#include "core/state/notes_nav.h"
#include "core/state/notes_session.h"
#include "core/ui/v_dialog.h"
#include "features/tasks/note_picker.h"
#include "features/tasks/task_add_field.h"
#include "features/tasks/tasks_view.h"
#include "integration/session/session_fixture.h"
#include "support/await_task.h"
#include "tour/tour_registry.h"
#include "tour/tour_seed.h"
#include "tour/tour_stage.h"

#include <QLineEdit>
#include <QListView>
#include <QTest>

namespace velmo::tour {
namespace {

// One row of kExtra. Due dates are offsets from the current day, so a row stays overdue, due today
// or upcoming whenever the tour runs.
struct ExtraTask {
  const char* ru;
  const char* en;
  int dueInDays; // 999: none
  // Null when the task has a date but no time of day.
  const char* time;
  bool high;
  bool done;
  bool linked;
};

// Beside the shared seed: one or more tasks in every group, with times, priorities and a linked note.
const ExtraTask kExtra[] = {
    {"Оплатить интернет", "Pay the internet bill", -2, "10:00", true, false, false},
    {"Подготовить презентацию для встречи с партнёрами в четверг, с цифрами за квартал",
     "Prepare the slides for Thursday's partner meeting, with the quarter's figures", 0, "18:30", false, false, true},
    {"Купить подарок маме", "Buy a present for mum", 1, nullptr, false, false, false},
    {"Записаться к стоматологу", "Book the dentist", 12, "09:15", false, false, false},
    {"Разобрать почту", "Clear the inbox", 0, nullptr, false, true, false},
    {"Вернуть книгу в библиотеку", "Return the library book", -20, nullptr, false, true, false},
};

// Adds the kExtra rows to the session. The noteId is given to the rows marked linked, which is
// just the presentation task, so cardScenes can find a task with a note.
void seedTasks(NotesSession& session, const QString& language, const QString& noteId) {
  // Any language other than "en" gets the Russian titles.
  const bool en = language == QLatin1String("en");
  for (const ExtraTask& extra : kExtra) {
    // createTask takes the title and the date; the rest is set on this local copy and reaches the
    // session with saveTask. A dueInDays of -2 gives the day before yesterday, 12 a day twelve
    // days ahead.
    Task task = session.createTask(
        QString::fromUtf8(en ? extra.en : extra.ru),
        extra.dueInDays == 999 ? std::nullopt : std::optional<QDate>(QDate::currentDate().addDays(extra.dueInDays)));
    if (extra.time != nullptr) task.dueTime = QString::fromLatin1(extra.time);
    if (extra.high) task.priority = TaskPriority::high;
    if (extra.linked) task.noteId = noteId;
    session.saveTask(task);
    // Toggled after the save, so the other fields are stored before the task changes state. The
    // inbox and library book rows come through here.
    if (extra.done) session.toggleTask(task);
  }
}

// Gives a signed-in device with a new, unseeded vault. The hint only makes the user name readable:
// freshUser adds the language and a counter. The stage owns the device, so the reference holds
// until the stage is cleared.
test::SessionDevice& readyDevice(TourStage& stage, const char* hint) {
  test::SessionDevice& device = stage.device(stage.freshUser(QString::fromLatin1(hint)));
  device.signIn();
  test::awaitTask(device->createVault(kPassword));
  return device;
}

// Looks the view up by the object name of its section. The reference goes stale once a width
// change replaces the view, so callers ask again after each setWidth.
TasksView& tasksView(TourStage& stage, bool today) {
  const QString name = today ? QStringLiteral("tasks-today") : QStringLiteral("tasks");
  TourStage::waitFor([&] { return stage.find<TasksView>(name) != nullptr; }, "the tasks view");
  return *stage.find<TasksView>(name);
}

void sectionScenes(TourStage& stage) {
  test::SessionDevice& device = readyDevice(stage, "tasks");
  const SeededVault seeded = seedVault(device.session(), stage.language());
  seedTasks(device.session(), stage.language(), seeded.openNote);
  stage.mount(device.session());
  NotesNav::instance().openSection(NotesSection::tasks);
  // Called only to check that the section is on screen; the reference is dropped because capture
  // resizes the window.
  tasksView(stage, false);
  stage.capture(QStringLiteral("tasks"));
  // Each width change builds a new view, so the completed group is opened at each width.
  for (const int width : {kDesktop, kTablet, kPhone}) {
    // The width comes first, as the view found next must be the one built for it. captureAt later
    // resizes to the same width, which changes nothing, so the opened group and the scroll
    // position are still there in the picture.
    stage.setWidth(width);
    TasksView& view = tasksView(stage, false);
    view.setShowCompleted(true);
    view.list()->scrollToBottom();
    TourStage::settle();
    stage.captureAt(QStringLiteral("tasks-completed"), width);
  }
  // The add field reading a date, a time and a priority, shown as chips before Enter.
  for (const int width : {kDesktop, kTablet, kPhone}) {
    stage.setWidth(width);
    TasksView& view = tasksView(stage, false);
    view.addField()->setFocus();
    // The text is set in one go and Enter is never sent, so no task is created and the seeded list
    // stays the same for the later pictures.
    view.addField()->setText(stage.language() == QLatin1String("en")
                                 ? QStringLiteral("Call mum tomorrow 10:00 !high")
                                 : QStringLiteral("Позвонить маме завтра в 10 !важно"));
    TourStage::settle();
    stage.captureAt(QStringLiteral("tasks-quick-add"), width);
    view.addField()->clear();
  }
  stage.setWidth(kDesktop);
  NotesNav::instance().openSection(NotesSection::today);
  tasksView(stage, true);
  stage.capture(QStringLiteral("tasks-today"));
}

// Nothing is seeded here, so both sections are captured empty first. The order matters: the single
// task for the last picture is created only after that.
void emptyScenes(TourStage& stage) {
  test::SessionDevice& device = readyDevice(stage, "tasks-empty");
  stage.mount(device.session());
  NotesNav::instance().openSection(NotesSection::tasks);
  tasksView(stage, false);
  stage.capture(QStringLiteral("tasks-empty"));
  NotesNav::instance().openSection(NotesSection::today);
  tasksView(stage, true);
  stage.capture(QStringLiteral("tasks-today-empty"));
  // Everything done: only the collapsed completed group, and nothing open.
  Task done = device->createTask(stage.language() == QLatin1String("en") ? QStringLiteral("Water the plants")
                                                                         : QStringLiteral("Полить цветы"),
                                 QDate::currentDate());
  // No call refreshes the screen; the change has to reach the Today view while capture runs the
  // event loop for 350 ms at each width.
  device->toggleTask(done);
  stage.capture(QStringLiteral("tasks-today-all-done"));
}

// Searches from the back, because later children of the window come last in the list. An overlay
// that was dismissed stays a child until it is deleted, so closing ones are skipped. Returns null
// when none is open.
VDialogOverlay* topOverlay(TourStage& stage) {
  const QList<VDialogOverlay*> overlays = stage.window().findChildren<VDialogOverlay*>();
  for (auto it = overlays.rbegin(); it != overlays.rend(); ++it) {
    if (!(*it)->isClosing()) return *it;
  }
  return nullptr;
}

// Dismisses from the top down, for example a picker before the card under it. The loop ends only
// because a dismissed overlay reports isClosing() or is gone; otherwise topOverlay would return it
// again.
void closeOverlays(TourStage& stage) {
  while (VDialogOverlay* overlay = topOverlay(stage)) {
    overlay->dismiss();
    TourStage::settle();
  }
  // The loop stops when no overlay is open; this also waits for the closing ones to be deleted, so
  // the next card starts on a window without overlays.
  TourStage::waitFor([&] { return stage.window().findChildren<VDialogOverlay*>().isEmpty(); }, "dialogs closed");
}

void click(TourStage& stage, const QString& name) {
  TourStage::waitFor([&] { return stage.find(name) != nullptr; }, "a button of the card");
  QTest::mouseClick(stage.find(name), Qt::LeftButton);
  TourStage::settle();
}

void cardScenes(TourStage& stage) {
  test::SessionDevice& device = readyDevice(stage, "task-card");
  const SeededVault seeded = seedVault(device.session(), stage.language());
  seedTasks(device.session(), stage.language(), seeded.openNote);
  stage.mount(device.session());
  NotesNav::instance().openSection(NotesSection::tasks);
  QString linked;
  // The last task with a note wins. Its id is kept rather than the task, as openCard takes the id.
  for (const Task& task : device->tasks()) {
    if (task.noteId) linked = task.id;
  }
  // The same call opens the card in both passes; the window width decides whether it appears as a
  // dialog or a sheet.
  for (const auto& [width, name] : {std::pair{kDesktop, "task-card-dialog"}, std::pair{kPhone, "task-card-sheet"}}) {
    stage.setWidth(width);
    tasksView(stage, false).openCard(linked);
    TourStage::settle(std::chrono::milliseconds(500));
    stage.captureAt(QString::fromLatin1(name), width);
    closeOverlays(stage);
  }

  stage.setWidth(kDesktop);
  tasksView(stage, false).openCard(linked);
  TourStage::settle();
  // One card stays open under all three pickers. The date and time pickers are cancelled before
  // the next click, so that the card's own buttons can be reached again.
  click(stage, QStringLiteral("task-date"));
  stage.captureAt(QStringLiteral("task-date-picker"), kDesktop);
  click(stage, QStringLiteral("picker-cancel"));
  click(stage, QStringLiteral("task-time"));
  stage.captureAt(QStringLiteral("task-time-picker"), kDesktop);
  click(stage, QStringLiteral("picker-cancel"));
  click(stage, QStringLiteral("task-note"));
  stage.captureAt(QStringLiteral("task-note-picker"), kDesktop);
  auto* search = stage.find<QLineEdit>(QStringLiteral("note-picker-search"));
  // Plain Latin letters can be sent as key clicks in both languages, and they are meant to match
  // no seeded note.
  QTest::keyClicks(search, QStringLiteral("zzz"));
  auto* picker = stage.find<NotePicker>(QStringLiteral("note-picker"));
  // Typing returns before the search is over, so the picture waits for it. If it does not end in
  // time, waitFor throws and the scene fails.
  TourStage::waitFor([picker] { return !picker->searching(); }, "the picker's search");
  TourStage::settle();
  stage.captureAt(QStringLiteral("task-note-picker-empty"), kDesktop);
  closeOverlays(stage);
}

// The names are what --only is matched against: "tasks" selects the first two scenes, "task" all
// three.
const bool registered = addFeature(50, QStringLiteral("tasks"),
                                   {{QStringLiteral("tasks"), sectionScenes},
                                    {QStringLiteral("tasks-empty"), emptyScenes},
                                    {QStringLiteral("task-card"), cardScenes}});

} // namespace
} // namespace velmo::tour
