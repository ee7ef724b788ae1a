/*
 * Drives a note's version history panel through a real editor: the fixture stores a note and three
 * versions, opens the panel from the editor's menu, and the tests work it with keys or direct
 * calls. Setup order matters, because the versions are stored before the note is opened, and the
 * menu action runs after connectNoteHistory() has hooked up the editor. Results are read back from
 * the preview, the stored note, the session's history and the clipboard, with waits wherever a
 * restore or a dialog takes effect later.
 */
#include "core/state/note_history.h"
#include "core/ui/v_dialog.h"
#include "features/editor/body/block_editor.h"
#include "features/history/history_panel.h"
#include "features/history/note_history_action.h"
#include "features/history/version_list.h"
#include "features/history/version_preview.h"
#include "gui/editor/note_editor_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

namespace velmo::testing {
namespace {

// Puts the text into the JSON unescaped, so it must not contain quotes or backslashes. Tests
// compare the result with dump(), which makes the key order and the absence of spaces matter.
std::string page(const std::string& text) {
  return R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":")" + text +
         R"("}]}}]}})";
}

class HistoryPanelTest : public NoteEditorTest {
protected:
  // A note reading "now" with versions "oldest", "older" and "newer", newest last.
  void SetUp() override {
    NoteEditorTest::SetUp();
    note = seedNote(QStringLiteral("Plans"), page("now"));
    qint64 minutesAgo = 90;
    for (const char* text : {"oldest", "older", "newer"}) {
      session->store().versions().addLocal(NoteVersion{.id = newId(),
                                                       .noteId = note.id,
                                                       .title = QStringLiteral("Plans"),
                                                       .doc = Json::parse(page(text)),
                                                       .takenAt = Timestamp::now().addSecs(-60 * minutesAgo),
                                                       .device = QStringLiteral("Desk")});
      // Steps through 90, 60 and 30, so "newer" is stamped 1800 seconds ago and the three versions
      // lie half an hour apart.
      minutesAgo -= 30;
    }
    open(note.id);
    connectNoteHistory(*editor, *session);
    editor->runMenuAction(QStringLiteral("history"));
    panel = editor->findChild<HistoryPanel*>();
  }

  QString previewText() const { return panel->preview()->body()->toPlainText(); }

  void press(Qt::Key key) {
    QTest::keyClick(panel->list(), key);
    QCoreApplication::processEvents();
  }

  void answer(bool confirm) {
    QWidget* button = nullptr;
    // A failed ASSERT leaves this helper before the click, so mouseClick() is not handed a null
    // button.
    ASSERT_TRUE(waitUntil([&] {
      button = editor->findChild<QWidget*>(confirm ? QStringLiteral("confirm-ok") : QStringLiteral("confirm-cancel"));
      return button != nullptr && button->isVisible();
    }));
    QTest::mouseClick(button, Qt::LeftButton);
  }

  Note note;
  HistoryPanel* panel = nullptr;
};

TEST_F(HistoryPanelTest, ArrowsMoveThroughTheVersionsAndThePreviewMarksWhatDiffersFromTheCurrentText) {
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->list()->versions().versions().size(), 3);
  EXPECT_TRUE(previewText().contains(QStringLiteral("newer")));
  press(Qt::Key_Down);
  EXPECT_TRUE(previewText().contains(QStringLiteral("older")));
  ASSERT_TRUE(panel->preview()->diff());
  EXPECT_EQ(panel->preview()->diff()->blocksAdded, 1) << "\"older\" is only in the version";
  EXPECT_EQ(panel->preview()->diff()->blocksRemoved, 1) << "\"now\" is only in the current text";
  EXPECT_TRUE(previewText().contains(QStringLiteral("now"))) << "shown, struck through";
  press(Qt::Key_Down);
  press(Qt::Key_Down); // past the end: stays on the oldest
  EXPECT_TRUE(previewText().contains(QStringLiteral("oldest")));
  // A single Up gets back to "older", so the extra Down past the end was not counted.
  press(Qt::Key_Up);
  EXPECT_TRUE(previewText().contains(QStringLiteral("older")));
}

TEST_F(HistoryPanelTest, EnterRestoresTheChosenVersionOnlyAfterAConfirmation) {
  ASSERT_NE(panel, nullptr);
  press(Qt::Key_Down);
  press(Qt::Key_Return);
  answer(false);
  // answer() finds its button by name, so the cancelled dialog has to be gone before the next one
  // opens.
  ASSERT_TRUE(waitUntil([&] { return editor->findChild<VDialogOverlay*>() == nullptr; }));
  EXPECT_EQ(stored(note.id).doc.dump(), page("now"));
  press(Qt::Key_Return);
  answer(true);
  ASSERT_TRUE(waitUntil([&] { return stored(note.id).doc.dump() == page("older"); }));
  EXPECT_TRUE(waitUntil([&] { return editor->findChild<HistoryPanel*>() == nullptr; })) << "the panel closes";
  EXPECT_TRUE(waitUntil([&] { return editor->body()->toPlainText() == QStringLiteral("older"); }))
      << "the editor shows the restored text";
  // Three seeded versions plus the text the restore replaced make 4, with the newest at the front.
  const QList<VersionEntry> versions = session->history().versions(note.id);
  ASSERT_EQ(versions.size(), 4);
  EXPECT_EQ(session->history().version(versions.front().id)->doc.dump(), page("now")) << "the text before it is kept";
}

TEST_F(HistoryPanelTest, CopyTextPutsTheVersionsTitleAndTextOnTheClipboard) {
  ASSERT_NE(panel, nullptr);
  // No key is pressed first, so this copies the version the panel opens on, the newest.
  panel->copyChosen();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Plans\n\nnewer"));
}

} // namespace
} // namespace velmo::testing
