// Two devices of one account edit the same note in their open editors, through the real screens against the real
// service: offline while the service is stopped, and online within one autosave window. Afterwards both editors and
// both stores hold both edits in the one note, with no copy and no conflict block.

#include "features/editor/body/block_editor.h"
#include "features/editor/screen/note_editor.h"
#include "integration/support/screen_device.h"

#include <QCheckBox>

using namespace std::chrono_literals;

namespace velmo::test {
namespace {

const QString kPassword = QStringLiteral("Zebra-Horse-42-Plan");

Json paragraph(const std::string& type, const std::string& text) {
  return Json{{"type", type}, {"data", Json{{"delta", Json::array({Json{{"insert", text}}})}}}};
}

class MergeE2eTest : public ScreenTest {
protected:
  static void signIn(ScreenDevice& d) {
    d.device.init();
    ASSERT_TRUE(spinUntil([&] { return d.shownScreen() == QLatin1String("sign-in-screen"); }));
    d.click("sign-in-button");
    ASSERT_TRUE(spinUntil([&] { return d.shownScreen() != QLatin1String("sign-in-screen"); }, 20s));
    d.device.browser().finish();
  }

  static void createVault(ScreenDevice& d) {
    ASSERT_EQ(d.shownScreen(), QStringLiteral("create-vault-screen"));
    d.type("password-new", kPassword);
    d.type("password-repeat", kPassword);
    d.find<QCheckBox>("vault-ack")->click();
    d.click("vault-create");
    ASSERT_TRUE(spinUntil([&] { return d.shownScreen() == QLatin1String("notes-shell"); }, 30s));
  }

  static void unlock(ScreenDevice& d) {
    ASSERT_EQ(d.shownScreen(), QStringLiteral("unlock-screen"));
    d.type("unlock-password", kPassword);
    d.click("unlock-button");
    ASSERT_TRUE(spinUntil([&] { return d.shownScreen() == QLatin1String("notes-shell"); }, 30s));
  }

  static NoteEditor* openEditor(ScreenDevice& d, const QString& noteId) {
    d.nav.openNote(noteId);
    NoteEditor* editor = nullptr;
    spinUntil([&] {
      editor = d.find<NoteEditor>("note-editor");
      return editor && editor->noteId() == noteId;
    });
    return editor;
  }

  // Two devices signed in and unlocked, both with the note "Secret plan Zebra" open in their editors.
  void SetUp() override {
    const QString user = freshUser();
    first_ = std::make_unique<ScreenDevice>(serviceUrl(), user);
    ASSERT_NO_FATAL_FAILURE(signIn(*first_));
    ASSERT_NO_FATAL_FAILURE(createVault(*first_));
    second_ = std::make_unique<ScreenDevice>(serviceUrl(), user);
    ASSERT_NO_FATAL_FAILURE(signIn(*second_));
    ASSERT_NO_FATAL_FAILURE(unlock(*second_));

    Note note = first_->device->createNote();
    note.title = QStringLiteral("Secret plan Zebra");
    note.doc =
        Json{{"document",
              Json{{"type", "page"},
                   {"children", Json::array({paragraph("heading", "Secret plan Zebra"), paragraph("paragraph", "first"),
                                             paragraph("paragraph", "last paragraph")})}}}};
    first_->device->saveNote(note);
    noteId_ = note.id;
    ASSERT_TRUE(spinUntil([&] { return second_->device->note(noteId_).has_value(); }, 20s));
    editorA_ = openEditor(*first_, noteId_);
    editorB_ = openEditor(*second_, noteId_);
    ASSERT_NE(editorA_, nullptr);
    ASSERT_NE(editorB_, nullptr);
  }

  void TearDown() override {
    if (!service().isRunning()) service().start();
    second_.reset();
    first_.reset();
  }

  // A types at the start of the heading, B at the end of the last paragraph.
  void typeOnBoth() {
    QTextCursor start(editorA_->body()->document());
    start.movePosition(QTextCursor::Start);
    editorA_->body()->setTextCursor(start);
    typeText(editorA_->body(), QStringLiteral("A-edit "));
    QTextCursor end(editorB_->body()->document());
    end.movePosition(QTextCursor::End);
    editorB_->body()->setTextCursor(end);
    typeText(editorB_->body(), QStringLiteral(" B-edit"));
  }

  // Both devices end with both edits in their editors and stores, one note, no conflict block.
  void expectBothEditsEverywhere() {
    const QString expected = QStringLiteral("A-edit Secret plan Zebra\nfirst\nlast paragraph B-edit");
    for (ScreenDevice* d : {first_.get(), second_.get()}) {
      const bool isFirst = d == first_.get();
      SCOPED_TRACE(isFirst ? "first device" : "second device");
      NoteEditor* editor = isFirst ? editorA_ : editorB_;
      EXPECT_TRUE(spinUntil([&] { return editor->body()->toPlainText() == expected; }, 30s))
          << "the editor shows: " << editor->body()->toPlainText().toStdString();
      EXPECT_TRUE(spinUntil([&] { return d->device->note(noteId_)->plainText() == expected; }, 10s))
          << "the store holds: " << d->device->note(noteId_)->plainText().toStdString();
      EXPECT_EQ(d->device->store().notes().size(), 1) << "a copy of the note was made";
    }
  }

  std::unique_ptr<ScreenDevice> first_;
  std::unique_ptr<ScreenDevice> second_;
  QString noteId_;
  NoteEditor* editorA_ = nullptr;
  NoteEditor* editorB_ = nullptr;
};

TEST_F(MergeE2eTest, OfflineEditsInTheOpenEditorsOfTwoDevicesBothSurvive) {
  service().stop();
  typeOnBoth();
  spinUntil([] { return false; }, 1500ms); // both autosaves write while the service is away
  service().start();
  expectBothEditsEverywhere();

  // One more word on B after the merge goes out on top of it, not over A's edit.
  QTextCursor end(editorB_->body()->document());
  end.movePosition(QTextCursor::End);
  editorB_->body()->setTextCursor(end);
  typeText(editorB_->body(), QStringLiteral("!"));
  EXPECT_TRUE(spinUntil(
      [&] {
        return editorA_->body()->toPlainText() ==
               QStringLiteral("A-edit Secret plan Zebra\nfirst\nlast paragraph B-edit!");
      },
      30s))
      << "A shows: " << editorA_->body()->toPlainText().toStdString();
}

TEST_F(MergeE2eTest, EditsTypedOnTwoDevicesWithinOneAutosaveWindowBothSurvive) {
  typeOnBoth();
  expectBothEditsEverywhere();
}

} // namespace
} // namespace velmo::test
