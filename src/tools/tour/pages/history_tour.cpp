// A note's history: the panel beside the versions over the editor (desktop and tablet) and as a page (phone), with
// versions of three days from two devices and the chosen one's changes against the current text marked.

#include "core/state/note_history.h"
#include "core/state/notes_nav.h"
#include "core/state/notes_session.h"
#include "core/store/local_store.h"
#include "core/ui/obsidian_background.h"
#include "features/editor/screen/note_editor.h"
#include "features/history/history_panel.h"
#include "features/history/note_history_action.h"
#include "features/history/version_list.h"
#include "integration/session/session_fixture.h"
#include "support/await_task.h"
#include "tour/tour_registry.h"
#include "tour/tour_seed.h"
#include "tour/tour_stage.h"

#include <QPointer>

namespace velmo::tour {
namespace {

// Returns a whole block, type included, ready to go into page. The helpers below do the same for
// their types.
Json paragraph(const QString& text) {
  return Json{{"type", "paragraph"}, {"data", Json{{"delta", Json::array({Json{{"insert", text.toStdString()}}})}}}};
}

Json heading(const QString& text) {
  return Json{{"type", "heading"},
              {"data", Json{{"level", 2}, {"delta", Json::array({Json{{"insert", text.toStdString()}}})}}}};
}

Json todo(const QString& text, bool checked) {
  return Json{{"type", "todo_list"},
              {"data", Json{{"checked", checked}, {"delta", Json::array({Json{{"insert", text.toStdString()}}})}}}};
}

// Expects an array of blocks and wraps it as a complete note document.
Json page(Json children) {
  return Json{{"document", Json{{"type", "page"}, {"children", std::move(children)}}}};
}

// intro and hotel are earlier wordings, and introNow and hotelNow replace them in the current
// note. textsFor fills the fields by position, so their order here must match both of its lists.
struct Texts {
  QString title, heading, intro, introNow, packing, tickets, hotel, hotelNow, museum;
};

Texts textsFor(bool en) {
  if (en)
    return {"Trip to Porto",
            "Plan",
            "Three days in Porto in May, the old town first.",
            "Four days in Porto in May, the old town and the coast.",
            "Pack light: one bag each",
            "Buy the train tickets",
            "Hotel near the station",
            "Hotel by the river",
            "Serralves museum on Sunday"};
  return {"Поездка в Порту",
          "План",
          "Три дня в Порту в мае, сначала старый город.",
          "Четыре дня в Порту в мае, старый город и побережье.",
          "Собираться налегке: по сумке на каждого",
          "Купить билеты на поезд",
          "Отель у вокзала",
          "Отель у реки",
          "Музей Серралвеш в воскресенье"};
}

// Writes the versions straight into the store with chosen times and devices, since saving the note
// now could not give it a past.
void seedHistory(NotesSession& session, const Note& note, const Texts& t) {
  VersionStore& versions = session.store().versions();
  const Timestamp today = Timestamp::fromLocal(QDate::currentDate(), QTime(9, 5));
  // Oldest first, counted in seconds before 9:05 today. 3 * 86400 - 3600 is 71 hours, which gives
  // 10:05 three days ago; 86400 - 9 * 3600 is 15 hours, 18:05 yesterday; the negative last entry
  // lies after the base, at 11:40 today.
  const struct {
    qint64 secsBefore;
    const char* device;
    Json doc;
  } seeds[] = {
      {3 * 86400 - 3600, "Laptop", page(Json::array({heading(t.heading), paragraph(t.intro)}))},
      {86400 - 9 * 3600, "Laptop", page(Json::array({heading(t.heading), paragraph(t.intro), todo(t.tickets, false)}))},
      {86400 - 11 * 3600, "Desk",
       page(Json::array({heading(t.heading), paragraph(t.intro), todo(t.tickets, false), todo(t.hotel, false)}))},
      {0, "Desk",
       page(Json::array({heading(t.heading), paragraph(t.intro), todo(t.packing, false), todo(t.tickets, true),
                         todo(t.hotel, false)}))},
      {-2 * 3600 - 35 * 60, "Laptop",
       page(Json::array({heading(t.heading), paragraph(t.introNow), todo(t.packing, false), todo(t.tickets, true),
                         todo(t.hotel, false), paragraph(t.museum)}))},
  };
  for (const auto& seed : seeds) {
    versions.addLocal(NoteVersion{.id = newId(),
                                  .noteId = note.id,
                                  .title = t.title,
                                  .doc = seed.doc,
                                  .takenAt = today.addSecs(-seed.secsBefore),
                                  .device = QString::fromLatin1(seed.device)});
  }
}

// Needs a note open in the shell. The action is awaited and the stage settled before the panel is
// looked up by name.
HistoryPanel& openHistory(TourStage& stage) {
  auto* editor = stage.find<NoteEditor>(QStringLiteral("note-editor"));
  test::awaitTask(editor->runMenuAction(NoteAction::history));
  TourStage::settle();
  return *stage.find<HistoryPanel>(QStringLiteral("history-panel"));
}

// The second-newest version: the newest differs from the current text only a little.
void chooseOlder(HistoryPanel& panel) {
  const QList<VersionEntry>& listed = panel.list()->versions().versions();
  // The size check covers the index: with fewer than three entries the panel keeps the choice it
  // has.
  if (listed.size() > 2) panel.list()->choose(listed[2].id);
  TourStage::settle();
}

void historyScenes(TourStage& stage) {
  const bool en = stage.language() == QLatin1String("en");
  const Texts t = textsFor(en);
  test::SessionDevice& device = stage.device(stage.freshUser(QStringLiteral("history")));
  device.signIn();
  test::awaitTask(device->createVault(kPassword));
  NotesSession& session = device.session();
  seedVault(session, stage.language());
  Note note = session.createNote(std::nullopt);
  note.title = t.title;
  // Differs from the newest seeded version in two lines: the packing item is ticked, and the hotel
  // is now by the river.
  note.doc = page(Json::array({heading(t.heading), paragraph(t.introNow), todo(t.packing, true), todo(t.tickets, true),
                               todo(t.hotelNow, false), paragraph(t.museum)}));
  session.saveNote(note);
  // The versions carry the note's id, so the note is created and saved first.
  seedHistory(session, note, t);
  stage.mount(session);
  NotesNav::instance().openNote(note.id);

  stage.setWidth(kDesktop);
  HistoryPanel& desktop = openHistory(stage);
  chooseOlder(desktop);
  stage.captureAt(QStringLiteral("history-panel"), kDesktop);
  stage.captureAt(QStringLiteral("history-panel"), kTablet);
  // Closes the panel through its own signal. It must be gone before the phone part, which looks up
  // a panel by the same name.
  emit desktop.closeRequested();
  TourStage::settle();

  stage.setWidth(kPhone);
  // The phone page is built by hand over the shell, as its own editor needs its own history
  // connection.
  auto* editor = new NoteEditor(note.id, session, NotesNav::instance());
  // QPointer turns null if the widget is destroyed elsewhere, which makes the deletes at the end
  // harmless in that case.
  QPointer<QWidget> notePage = new ObsidianBackground(editor, &stage.window());
  QList<QPointer<QWidget>> pages;
  // The history arrives here as a page to push: it is laid over the whole window, above the note
  // page, and remembered for removal. The lambda refers to stage and pages, which both outlive the
  // editor.
  connectNoteHistory(*editor, session, [&stage, &pages](QWidget* pushed) {
    pushed->setParent(&stage.window());
    pushed->setGeometry(stage.window().rect());
    pushed->show();
    pushed->raise();
    pages.append(pushed);
  });
  notePage->setGeometry(stage.window().rect());
  notePage->show();
  notePage->raise();
  TourStage::settle();
  test::awaitTask(editor->runMenuAction(NoteAction::history));
  TourStage::settle();
  chooseOlder(*stage.find<HistoryPanel>(QStringLiteral("history-panel")));
  stage.captureAt(QStringLiteral("history-panel"), kPhone);
  // The pushed pages go first, then the note page whose editor opened them.
  for (const QPointer<QWidget>& pushed : pages)
    delete pushed.data();
  delete notePage.data();
  TourStage::settle();
}

const bool registered = addFeature(45, QStringLiteral("history"), {{QStringLiteral("history"), historyScenes}});

} // namespace
} // namespace velmo::tour
