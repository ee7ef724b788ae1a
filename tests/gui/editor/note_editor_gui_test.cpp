/*
 * Runs the whole note editor over a temporary store and compares three things: the text in the
 * editor, the note in the store and the session's count of changes. A test seeds a note, opens it,
 * edits through the widgets and then steps the manual clock, because a save waits until
 * kSaveDelayMs after the last edit; flushing, hiding or closing the screen saves without the
 * clock. A change from another device is imitated by writing to the store and then emitting the
 * sync engine's signal, in that order, since the signal carries no note. The last tests check the
 * folder list, the sync status text and the empty state without opening an editor.
 */
#include "core/settings/app_settings.h"
#include "core/sync/sync_engine.h"
#include "core/system/app_log.h"
#include "core/theme/velmo_colors.h"
#include "core/ui/v_dialog.h"
#include "features/editor/body/block_editor.h"
#include "features/editor/body/title_field.h"
#include "features/editor/screen/editor_empty_state.h"
#include "features/editor/screen/editor_header.h"
#include "features/editor/screen/move_note_dialog.h"
#include "features/editor/screen/sync_status_view.h"
#include "gui/editor/editor_gui_fixture.h"
#include "gui/editor/note_editor_fixture.h"
#include "support/await_task.h"
#include "unit/system/test_data_dir.h"

#include <QClipboard>
#include <QFile>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <map>

