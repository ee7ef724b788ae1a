/*
 * Checks when the history keeps an earlier text of a note: on a save after a quiet stretch, on
 * closing or trashing the note, and before a restored version or a change from another device
 * replaces it. Most tests share one offline session whose history clock follows `minutes`; `save`
 * moves that clock and then writes, and `versionTexts` reads the outcome back. The closing test
 * puts two signed-in devices against the service and follows a single version from the laptop to
 * the desk.
 */
#include "core/state/note_history.h"
#include "core/sync/sync_engine.h"
#include "integration/session/session_fixture.h"

#include <QTimer>

namespace velmo::test {
namespace {

const QUrl kNowhere(QStringLiteral("http://127.0.0.1:1"));
constexpr qint64 kMinute = 60;

Json textDoc(const std::string& text) {
  Json doc = Note::emptyDoc();
  // Relies on the empty document having a first child; its delta becomes a single insert, which is
  // the shape textOf reads back.
  doc["document"]["children"][0]["data"]["delta"] = Json::array({Json{{"insert", text}}});
  return doc;
}

std::string textOf(const Json& doc) {
  return doc["document"]["children"][0]["data"]["delta"][0]["insert"].get<std::string>();
}

// A session on its own with a clock the test moves; nothing answers on the network.
class HistoryTest : public testing::Test {
protected:
  static void SetUpTestSuite() { ensureQtApp(); }

  void SetUp() override {
    device = std::make_unique<SessionDevice>(kNowhere, QStringLiteral("history"));
    device->init();
    start = Timestamp::now();
    // The lambda reads `minutes` at the time of the call, so a test moves the clock by assigning
    // it. It goes in before the note is made, so the note starts at minute 0.
    history().setClock([this] { return start.addSecs(minutes * kMinute); });
    note = session().createNote();
  }

  NotesSession& session() { return device->session(); }
  NoteHistory& history() { return session().history(); }

  void save(const std::string& text, qint64 atMinute) {
    minutes = atMinute;
    // The note is read again by id, since the member `note` keeps the state it had at creation;
    // the tests do the same before trashing.
    Note current = *session().note(note.id);
    current.doc = textDoc(text);
    session().saveNote(current);
  }

  // The texts of the note's versions, newest first.
  std::vector<std::string> versionTexts() {
    std::vector<std::string> texts;
    for (const VersionEntry& entry : history().versions(note.id))
      texts.push_back(textOf(history().version(entry.id)->doc));
    return texts;
  }

