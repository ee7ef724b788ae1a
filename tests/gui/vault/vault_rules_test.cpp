/*
 * Tests three pieces of display logic that need no sync service: flattening folders into tree
 * rows, choosing the text and dot colour of the sync status line, and shortening a line of text
 * that carries marks. The folder tests are plain tests that turn rows into strings and compare
 * whole lists. The other two suites run on the KitGuiTest fixture and walk tables of cases, where
 * a new rule is usually one more row.
 */
#include "core/settings/app_settings.h"
#include "core/theme/velmo_colors.h"
#include "features/vault/folder_tree.h"
#include "features/vault/marked_line.h"
#include "features/vault/sync_status_line.h"
#include "gui/ui/kit_gui_fixture.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <gtest/gtest.h>

namespace velmo::testing {
namespace {

// Without the last two arguments the folder sits at the top level with order 0, so such folders
// tie on order and their names decide.
Folder folder(const QString& id, const QString& name, std::optional<QString> parent = std::nullopt, qint64 order = 0) {
  return {id, name, std::move(parent), order};
}

// Turns each row into one string: two spaces per level of depth, the name, then " v" if its
// children are open, " >" if they are closed and nothing for a folder without children. A closed
// "plans" at depth 1 becomes "  plans >".
QStringList shown(const QList<FolderTreeRow>& rows) {
  QStringList out;
  for (const FolderTreeRow& row : rows)
    out << QStringLiteral("%1%2%3").arg(QString(row.depth * 2, QLatin1Char(' ')), row.folder.name,
                                        row.hasChildren ? (row.expanded ? QStringLiteral(" v") : QStringLiteral(" >"))
                                                        : QString());
  return out;
}

TEST(FolderTreeRows, SiblingsByOrderThenNameAndChildrenOnlyWhenExpanded) {
  const QList<Folder> folders = {
      folder("w", "work", std::nullopt, 1),
      folder("b", "Beta"),
      folder("a", "alpha"),
      folder("p", "plans", "w"),
      folder("q", "2026", "p"),
      folder("o", "orphan", "gone"),
  };
  // alpha, Beta and orphan tie on order 0 and sort by name regardless of case; by character code
  // Beta would come first. work has order 1 and goes last. orphan names a parent that is not in
  // the list and still gets a top-level row.
  EXPECT_EQ(shown(folderTreeRows(folders, {})), (QStringList{"alpha", "Beta", "orphan", "work >"}));
  EXPECT_EQ(shown(folderTreeRows(folders, {"w"})), (QStringList{"alpha", "Beta", "orphan", "work v", "  plans >"}));
  // An expanded folder under a collapsed parent stays hidden.
  EXPECT_EQ(shown(folderTreeRows(folders, {"p"})), (QStringList{"alpha", "Beta", "orphan", "work >"}));
  EXPECT_EQ(shown(folderTreeRows(folders, {"w", "p"})),
            (QStringList{"alpha", "Beta", "orphan", "work v", "  plans v", "    2026"}));
}

TEST(FolderTreeRows, ParentLinksInACycleDoNotLoopAndNothingIsLost) {
  // x and y are each other's parent and both are expanded below, so a walk that entered either one
  // would keep meeting the other.
  const QList<Folder> folders = {folder("x", "x", "y"), folder("y", "y", "x"), folder("t", "top")};
  const QList<FolderTreeRow> rows = folderTreeRows(folders, {"x", "y"});
  // The cycle has no way up to the top level; only the top-level folder is reachable.
  EXPECT_EQ(shown(rows), (QStringList{"top"}));
}

class SyncStatusLineTest : public KitGuiTest {
protected:
  // The expected texts below are English, so the locale is fixed before each test.
  void SetUp() override { AppSettings::instance().setLocale(QStringLiteral("en")); }
};

TEST_F(SyncStatusLineTest, FirstRuleThatAppliesGivesTextAndDot) {
  const QDateTime at(QDate(2026, 3, 4), QTime(9, 5));
  const ApiException network(QStringLiteral("NETWORK"), QStringLiteral("down"), 0);
  const ApiException server(QStringLiteral("SERVER"), QStringLiteral("boom"), 500);
  struct Case {
    bool syncing;
    std::optional<ApiException> error;
    std::optional<QDateTime> lastSyncAt;
    QString text;
    QRgb dot;
    int mergedNotes = 0;
  };
  // Order matters: a running sync decides the text even when an error is set, but the error still
  // colours the dot. Among errors only the code NETWORK reads as offline. A merge count of 0 adds
  // nothing, and 1 takes the singular.
  const Case cases[] = {
      {true, std::nullopt, at, "Syncing…", colors::kTextMuted},
      {true, server, at, "Syncing…", colors::kDanger},
      {false, network, at, "Offline · working locally", colors::kDanger},
      {false, server, at, "Sync error", colors::kDanger},
      {false, std::nullopt, std::nullopt, "Waiting to sync", colors::kTextMuted},
      {false, std::nullopt, at, "Synced · 09:05", colors::kSuccess},
      {false, std::nullopt, at, "Synced · 09:05 · edits merged into 1 note", colors::kSuccess, 1},
      {false, std::nullopt, at, "Synced · 09:05 · edits merged into 3 notes", colors::kSuccess, 3},
  };
  for (const Case& c : cases) {
    const SyncStatusLine line = SyncStatusLine::of(c.syncing, c.error, c.lastSyncAt, c.mergedNotes);
    EXPECT_EQ(line.text, c.text);
    EXPECT_EQ(line.dot, colors::argb(c.dot)) << c.text.toStdString();
  }
}

class MarkedLineTest : public KitGuiTest {};

struct MarkedLineCase {
  const char* name;
  QString text;
  QList<TextMark> marks;
  int widthInChars; // of "x"
  QString startsWith;
  QStringList marked; // the marked runs as shown
  QString cutWord;    // when set: the one run is a shortened start of this word
};

TEST_F(MarkedLineTest, TheFirstMarkStaysInSightAndMarksFollowTheShownText) {
  // The filler is 27 characters repeated 6 times, so the first mark starts at 162 and "хлеб" at
  // 162 + 9 = 171, far beyond a width of 40 characters.
  const QString filler = QStringLiteral("lorem ipsum dolor sit amet ").repeated(6);
  const QString longText = filler + QStringLiteral("молоко и хлеб");
  const qsizetype milk = longText.indexOf(QStringLiteral("молоко"));
  const MarkedLineCase cases[] = {
      {"fits as it is", QStringLiteral("buy milk"), {{4, 4}}, 60, QStringLiteral("buy milk"), {"milk"}, {}},
      {"late mark: starts at a word before it",
       longText,
       {{milk, 6}, {milk + 9, 4}},
       40,
       QStringLiteral("…"),
       {"молоко", "хлеб"},
       {}},
      {"mark cut by the ellipsis is shortened",
       QStringLiteral("ab walrusdancing"),
       {{3, 13}},
       10,
       QStringLiteral("ab"),
       {},
       QStringLiteral("walrusdancing")},
      {"no marks: plain elision", filler, {}, 20, QStringLiteral("lorem"), {}, {}},
  };
  const QFontMetrics metrics(QGuiApplication::font());
  for (const MarkedLineCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The width is measured in the font in use, so the table needs no pixel sizes.
    const MarkedLine line(c.text, c.marks, metrics, metrics.horizontalAdvance(QString(c.widthInChars, u'x')));
    EXPECT_TRUE(line.text().startsWith(c.startsWith)) << line.text().toStdString();
    QStringList runs;
    for (const TextMark& mark : line.marks()) {
      // mid() quietly clips a range that runs past the end, so a mark reaching too far has to be
      // caught here.
      ASSERT_LE(mark.start + mark.length, line.text().size());
      runs << line.text().mid(mark.start, mark.length);
    }
    if (c.cutWord.isEmpty()) {
      EXPECT_EQ(runs, c.marked);
    } else {
      ASSERT_EQ(runs.size(), 1);
      // The run must be a strict prefix of the word; a mark that also covered the ellipsis would
      // not be one.
      EXPECT_TRUE(c.cutWord.startsWith(runs[0]) && runs[0].size() < c.cutWord.size()) << runs[0].toStdString();
    }
  }
}

} // namespace
} // namespace velmo::testing