namespace velmo::testing {
namespace {

// Short enough that an edit's result can be written out in full, as in page(para("hello!")).
const std::string kOneLine = page(para("hello"));

// Every block type, nested lists, a table, unknown keys and styled runs: what must come back byte for byte.
const std::string kRichDocument = page(
    heading(1, "Title") + "," +
    R"({"type":"paragraph","data":{"delta":[{"insert":"plain "},{"insert":"bold","attributes":{"bold":true}},)"
    R"({"insert":" off","attributes":{"bold":false}},{"insert":"link","attributes":{"href":"https://a.example"}}],)"
    R"("textDirection":"rtl","bgColor":"0x22"}},)" +
    bullet("one", bullet("two", bullet("three"))) + "," + todo(true, "done") + "," +
    R"({"type":"numbered_list","data":{"delta":[{"insert":"n"}],"number":4}},)"
    R"({"type":"quote","data":{"delta":[{"insert":"q"}]}},)"
    R"({"type":"code","data":{"delta":[{"insert":"a\nb"}],"language":"cpp"}},)" +
    kDividerJson + "," +
    R"({"type":"image","data":{"url":"vn://blob/abc","align":"left","name":"p.png"}},)"
    R"({"type":"attachment","data":{"blobId":"b1","name":"f.pdf","size":12,"mime":"application/pdf"}},)"
    R"({"type":"table","children":[)"
    R"({"type":"table/cell","children":[{"type":"paragraph","data":{"delta":[{"insert":"c"}]}}],"data":{"colPosition":0,"rowPosition":0}}],)"
    R"("data":{"colsLen":1,"rowsLen":1,"colDefaultWidth":160.0,"rowDefaultHeight":40.0,"colMinimumWidth":40.0}},)" +
    para());

TEST_F(NoteEditorTest, OpenAndCloseWithoutEditsWritesNothingAndKeepsTheBytes) {
  const Note note = seedNote(QStringLiteral("Rich"), kRichDocument);
  // Read after seeding, so the write that stored the note is not counted among those the editor
  // might make.
  const qint64 before = session->changeCount();
  open(note.id);
  EXPECT_EQ(editor->body()->content().toText(), kRichDocument);
  // Moving around is not editing.
  editor->title()->setCursorPosition(1);
  // The caret is moved in title and body alike, and then the clock, hiding and destruction each
  // get the chance to save. None of them may write.
  editor->body()->moveCursor(QTextCursor::End);
  clock->advance(NoteEditor::kSaveDelayMs);
  editor->hide();
  editor.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(session->changeCount(), before);
  EXPECT_EQ(stored(note.id).doc.dump(), kRichDocument);
  // The note was seeded with a time an hour back, so a save that stamped the present time would
  // show here even if the text came out the same.
  EXPECT_EQ(stored(note.id).updatedAt, note.updatedAt);
}

TEST_F(NoteEditorTest, TheDocumentIsLaidOutToTheColumnAtEveryWidth) {
  const Note note = seedNote(QStringLiteral("Wide"), kRichDocument);
  open(note.id, 700);
  BlockEditor* body = editor->body();
  // One jump to a maximised window, then narrower again: the side margins change with each.
  for (const int width : {1920, 1200, 700, 400, 2560}) {
    SCOPED_TRACE(width);
    editor->resize(width, 800);
    // Lets the editor handle the new size before the widths are compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(body->document()->pageSize().width(), body->viewport()->width());
    EXPECT_EQ(body->horizontalScrollBar()->maximum(), 0) << "nothing sticks out of the column";
  }
}

TEST_F(NoteEditorTest, SavesOnce800msAfterTheLastEdit) {
  const Note note = seedNote(QStringLiteral("T"), kOneLine);
  open(note.id);
  editor->body()->moveCursor(QTextCursor::End);
  const qint64 before = session->changeCount();
  for (const QString& key : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
    typeText(editor->body(), key);
    // The keys come at 0, 500 and 1000 ms, and every key moves the deadline: 800, then 1300, then
    // 1800. After the loop the clock stands at 1500, so 299 more gives 1799 and nothing is saved,
    // and one more reaches the deadline.
    clock->advance(500);
  }
  clock->advance(299);
  EXPECT_EQ(session->changeCount(), before) << "799 ms after the last key";
  clock->advance(1);
  // Exactly one more change: the three keys share a single save.
  EXPECT_EQ(session->changeCount(), before + 1);
  EXPECT_EQ(stored(note.id).doc.dump(), page(para("helloabc")));
  EXPECT_FALSE(editor->isDirty());
}

TEST_F(NoteEditorTest, CaretMovesInTheTitleStartTheTimerButSaveNothing) {
  const Note note = seedNote(QStringLiteral("Title"), kOneLine);
  open(note.id);
  const qint64 before = session->changeCount();
  editor->title()->setCursorPosition(2);
  // A started timer does not mean that there is an edit. The unchanged count below shows that the
  // save, once due, found nothing to write.
  EXPECT_TRUE(clock->pending());
  clock->advance(NoteEditor::kSaveDelayMs);
  EXPECT_EQ(session->changeCount(), before);
}

TEST_F(NoteEditorTest, OpeningLeavesTheTitleUnfocusedAndAFocusedTitleShowsTheRoseCaret) {
  const Note note = seedNote(QStringLiteral("Plans"), kOneLine);
  open(note.id);
  editor->activateWindow();
  // Focus and caret depend on the window being active, which the window system grants some time
  // after the request, so the test waits for it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
  TitleField& title = *editor->title();
  // Reads two neighbouring pixels, 5 and 6 to the right of the reported rectangle's left edge and
  // at half its height. Both of them rose means a caret two pixels wide.
  const auto caretColumn = [&](const QImage& shot) {
    const QRect caret = title.inputMethodQuery(Qt::ImCursorRectangle).toRect();
    return std::pair{shot.pixelColor(caret.left() + 5, caret.center().y()),
                     shot.pixelColor(caret.left() + 6, caret.center().y())};
  };
  const QColor rose = colors::argb(colors::kRose);
  EXPECT_FALSE(title.hasFocus());
  EXPECT_NE(caretColumn(title.grab().toImage()).first, rose) << "no caret in a title that has no focus";

  title.setFocus(Qt::MouseFocusReason);
  // Puts the caret behind the last letter and selects nothing, so neither a glyph nor a selection
  // colour lies under the pixels that are read.
  title.end(false);
  ASSERT_TRUE(title.hasFocus());
  const QImage shot = title.grab().toImage();
  EXPECT_EQ(caretColumn(shot), (std::pair{rose, rose})) << "rose and two pixels wide";
}

TEST_F(NoteEditorTest, TitleEditsAreSavedAsTypedAndLineBreaksJoin) {
  const Note note = seedNote(QString(), kOneLine);
  open(note.id);
  editor->title()->setFocus();
  // The line break is dropped without a space in its place, giving "twolines", while the spaces at
  // both ends are kept as pasted.
  QApplication::clipboard()->setText(QStringLiteral(" two\nlines "));
  editor->title()->paste();
  clock->advance(NoteEditor::kSaveDelayMs);
  EXPECT_EQ(stored(note.id).title, QStringLiteral(" twolines "));
}

TEST_F(NoteEditorTest, EnterInTheTitleMovesTheCaretToTheFirstBlock) {
  const Note note = seedNote(QStringLiteral("T"), page(para("first") + "," + para("second")));
  open(note.id);
  // The body's caret starts at the end, so position 0 below can't be a leftover from opening the
  // note.
  editor->body()->moveCursor(QTextCursor::End);
  editor->title()->setFocus();
  QTest::keyClick(editor->title(), Qt::Key_Return);
  EXPECT_EQ(editor->body()->textCursor().position(), 0);
  EXPECT_TRUE(editor->body()->hasFocus());
}

TEST_F(NoteEditorTest, SwitchingNotesWithin800msSavesTheFirst) {
  for (const bool hiddenFirst : {true, false}) {
    const Note first = seedNote(QStringLiteral("first"), kOneLine);
    const Note second = seedNote(QStringLiteral("second"), page(para("other")));
    open(first.id);
    editor->body()->moveCursor(QTextCursor::End);
    typeText(editor->body(), QStringLiteral("!"));
    // Well short of the delay, so the save is still pending when the other note opens. open() also
    // points clock at the new editor's timer, so no later step of the clock could fire the old
    // one.
    clock->advance(200);
    // The shell hides the old screen and deletes it; a screen may also just go away.
    if (hiddenFirst) editor->hide();
    // The new editor is built before the old one is destroyed, so for a moment both exist. The
    // checks below cover both directions: the first note has its edit, and the second has not
    // taken over the first one's text.
    open(second.id);
    QCoreApplication::processEvents();
    EXPECT_EQ(stored(first.id).doc.dump(), page(para("hello!"))) << hiddenFirst;
    EXPECT_EQ(editor->body()->content().toText(), page(para("other")));
    EXPECT_EQ(stored(second.id).doc.dump(), page(para("other")));
  }
}

TEST_F(NoteEditorTest, HidingTheScreenSavesAtOnce) {
  const Note note = seedNote(QStringLiteral("T"), kOneLine);
  open(note.id);
  editor->body()->moveCursor(QTextCursor::End);
  typeText(editor->body(), QStringLiteral("?"));
  // The clock is not stepped in this test, so the save has to come from hiding itself.
  editor->hide();
  EXPECT_EQ(stored(note.id).doc.dump(), page(para("hello?")));
}

TEST_F(NoteEditorTest, RemoteChangeWhileTypingIsMergedWithTheLocalTextAndSavedOverIt) {
  struct Case {
    const char* name;
    // The offset at which "!" is typed; typing moves the caret one further before the remote
    // change arrives.
    int caret;
    std::string remote, merged;
    int caretAfter; // where the caret is once the change is in
    // Stamps the remote version with time 0, to show that the merge does not depend on which side
    // has the later time.
    bool olderClock = false;
  };
  // "hello world" has 11 characters, so after "!" the caret is at 12, and "oh " put in front moves
  // it to 15. A paragraph added below leaves it at 12. In the last case the other device deleted
  // the very text that was typed in: its "hello" stays, the local version follows in a quote, and
  // the caret goes to 5, the end of "hello".
  const std::vector<Case> cases = {
      {"different places", 11, page(para("oh hello world")), page(para("oh hello world!")), 15},
      {"a remote version with an older clock", 11, page(para("oh hello world")), page(para("oh hello world!")), 15,
       true},
      {"a paragraph added after the one typed in", 11, page(para("hello world") + "," + para("new")),
       page(para("hello world!") + "," + para("new")), 12},
      {"the word right before the caret replaced elsewhere", 11, page(para("hello there")), page(para("hello there!")),
       12},
      {"the same characters", 8, page(para("hello")),
       page(para("hello") + "," +
            R"({"type":"quote","data":{"delta":[{"insert":"This device: ","attributes":{"bold":true}},)"
            R"({"insert":"hello wo!rld"}]}})"),
       5},
  };
  // The label "This device: " in the expected quote is the English text, so the language is fixed
  // before the merge writes it.
  AppSettings::instance().setLocale(QStringLiteral("en"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Note note = seedNote(QStringLiteral("T"), page(para("hello world")));
    open(note.id);
    QTextCursor caret = editor->body()->textCursor();
    caret.setPosition(c.caret);
    editor->body()->setTextCursor(caret);
    typeText(editor->body(), QStringLiteral("!"));
    // The clock has not moved since typing, so the store still holds the version from before the
    // edit. The remote version is built from that one, as if the other device had never seen the
    // "!".
    Note remote = stored(note.id);
    remote.doc = Json::parse(c.remote);
    // The other device's clock: ahead of this one, or far behind it.
    remote.updatedAt =
        c.olderClock ? Timestamp::fromMicros(0) : Timestamp::fromMicros(remote.updatedAt.micros() + 1000);
    // As a pulled change lands: stored as it came, with the other device's time, then the engine tells.
    session->store().saveNote(remote);
    emit session->sync().changed();
    EXPECT_EQ(editor->body()->content().toText(), c.merged);
    EXPECT_EQ(editor->body()->textCursor().position(), c.caretAfter);
    EXPECT_FALSE(editor->body()->textCursor().hasSelection()) << "the merge selected text";
    // One step for the typing and at least one for the merge. A document that was loaded anew
    // would have lost the first.
    EXPECT_GE(editor->body()->document()->availableUndoSteps(), 2) << "the typing before the merge can be undone";
    clock->advance(NoteEditor::kSaveDelayMs);
    // Holds for the case with the older clock as well: the merged text replaces the stored version
    // whatever its time was.
    EXPECT_EQ(stored(note.id).doc.dump(), c.merged) << "the merge is saved over the remote version";
  }
}

TEST_F(NoteEditorTest, AMergeInANoteOfEveryKindOfBlockChangesOnlyTheTextBlocksThatDifferAndKeepsTheUndoHistory) {
  // The part that is equal on both sides, one block of each awkward kind. It ends in a comma, so a
  // paragraph can be joined straight on to it.
  const std::string before =
      bullet("one", bullet("two")) + "," + kDividerJson + "," +
      R"({"type":"code","data":{"delta":[{"insert":"a\nb"}]}},)"
      R"({"type":"table","children":[)"
      R"({"type":"table/cell","children":[{"type":"paragraph","data":{"delta":[{"insert":"c"}]}}],)"
      R"("data":{"colPosition":0,"rowPosition":0}}],)"
      R"("data":{"colsLen":1,"rowsLen":1,"colDefaultWidth":160.0,"rowDefaultHeight":40.0,)"
      R"("colMinimumWidth":40.0}},)";
  const Note note = seedNote(QStringLiteral("T"), page(before + para("hello world") + "," + para("end")));
  open(note.id);
  typeAtEndOf(bodyBlock(QStringLiteral("hello world")), QStringLiteral("!"));
  // Taken after the "!" went in. The remote changes all lie below this paragraph, so the caret has
  // to keep the same absolute position through the merge.
  const int typedAt = editor->body()->textCursor().position();

  Note remote = stored(note.id);
  remote.doc = Json::parse(page(before + para("hello world") + "," + para("the end") + "," + para("more")));
  remote.updatedAt = Timestamp::fromMicros(0);
  session->store().saveNote(remote);
  emit session->sync().changed();

  EXPECT_EQ(editor->body()->content().toText(),
            page(before + para("hello world!") + "," + para("the end") + "," + para("more")));
  EXPECT_EQ(editor->body()->textCursor().position(), typedAt);
  EXPECT_GE(editor->body()->document()->availableUndoSteps(), 2) << "patched, not reloaded";
}

TEST_F(NoteEditorTest, StructuralChangesMergedWhileTypingArePatchedInPlaceKeepingTheUndoHistory) {
  // `typed` is the paragraph typed in here; everything else changes on the other device.
  const auto note = [](const std::string& typed, std::vector<std::string> parts) {
    // Puts the typed paragraph fourth, after the list, the code block and the table, so a case has
    // to supply at least three parts. parts is a copy, so the caller's list stays as it was.
    parts.insert(parts.begin() + 3, para(typed));
    std::string children;
    for (const std::string& part : parts)
      children += (children.empty() ? "" : ",") + part;
    return page(children);
  };
  // The code text is written "a\\nb" because the builder does not escape: the JSON needs a
  // backslash and an n, not a real line break.
  const std::vector<std::string> base = {bullet("one", bullet("two")), code("a\\nb"), oneCellTable("c"),
                                         kAttachmentJson, para("end")};
  struct Case {
    const char* name;
    std::vector<std::string> remote;
  };
  // Each case changes the structure around the typed paragraph: a deeper list, other text in a
  // code block and a table cell, or one kind of block in place of another. The third has a table
  // where base has the attachment.
  const std::vector<Case> cases = {
      {"a nested item added",
       {bullet("one", bullet("two") + "," + bullet("three")), code("a\\nb"), oneCellTable("c"), kAttachmentJson,
        para("end")}},
      {"a code block and a table cell changed",
       {bullet("one", bullet("two")), code("a\\nb\\nc"), oneCellTable("d"), kAttachmentJson, para("end")}},
      {"the attachment removed and a table added",
       {bullet("one", bullet("two")), code("a\\nb"), oneCellTable("c"), oneCellTable("new"), para("end")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Note seeded = seedNote(QStringLiteral("T"), note("typed", base));
    open(seeded.id);
    typeAtEndOf(bodyBlock(QStringLiteral("typed")), QStringLiteral("!"));
    // Read after typing, to be compared after the merge: an unchanged number shows that the
    // document was patched, not loaded anew.
    const int generation = editor->generation();

    Note remote = stored(seeded.id);
    remote.doc = Json::parse(note("typed", c.remote));
    remote.updatedAt = Timestamp::fromMicros(remote.updatedAt.micros() + 1000);
    session->store().saveNote(remote);
    emit session->sync().changed();

    EXPECT_EQ(editor->body()->content().toText(), note("typed!", c.remote));
    EXPECT_EQ(editor->generation(), generation) << "patched, not reloaded";
    EXPECT_EQ(editor->body()->textCursor().block().text(), QStringLiteral("typed!"));
    // The end of "typed!", so the caret is still right behind the character typed last.
    EXPECT_EQ(editor->body()->textCursor().positionInBlock(), 6);
    // The first undo takes back the whole remote change and leaves the "!"; the second takes back
    // the "!". The merge thus has to be a single step on top of the typing.
    editor->body()->document()->undo();
    EXPECT_EQ(editor->body()->content().toText(), note("typed!", base)) << "the merge is one undo step";
    editor->body()->document()->undo();
    EXPECT_EQ(editor->body()->content().toText(), note("typed", base)) << "the typing before it is still there";
  }
}

TEST_F(NoteEditorTest, RemoteChangeWithoutLocalEditsIsWrittenIntoTheShownDocument) {
  // A note long enough to scroll; the caret rests in "p30".
  const auto note = [](const std::map<int, std::string>& changed, int insertedAfter = -1) {
    std::string children;
    // Gives the paragraphs "p0" to "p59". changed replaces the text of single ones, and
    // insertedAfter adds one more: 5 puts "new elsewhere" between "p5" and "p6". The default of -1
    // matches no index.
    for (int i = 0; i < 60; ++i) {
      const auto found = changed.find(i);
      children += (i > 0 ? "," : "") + para(found != changed.end() ? found->second : "p" + std::to_string(i));
      if (i == insertedAfter) children += "," + para("new elsewhere");
    }
    return page(children);
  };
  struct Case {
    const char* name;
    std::string remote;
    std::vector<QString> touched; // the only blocks the change may write into
  };
  const std::vector<Case> cases = {
      {"a paragraph below the caret changed", note({{50, "p50 changed elsewhere"}}), {"p50 changed elsewhere"}},
      {"paragraphs above and below changed", note({{3, "three"}, {57, "fifty-seven"}}), {"three", "fifty-seven"}},
      {"a paragraph inserted above the caret", note({}, 5), {"new elsewhere"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Note seeded = seedNote(QStringLiteral("T"), note({}));
    open(seeded.id, 1200);
    BlockEditor& body = *editor->body();
    QTextCursor caret(bodyBlock(QStringLiteral("p30")));
    // One character into "p30", so a caret that was merely put back to the start of its block
    // would be noticed below.
    caret.movePosition(QTextCursor::NextCharacter);
    body.setTextCursor(caret);
    // Without a scroll range the check that the view stays in place would prove nothing.
    ASSERT_GT(body.verticalScrollBar()->maximum(), 0);
    // Set after the caret, because placing the caret may itself scroll the view.
    body.verticalScrollBar()->setValue(body.verticalScrollBar()->maximum() / 2);
    const int scroll = body.verticalScrollBar()->value();
    const int generation = editor->generation();
    const int undoSteps = body.document()->availableUndoSteps();
    // Every block a change wrote into, looked at once all is in. A change that starts at a block's end (its
    // separator, where a new block goes in after it) leaves that block's text alone.
    std::vector<QTextBlock> written;
    const QMetaObject::Connection watching =
        QObject::connect(body.document(), &QTextDocument::contentsChange, editor.get(), [&](int from, int, int added) {
          QTextBlock block = body.document()->findBlock(from);
          // A paragraph put in after "p5" is reported from the separator of "p5", at its position
          // plus 2. "new elsewhere" has 13 characters, so with its separator 14 are added, and the
          // walk starts at the next block instead of blaming "p5".
          if (added > 1 && from == block.position() + block.length() - 1) block = block.next();
          // A pure removal adds nothing; max() keeps the position at from then, instead of one
          // before it.
          const QTextBlock last = body.document()->findBlock(from + std::max(added - 1, 0));
          for (; block.isValid(); block = block.next()) {
            // Keeps the block and not its text, since the text may still change while the rest of
            // the update is written.
            written.push_back(block);
            if (block == last) break;
          }
        });

    Note remote = stored(seeded.id);
    remote.title = QStringLiteral("Renamed");
    remote.doc = Json::parse(c.remote);
    remote.updatedAt = Timestamp::fromMicros(0); // the other device's clock may be far behind
    session->store().saveNote(remote);
    emit session->sync().changed();

    EXPECT_EQ(body.content().toText(), c.remote);
    EXPECT_EQ(editor->title()->text(), QStringLiteral("Renamed"));
    EXPECT_EQ(editor->generation(), generation) << "written in place, not reloaded";
    EXPECT_EQ(body.textCursor().block().text(), QStringLiteral("p30"));
    EXPECT_EQ(body.textCursor().positionInBlock(), 1);
    EXPECT_EQ(body.verticalScrollBar()->value(), scroll);
    EXPECT_GT(body.document()->availableUndoSteps(), undoSteps) << "the undo history goes on";
    QObject::disconnect(watching); // `written` goes before the editor does
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(written.empty());
    for (const QTextBlock& block : written)
      EXPECT_TRUE(std::find(c.touched.begin(), c.touched.end(), block.text()) != c.touched.end())
          << "a block the change did not concern was written: " << block.text().toStdString();
    EXPECT_FALSE(editor->isDirty()) << "what came from elsewhere is no edit to save";
    const Timestamp storedAt = stored(seeded.id).updatedAt;
    clock->advance(NoteEditor::kSaveDelayMs);
    // Two chances to save: the clock fires a pending timer, and flush() asks for a save even when
    // none is pending. The stored time must stay as it was through both.
    editor->flush();
    EXPECT_EQ(stored(seeded.id).updatedAt, storedAt) << "nothing is saved back";
  }
}

TEST_F(NoteEditorTest, SavesOneAfterAnotherKeepEveryEditAndTheSearchText) {
  const Note note = seedNote(QStringLiteral("T"), kRichDocument);
  open(note.id);
  ASSERT_TRUE(bodyBlock(QStringLiteral("two")).isValid());
  typeAtEndOf(bodyBlock(QStringLiteral("two")), QStringLiteral(" zebra"));
  // The first of two saves. The edit to "two" is in the store before "three", a neighbour in the
  // same nested list, is changed.
  editor->flush();
  // The second save reuses what the first one converted; the block edited before must not come back stale.
  ASSERT_TRUE(bodyBlock(QStringLiteral("three")).isValid());
  typeAtEndOf(bodyBlock(QStringLiteral("three")), QStringLiteral(" quokka"));
  editor->flush();
  const std::string saved = stored(note.id).doc.dump();
  EXPECT_NE(saved.find("two zebra"), std::string::npos);
  EXPECT_NE(saved.find("three quokka"), std::string::npos);
  // The stored text is compared with what the editor gives now, so a block saved from an outdated
  // conversion would show as a difference.
  EXPECT_EQ(saved, editor->body()->content().toText());
  // Searches for words that occur in the typed text alone, so a hit shows that the save also
  // renewed what the search reads.
  EXPECT_EQ(session->search(QStringLiteral("zebra")).size(), 1);
  EXPECT_EQ(session->search(QStringLiteral("quokka")).size(), 1);

  // Closed and opened again, so the last comparison is with a document read from the store and not
  // with the state of the editor that saved it.
  editor.reset();
  QCoreApplication::processEvents();
  open(note.id);
  EXPECT_EQ(editor->body()->content().toText(), saved);
}

// A long note (a few thousand blocks, tables among them): the text blocks of the rich document over and over.
std::string longDocument(int copies) {
  const NoteDocument rich = NoteDocument::parse(kRichDocument).value();
  NoteDocument note;
  for (int copy = 0; copy < copies; ++copy) {
    for (const Block& block : rich.root.children) {
      // Ten of the rich document's twelve top-level blocks are kept, so 200 copies give 2000, and
      // the nested list items and table cells come on top of that.
      if (!block.is(BlockType::image) && !block.is(BlockType::attachment)) note.root.children.push_back(block);
    }
  }
  return note.toText();
}

// The blocks of a long note are converted for saving while the screen is idle; what the first save then writes is
// what reading the editor afresh gives, with edits made before, during and after that work.
TEST_F(NoteEditorTest, TheFirstSaveOfALongNoteWritesWhatAFreshConversionGives) {
  const Note note = seedNote(QStringLiteral("Long"), longDocument(200));
  open(note.id);
  BlockEditor& body = *editor->body();
  const StoredTextPreparation& preparation = body.storedTextPreparation();
  // A position above 0 means that at least one turn of the conversion is over; the next assertion
  // makes sure that it has not reached the end.
  ASSERT_TRUE(test::spinUntil([&] { return preparation.nextPosition() > 0; }));
  ASSERT_TRUE(preparation.running()) << "the note is long enough to take several turns";
  // Halfway: one edit in the part already converted, one in the part still to come.
  const QTextBlock behind = body.document()->findBlock(preparation.nextPosition() - 1);
  typeAtEndOf(behind, QStringLiteral(" behind"));
  typeAtEndOf(body.document()->lastBlock(), QStringLiteral(" ahead"));
  // Waits for the conversion to end, so the third edit meets a document that is prepared
  // throughout.
  ASSERT_TRUE(test::spinUntil([&] { return !preparation.running(); }));
  typeAtEndOf(body.document()->findBlockByNumber(body.document()->blockCount() / 2), QStringLiteral(" after"));

  editor->flush();
  // Compared with a reading of the editor as it is now. The search for the three typed words then
  // shows that the edits are in both texts and not missing from both.
  const std::string saved = stored(note.id).doc.dump();
  EXPECT_EQ(saved, body.content().toText());
  for (const char* typed : {" behind", " ahead", " after"})
    EXPECT_NE(saved.find(typed), std::string::npos) << typed;
}

// Prepared and unprepared alike, a first save writes the text read afresh, down to the last byte.
TEST_F(NoteEditorTest, AFirstSaveRightAfterOpeningALongNoteWritesWhatAFreshConversionGives) {
  const Note note = seedNote(QStringLiteral("Long"), longDocument(200));
  open(note.id);
  BlockEditor& body = *editor->body();
  typeAtEndOf(body.document()->findBlockByNumber(7), QStringLiteral(" early"));
  // Saves without waiting for the idle conversion, so whatever that has not reached yet must be
  // converted within the save.
  editor->flush();
  EXPECT_FALSE(body.storedTextPreparation().running()) << "the save converted everything there was to convert";
  const std::string saved = stored(note.id).doc.dump();
  EXPECT_EQ(saved, body.content().toText());
  EXPECT_NE(saved.find(" early"), std::string::npos);
}

TEST_F(NoteEditorTest, NoteDeletedElsewhereShowsNotFoundAndReloadsWhenItComesBack) {
  const Note note = seedNote(QStringLiteral("T"), kOneLine);
  open(note.id);
  session->deleteNoteForever(stored(note.id));
  // Checked without processing events in between: the editor has to follow the session's change at
  // once.
  EXPECT_TRUE(editor->isMissing());
  EXPECT_TRUE(editor->findChild<QWidget*>(QStringLiteral("editor-missing"))->isVisible());
  // Typing into the editor of a deleted note must not count as an edit, or a later save could
  // bring the note back.
  typeText(editor->body(), QStringLiteral("x"));
  EXPECT_FALSE(editor->isDirty());
  // A copy keeps the id, which is how the open editor recognises the returning note as its own.
  Note back = note;
  back.doc = Json::parse(page(para("back again")));
  session->saveNote(back);
  EXPECT_FALSE(editor->isMissing());
  EXPECT_EQ(editor->body()->content().toText(), page(para("back again")));
}

TEST_F(NoteEditorTest, TrashedNoteIsReadOnlyUntilRestored) {
  const Note note = seedNote(QStringLiteral("T"), page(todo(false, "task")), true);
  open(note.id);
  auto* banner = editor->findChild<QWidget*>(QStringLiteral("trash-banner"));
  ASSERT_NE(banner, nullptr);
  EXPECT_TRUE(banner->isVisible());
  EXPECT_FALSE(editor->findChild<QWidget*>(QStringLiteral("note-menu-button"))->isVisible());
  EXPECT_TRUE(editor->title()->isReadOnly());
  editor->body()->moveCursor(QTextCursor::End);
  typeText(editor->body(), QStringLiteral("x"));
  // Typing, Ctrl+Return on the to-do and a title edit are all tried, and then both the clock and
  // flush() get the chance to save, so a change that slipped into the editor would reach the
  // store.
  QTest::keyClick(editor->body(), Qt::Key_Return, Qt::ControlModifier);
  typeText(editor->title(), QStringLiteral("y"));
  clock->advance(NoteEditor::kSaveDelayMs);
  editor->flush();
  EXPECT_EQ(stored(note.id).doc.dump(), page(todo(false, "task")));
  EXPECT_EQ(stored(note.id).title, QStringLiteral("T"));

  QTest::mouseClick(editor->findChild<QWidget*>(QStringLiteral("trash-restore")), Qt::LeftButton);
  EXPECT_FALSE(stored(note.id).trashedAt.has_value());
  EXPECT_FALSE(editor->isReadOnly());
  typeText(editor->body(), QStringLiteral("x"));
  clock->advance(NoteEditor::kSaveDelayMs);
  // The "x" lands in front of "task", so after restoring the caret is at the start, though it was
  // moved to the end while the note was read-only.
  EXPECT_EQ(stored(note.id).doc.dump(), page(todo(false, "xtask")));
}

TEST_F(NoteEditorTest, DeletePermanentlyAsksFirst) {
  const Note note = seedNote(QStringLiteral("T"), kOneLine, true);
  // open() builds the editor and does not touch the navigation, so the note is opened there too;
  // otherwise the last check would find no open note in any case.
  nav.openNote(note.id);
  open(note.id);
  // Cancelling comes first, because the note has to outlive that round for the second one to
  // delete it.
  for (const bool confirm : {false, true}) {
    QTest::mouseClick(editor->findChild<QWidget*>(QStringLiteral("trash-delete")), Qt::LeftButton);
    QWidget* answer = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      answer = editor->findChild<QWidget*>(confirm ? QStringLiteral("confirm-ok") : QStringLiteral("confirm-cancel"));
      return answer != nullptr && answer->isVisible();
    }));
    QTest::mouseClick(answer, Qt::LeftButton);
    if (!confirm) {
      // Waits for the cancelled dialog to go, so that the next round clicks the delete button and
      // not an overlay, and finds the buttons of its own dialog.
      ASSERT_TRUE(waitUntil([&] { return editor->findChild<VDialogOverlay*>() == nullptr; }));
      EXPECT_TRUE(session->note(note.id).has_value());
    }
  }
  EXPECT_TRUE(waitUntil([&] { return !session->note(note.id).has_value(); }));
  EXPECT_FALSE(nav.noteId().has_value());
}

TEST_F(NoteEditorTest, PinFlushesAndMarksTheNote) {
  const Note note = seedNote(QStringLiteral("T"), kOneLine);
  open(note.id);
  editor->body()->moveCursor(QTextCursor::End);
  typeText(editor->body(), QStringLiteral("!"));
  // The clock has not moved, so the "!" found in the store below was saved by the action itself.
  editor->runMenuAction(NoteAction::pin);
  EXPECT_TRUE(stored(note.id).pinned);
  EXPECT_EQ(stored(note.id).doc.dump(), page(para("hello!")));
  EXPECT_EQ(editor->body()->content().toText(), page(para("hello!")));
  EXPECT_TRUE(editor->findChild<QWidget*>(QStringLiteral("editor-pin"))->isVisible());
}

QByteArray errorLog() {
  QFile log(AppLog::file());
  // A log that does not exist or can't be opened reads as empty, so a failure that was never
  // logged makes the search for its tag fail.
  return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

// A store that refuses every write fails the save and the header actions: each failure is in the error log, nothing
// is shown, and the edited text stays in the editor.
TEST_F(NoteEditorTest, FailedWritesAreLoggedAndTheEditedTextStays) {
  test::dataDir();
  struct Case {
    const char* name;
    // Gets the editor and clock as arguments, because every round opens a new pair.
    std::function<void(NoteEditor&, ManualSaveTimer&)> act;
    const char* tag;
  };
  const std::vector<Case> cases = {
      {"delayed save", [](NoteEditor&, ManualSaveTimer& clock) { clock.advance(NoteEditor::kSaveDelayMs); },
       "[editor.save]"},
      {"flush", [](NoteEditor& e, ManualSaveTimer&) { e.flush(); }, "[editor.save]"},
      {"pin", [](NoteEditor& e, ManualSaveTimer&) { e.runMenuAction(NoteAction::pin); }, "[editor.pin]"},
      {"trash", [](NoteEditor& e, ManualSaveTimer&) { e.runMenuAction(NoteAction::trash); }, "[editor.trash]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Note note = seedNote(QStringLiteral("T"), kOneLine);
    nav.openNote(note.id);
    open(note.id);
    // Two cases look for the same tag, so a log left from the round before could satisfy the
    // check.
    QFile(AppLog::file()).remove();
    editor->body()->moveCursor(QTextCursor::End);
    typeText(editor->body(), QStringLiteral("!"));
    // Makes SQLite refuse writes on this connection while reads go on working. It is switched on
    // after the note is seeded and edited, and off before the next round has to seed its own.
    session->store().database().exec("PRAGMA query_only = ON");
    c.act(*editor, *clock);
    session->store().database().exec("PRAGMA query_only = OFF");
    EXPECT_TRUE(errorLog().contains(c.tag)) << errorLog().toStdString();
    EXPECT_EQ(editor->body()->content().toText(), page(para("hello!")));
    // The store still holds the text from before the edit while the editor shows "hello!", so
    // nothing was half written and nothing typed was lost.
    EXPECT_EQ(stored(note.id).doc.dump(), kOneLine);
    EXPECT_FALSE(stored(note.id).pinned);
    EXPECT_FALSE(stored(note.id).trashedAt.has_value());
    EXPECT_EQ(nav.noteId(), note.id) << "a note that could not be trashed stays open";
  }
}

TEST_F(NoteEditorTest, MoveToTrashClosesTheNote) {
  const Note note = seedNote(QStringLiteral("T"), kOneLine);
  nav.openNote(note.id);
  open(note.id);
  editor->body()->moveCursor(QTextCursor::End);
  typeText(editor->body(), QStringLiteral("!"));
  editor->runMenuAction(NoteAction::trash);
  EXPECT_TRUE(stored(note.id).trashedAt.has_value());
  // The pending edit is saved along with the move, so a note restored from the trash still has the
  // last thing typed.
  EXPECT_EQ(stored(note.id).doc.dump(), page(para("hello!")));
  EXPECT_FALSE(nav.noteId().has_value());
}

TEST_F(NoteEditorTest, MoveDialogMovesToTheChosenFolder) {
  const Folder work = session->createFolder(QStringLiteral("Work"));
  const Note note = seedNote(QStringLiteral("T"), kOneLine);
  open(note.id);
  editor->runMenuAction(NoteAction::move);
  QWidget* row = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    // Rows are named after the folder's id, which was handed out at run time. The dialog may need
    // some turns of the event loop, so both the row and the effect of the click are waited for.
    row = editor->findChild<QWidget*>(QStringLiteral("move-folder-") + work.id);
    return row != nullptr && row->isVisible();
  }));
  QTest::mouseClick(row, Qt::LeftButton);
  EXPECT_TRUE(waitUntil([&] { return stored(note.id).folderId == work.id; }));
}

TEST(FolderRowsTest, ListsTheTreeByOrderWithOrphansOnTopAndCyclesLeftOut) {
  const auto folder = [](const char* id, const char* name, std::optional<QString> parent, qint64 order) {
    return Folder{QString::fromLatin1(id), QString::fromLatin1(name), std::move(parent), order};
  };
  // A and Orphan have order 0 and come before B with 1; Orphan counts as a root because its parent
  // "gone" is not in the list. X and Y are each other's parent, so neither can be reached from a
  // root and both are left out. The two children of A share order 5, and a2 comes first as it does
  // in the input.
  const QList<Folder> folders = {
      folder("b", "B", std::nullopt, 1),
      folder("a", "A", std::nullopt, 0),
      folder("a2", "", QStringLiteral("a"), 5),
      folder("a1", "A1", QStringLiteral("a"), 5),
      folder("o", "Orphan", QStringLiteral("gone"), 0),
      folder("x", "X", QStringLiteral("y"), 0),
      folder("y", "Y", QStringLiteral("x"), 0),
      folder("a11", "A11", QStringLiteral("a1"), 0),
  };
  AppSettings::instance().setLocale(QStringLiteral("en"));
  QStringList listed;
  for (const FolderRow& row : folderRows(folders)) {
    // One dash per level, so a single list of strings checks order, depth and name together: A11
    // lies two levels down and reads "--A11".
    listed.append(QString(row.depth, QLatin1Char('-')) + row.name);
  }
  EXPECT_EQ(listed, (QStringList{"No folder", "A", "-Untitled", "-A1", "--A11", "Orphan", "B"}));
}

TEST(SyncStatusTest, ShowsTheFirstMatchingState) {
  AppSettings::instance().setLocale(QStringLiteral("en"));
  const QString network = QStringLiteral("NETWORK");
  const QString internal = QStringLiteral("INTERNAL");
  struct Case {
    bool syncing;
    // Null means that there was no error; the pointers refer to the two strings above, which
    // outlive the cases.
    const QString* error;
    bool online;
    QString text;
  };
  // The order of precedence shows in the pairs: a running sync hides an error, and a network error
  // reads as offline even though online is true. Without an error and without a connection the
  // text is empty.
  const std::vector<Case> cases = {
      {true, &internal, true, "Syncing…"},
      {false, &network, true, "Offline — changes are saved on this device"},
      {false, &internal, true, "Sync error"},
      {false, nullptr, true, "Synced"},
      {false, nullptr, false, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(syncStatusLook(c.syncing, c.error, c.online).text, c.text);
}

TEST_F(NoteEditorTest, EmptyStateCreatesANoteInTheOpenFolder) {
  const Folder work = session->createFolder(QStringLiteral("Work"));
  for (const bool inFolder : {true, false}) {
    // A new note follows the section that is open: in a folder it gets that folder's id, under all
    // notes it gets none.
    nav.openSection(inFolder ? NotesSection::folder : NotesSection::all,
                    inFolder ? std::optional(work.id) : std::nullopt);
    EditorEmptyState empty(*session, nav);
    empty.show();
    QTest::mouseClick(empty.findChild<QWidget*>(QStringLiteral("editor-new-note")), Qt::LeftButton);
    ASSERT_TRUE(nav.noteId().has_value());
    // In the second round this also shows that a further note was made, since the one from the
    // first round lies in the Work folder.
    EXPECT_EQ(stored(*nav.noteId()).folderId, inFolder ? std::optional(work.id) : std::nullopt);
  }
}

} // namespace
} // namespace velmo::testing
