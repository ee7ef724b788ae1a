/*
 * Checks how NotesNav moves between places, a place being the section together with the folder,
 * note, query and tag. Each table case builds a NotesNav, brings it to a starting place, runs one
 * operation and compares all five values, along with the number of changed signals. The starting
 * place matters as much as the step, because most of the rules are about which of the old values
 * an operation keeps and which it drops. A separate test covers reset(), which returns to the
 * start without a signal.
 */
#include "core/state/notes_nav.h"

#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace velmo {
namespace {

// The whole place is compared, so an operation that leaves a stale value behind fails even if the
// value it was asked to set is right.
struct NavPlace {
  NotesSection section;
  std::optional<QString> folderId;
  std::optional<QString> noteId;
  QString query;
  // Last and with a default, so the cases that expect no tag can list four values.
  QString tag = {};
};

// The name becomes part of the test name, so it must be unique and hold no spaces or punctuation.
struct NavCase {
  const char* name;
  std::function<void(NotesNav&)> before; // sets up a previous place
  std::function<void(NotesNav&)> step;   // the operation under test
  NavPlace expected;
};

// For cases that start from a new NotesNav, which stands at section all with nothing open.
const auto kNoSetup = [](NotesNav&) {};
const QString kFolder = QStringLiteral("f-1");
const QString kNote = QStringLiteral("n-1");

class NotesNavTest : public ::testing::TestWithParam<NavCase> {};

TEST_P(NotesNavTest, OperationGivesPlaceAndNotifiesOnce) {
  const NavCase& c = GetParam();
  NotesNav nav;
  c.before(nav);
  // Attached after the setup, so the signals sent by the setup steps are not counted.
  QSignalSpy spy(&nav, &NotesNav::changed);
  c.step(nav);
  // One step gives one signal however many values it changes: openTag() may switch the section,
  // drop the folder and the query and set the tag, and listeners still hear of it once.
  EXPECT_EQ(spy.size(), 1);
  EXPECT_EQ(nav.section(), c.expected.section);
  EXPECT_EQ(nav.folderId(), c.expected.folderId);
  EXPECT_EQ(nav.noteId(), c.expected.noteId);
  EXPECT_EQ(nav.query(), c.expected.query);
  EXPECT_EQ(nav.tag(), c.expected.tag);
}

// The open note outlasts a change of section, tag or query; openNote(std::nullopt) is what closes
// it. Folder and tag exclude each other. A search keeps the folder but drops the tag, and whether
// the section becomes search depends on the text without its outer spaces: " plan " gives search,
// "   " gives all, and in both cases the query keeps the text as typed.
INSTANTIATE_TEST_SUITE_P(Operations, NotesNavTest,
                         ::testing::Values(NavCase{"OpenNoteKeepsSection",
                                                   [](NotesNav& n) { n.openSection(NotesSection::folder, kFolder); },
                                                   [](NotesNav& n) { n.openNote(kNote); },
                                                   {NotesSection::folder, kFolder, kNote, {}}},
                                           NavCase{"OpenNoneClosesNote",
                                                   [](NotesNav& n) { n.openNote(kNote); },
                                                   [](NotesNav& n) { n.openNote(std::nullopt); },
                                                   {NotesSection::all, {}, {}, {}}},
                                           NavCase{"SpacesOnlySearchStaysAllButKeepsText",
                                                   kNoSetup,
                                                   [](NotesNav& n) { n.search(QStringLiteral("   ")); },
                                                   {NotesSection::all, {}, {}, QStringLiteral("   ")}},
                                           NavCase{"SearchKeepsTextAsTypedAndFolderAndNote",
                                                   [](NotesNav& n) {
                                                     // The search that follows must change the section to
                                                     // search and still leave this folder id in place.
                                                     n.openSection(NotesSection::folder, kFolder);
                                                     n.openNote(kNote);
                                                   },
                                                   [](NotesNav& n) { n.search(QStringLiteral(" plan ")); },
                                                   {NotesSection::search, kFolder, kNote, QStringLiteral(" plan ")}},
                                           NavCase{"ClearingSearchReturnsToAll",
                                                   [](NotesNav& n) { n.search(QStringLiteral("plan")); },
                                                   [](NotesNav& n) { n.search(QString()); },
                                                   {NotesSection::all, {}, {}, {}}},
                                           NavCase{"FolderSectionClearsQueryKeepsNote",
                                                   [](NotesNav& n) {
                                                     // The note is opened before the search, and both are
                                                     // set when the folder section opens: the query must
                                                     // go and the note must stay.
                                                     n.openNote(kNote);
                                                     n.search(QStringLiteral("plan"));
                                                   },
                                                   [](NotesNav& n) { n.openSection(NotesSection::folder, kFolder); },
                                                   {NotesSection::folder, kFolder, kNote, {}}},
                                           NavCase{"SearchSectionKeepsQuery",
                                                   [](NotesNav& n) { n.search(QStringLiteral("plan")); },
                                                   [](NotesNav& n) { n.openSection(NotesSection::search); },
                                                   {NotesSection::search, {}, {}, QStringLiteral("plan")}},
                                           NavCase{"SectionWithoutFolderDropsFolder",
                                                   [](NotesNav& n) { n.openSection(NotesSection::folder, kFolder); },
                                                   [](NotesNav& n) { n.openSection(NotesSection::today); },
                                                   {NotesSection::today, {}, {}, {}}},
                                           NavCase{"TagDropsFolderAndQueryKeepsNote",
                                                   [](NotesNav& n) {
                                                     // The order fills every value a tag could disturb:
                                                     // the folder and the note survive the search, so
                                                     // openTag() meets a folder, a note and a query
                                                     // together.
                                                     n.openSection(NotesSection::folder, kFolder);
                                                     n.openNote(kNote);
                                                     n.search(QStringLiteral("plan"));
                                                   },
                                                   [](NotesNav& n) { n.openTag(QStringLiteral("work")); },
                                                   {NotesSection::tag, {}, kNote, {}, QStringLiteral("work")}},
                                           NavCase{"FolderDropsTag",
                                                   [](NotesNav& n) { n.openTag(QStringLiteral("work")); },
                                                   [](NotesNav& n) { n.openSection(NotesSection::folder, kFolder); },
                                                   {NotesSection::folder, kFolder, {}, {}}},
                                           NavCase{"SearchDropsTag",
                                                   [](NotesNav& n) { n.openTag(QStringLiteral("work")); },
                                                   [](NotesNav& n) { n.search(QStringLiteral("plan")); },
                                                   {NotesSection::search, {}, {}, QStringLiteral("plan")}}),
                         [](const ::testing::TestParamInfo<NavCase>& info) { return std::string(info.param.name); });

TEST(NotesNavReset, ReturnsToStartWithoutNotifying) {
  NotesNav nav;
  nav.openSection(NotesSection::folder, kFolder);
  nav.openNote(kNote);
  nav.search(QStringLiteral("plan"));
  // Opening the tag drops the folder and query set above, so reset() starts from the tag section
  // with a note open.
  nav.openTag(QStringLiteral("work"));
  QSignalSpy spy(&nav, &NotesNav::changed);
  nav.reset();
  // A caller of reset() gets no signal and has to refresh by itself whatever shows the place.
  EXPECT_EQ(spy.size(), 0);
  // These are the values of a new NotesNav, the same place the table cases without a setup start
  // from.
  EXPECT_EQ(nav.section(), NotesSection::all);
  EXPECT_EQ(nav.folderId(), std::nullopt);
  EXPECT_EQ(nav.noteId(), std::nullopt);
  EXPECT_TRUE(nav.query().isEmpty());
  EXPECT_TRUE(nav.tag().isEmpty());
}

} // namespace
} // namespace velmo