  std::unique_ptr<SessionDevice> device;
  Timestamp start;
  qint64 minutes = 0;
  Note note;
};

TEST_F(HistoryTest, TheFirstSaveAfterTenQuietMinutesKeepsWhatTheNoteSaidBefore) {
  save("a", 1);
  EXPECT_TRUE(versionTexts().empty()) << "a note made a minute ago has no stretch behind it";
  // "b" comes ten minutes after "a", so "a" is kept; "c" follows a minute later and "b" is
  // overwritten without becoming a version.
  save("b", 11);
  save("c", 12);
  EXPECT_EQ(versionTexts(), (std::vector<std::string>{"a"}));
  save("d", 22);
  EXPECT_EQ(versionTexts(), (std::vector<std::string>{"c", "a"}));
  save("d", 33); // keeps "d"
  save("d", 44); // "d" again: not kept twice
  save("e", 45); // the attempt at 44 restarted the stretch
  EXPECT_EQ(versionTexts(), (std::vector<std::string>{"d", "c", "a"}));
}

TEST_F(HistoryTest, ClosingANoteKeepsItsTextOnlyWhenItWasSavedWhileOpen) {
  history().noteOpened(note.id);
  history().noteClosed(note.id);
  EXPECT_TRUE(versionTexts().empty());
  history().noteOpened(note.id);
  history().noteOpened(note.id); // a second screen of the same note
  // Minute 2 is too early for the quiet-stretch rule, so the version that appears below comes from
  // the closing.
  save("written", 2);
  history().noteClosed(note.id);
  EXPECT_TRUE(versionTexts().empty()) << "still open on the other screen";
  history().noteClosed(note.id);
  EXPECT_EQ(versionTexts(), (std::vector<std::string>{"written"}));
}

TEST_F(HistoryTest, MovingToTheTrashKeepsTheTextAndDeletingForGoodTakesTheVersions) {
  save("before the trash", 1);
  session().trashNote(*session().note(note.id));
  EXPECT_EQ(versionTexts(), (std::vector<std::string>{"before the trash"}));
  session().deleteNoteForever(*session().note(note.id));
  EXPECT_TRUE(history().versions(note.id).isEmpty());
}

TEST_F(HistoryTest, ARestoreIsANewEditWithTheTextBeforeItKeptAsAVersion) {
  save("first", 1);
  session().trashNote(*session().note(note.id)); // a version of "first"
  session().restoreNote(*session().note(note.id));
  save("second", 2);
  const QString first = history().versions(note.id).front().id;
  const qint64 changes = session().changeCount();
  // One minute after "second" was saved, so its version must come from the restore and not from
  // elapsed time.
  minutes = 3;
  session().restoreNoteVersion(first);
  EXPECT_EQ(textOf(session().note(note.id)->doc), "first");
  EXPECT_GT(session().changeCount(), changes) << "the restore is an edit like any";
  EXPECT_TRUE(session().store().local(note.id)->dirty);
  EXPECT_EQ(versionTexts(), (std::vector<std::string>{"second", "first"}));
  // And that restore can itself be undone.
  session().restoreNoteVersion(history().versions(note.id).front().id);
  // The first restore put "second" at the front of the list, so restoring the front entry brings
  // it back.
  EXPECT_EQ(textOf(session().note(note.id)->doc), "second");
}

// Two devices of one account against the service.
class HistorySyncTest : public SessionTest {};

TEST_F(HistorySyncTest, AChangeFromAnotherDeviceKeepsTheOpenNotesTextFirstAndBothDevicesListIt) {
  const QString user = freshUser();
  SessionDevice desk(serviceUrl(), user);
  desk.signIn();
  awaitTask(desk->createVault(QStringLiteral("Wine cellar road 42")));
  desk->history().setDeviceName(QStringLiteral("Desk"));
  SessionDevice laptop(serviceUrl(), user);
  laptop.signIn();
  awaitTask(laptop->unlockWithPassword(QStringLiteral("Wine cellar road 42")));
  laptop->history().setDeviceName(QStringLiteral("Laptop"));

  Note note = desk->createNote();
  note.doc = textDoc("written on the desk");
  desk->saveNote(note);
  // The desk sends before the laptop fetches; the other way round the laptop would have no note to
  // open.
  awaitTask(desk->sync().syncNow());
  awaitTask(laptop->sync().syncNow());
  laptop->history().noteOpened(note.id);

  Note edited = *desk->note(note.id);
  edited.doc = textDoc("changed on the desk");
  desk->saveNote(edited);
  awaitTask(desk->sync().syncNow());
  awaitTask(laptop->sync().syncNow());
  EXPECT_EQ(textOf(laptop->note(note.id)->doc), "changed on the desk");
  const QList<VersionEntry> onLaptop = laptop->history().versions(note.id);
  ASSERT_EQ(onLaptop.size(), 1);
  // Names the device that kept the version, not the one where its text was written.
  EXPECT_EQ(onLaptop[0].device, QStringLiteral("Laptop"));
  EXPECT_EQ(textOf(laptop->history().version(onLaptop[0].id)->doc), "written on the desk");

  // The version went out in the same run and reaches the desk.
  awaitTask(desk->sync().syncNow());
  const QList<VersionEntry> onDesk = desk->history().versions(note.id);
  ASSERT_EQ(onDesk.size(), 1);
  // The same id shows the laptop's version arriving, not a second one made on the desk.
  EXPECT_EQ(onDesk[0].id, onLaptop[0].id);
  laptop->history().noteClosed(note.id);
}

} // namespace
} // namespace velmo::test
