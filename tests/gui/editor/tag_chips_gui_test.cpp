/*
 * Drives the row of tag chips in the note editor through real widgets with simulated clicks and
 * keys, then compares the result with what was stored. A case seeds notes with tags, opens one in
 * the editor, acts on the row or on the session, and reads the note back by its id. The entry
 * field stays hidden until the add button is clicked, so cases that type a tag click it first.
 * Other cases cover the accessibility tree, a trashed note, a rename made outside the row, and the
 * geometry of the row against the text below it.
 */
#include "core/ui/v_icon_button.h"
#include "features/editor/body/block_editor.h"
#include "features/editor/body/title_field.h"
#include "features/editor/screen/tag_chips.h"
#include "gui/editor/editor_gui_fixture.h"
#include "gui/editor/note_editor_fixture.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QCompleter>
#include <QLineEdit>
#include <QStringListModel>
#include <QTest>
#include <QTextFrame>

namespace velmo::testing {
namespace {

class TagChipsTest : public NoteEditorTest {
protected:
  // Saves the note a second time with its tags, so they are in the store before the editor opens
  // it.
  Note seedTagged(const QString& title, QStringList tags, bool trashed = false) {
    Note note = seedNote(title, page(para("hello")), trashed);
    note.tags = std::move(tags);
    session->store().saveNote(note);
    return note;
  }

  TagChips& chips() { return *editor->tagChips(); }
  QLineEdit& field() { return *chips().field(); }
  template <class T> T* chip(const QString& name) { return chips().findChild<T*>(name); }

  // A failed ASSERT returns from this helper only, and the calling test runs on.
  void clickAdd() {
    auto* add = chip<QWidget>(QStringLiteral("tag-add"));
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(add->isVisible());
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_TRUE(field().isVisible());
  }

  // Replaces whatever the field holds, so one call does not depend on text left by the one before.
  void enter(const QString& text) {
    field().setText(text);
    QTest::keyClick(&field(), Qt::Key_Return);
  }

  // Reads the completer's source list, not the matches for the typed prefix, so text in the field
  // does not narrow the result.
  QStringList offered() { return qobject_cast<QStringListModel*>(chips().completer()->model())->stringList(); }
};

TEST_F(TagChipsTest, TheFieldAddsTrimmedTagsOnceInAnyCaseCompletesFromTagsInUseAndBackspaceRemovesTheLast) {
  seedTagged(QStringLiteral("other"), {"work", "Plans 2027"});
  const Note note = seedTagged(QStringLiteral("T"), {});
  open(note.id);
  clickAdd();
  // The order is alphabetical, not the order in which the tags were seeded.
  EXPECT_EQ(offered(), (QStringList{"Plans 2027", "work"}));

  enter(QStringLiteral("  Home  "));
  EXPECT_EQ(stored(note.id).tags, QStringList{"Home"});
  EXPECT_TRUE(field().isVisible()) << "open for the next tag";
  EXPECT_TRUE(field().text().isEmpty());
  // Neither entry may change the list: "HOME" differs from "Home" only in case, and the spaces
  // trim to nothing.
  enter(QStringLiteral("HOME"));
  enter(QStringLiteral("   "));
  EXPECT_EQ(stored(note.id).tags, QStringList{"Home"});

  // A tag chosen from the completion list; it is offered no more once the note has it.
  QTest::keyClicks(&field(), QStringLiteral("WO"));
  QCompleter* completer = chips().completer();
  // "WO" has to match "work" whatever the case. Exactly one match also makes row 0 below the right
  // one to pick.
  ASSERT_EQ(completer->completionCount(), 1);
  completer->popup()->setCurrentIndex(completer->completionModel()->index(0, 0));
  QTest::keyClick(completer->popup(), Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_EQ(stored(note.id).tags, (QStringList{"Home", "work"}));
  EXPECT_TRUE(field().text().isEmpty());
  EXPECT_EQ(offered(), QStringList{"Plans 2027"});

  // At most 64 characters can be typed.
  field().clear();
  QTest::keyClicks(&field(), QString(70, u'x'));
  EXPECT_EQ(field().text().size(), 64);
  field().clear();

  // With the field empty, Backspace acts on the tags: "Home, work" becomes "Home", then nothing,
  // and the third press on an empty list must do no harm.
  QTest::keyClick(&field(), Qt::Key_Backspace);
  EXPECT_EQ(stored(note.id).tags, QStringList{"Home"});
  QTest::keyClick(&field(), Qt::Key_Backspace);
  QTest::keyClick(&field(), Qt::Key_Backspace);
  EXPECT_TRUE(stored(note.id).tags.isEmpty());

  QTest::keyClicks(&field(), QStringLiteral("x"));
  QTest::keyClick(&field(), Qt::Key_Escape);
  EXPECT_FALSE(field().isVisible());
  EXPECT_TRUE(chip<QWidget>(QStringLiteral("tag-add"))->isVisible());
  EXPECT_TRUE(stored(note.id).tags.isEmpty()) << "Escape drops what was typed";
}

TEST_F(TagChipsTest, LeavingTheFieldAddsWhatWasTypedAndAChipsRemoveButtonTakesItsTagOff) {
  const Note note = seedTagged(QStringLiteral("T"), {"a", "b"});
  open(note.id);
  clickAdd();
  QTest::keyClicks(&field(), QStringLiteral("c"));
  // Moving the focus to the title commits "c" without Return. Unlike Return, it also closes the
  // field.
  editor->title()->setFocus(Qt::MouseFocusReason);
  QCoreApplication::processEvents();
  EXPECT_EQ(stored(note.id).tags, (QStringList{"a", "b", "c"}));
  EXPECT_FALSE(field().isVisible());

  auto* remove = chip<VIconButton>(QStringLiteral("tag-chip-remove-a"));
  ASSERT_NE(remove, nullptr);
  QTest::mouseClick(remove, Qt::LeftButton);
  EXPECT_EQ(stored(note.id).tags, (QStringList{"b", "c"}));
  // A widget given to deleteLater() can still be found as a child until its deferred delete is
  // delivered, so that event is flushed before looking for the chip.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(chip<QWidget>(QStringLiteral("tag-chip-a")), nullptr);
}

// What a screen reader reaches walking down the tree from the editor, by the widget behind each element.
void collectElements(QAccessibleInterface& element, QHash<QObject*, QAccessibleInterface*>& found) {
  for (int i = 0; i < element.childCount(); ++i) {
    QAccessibleInterface* child = element.child(i);
    if (child == nullptr) continue;
    // Parent and child must agree on the index, since a reader may move between siblings by it.
    EXPECT_EQ(element.indexOfChild(child), i);
    // Elements with no object behind them are not recorded, but the walk still goes down through
    // them. No null key ever enters the hash.
    if (child->object() != nullptr) found.insert(child->object(), child);
    collectElements(*child, found);
  }
}

TEST_F(TagChipsTest, TheTitleAndTheTagsOverTheTextAreInTheTreeAScreenReaderWalksNamed) {
  const Note note = seedTagged(QStringLiteral("T"), {"work"});
  open(note.id);
  QHash<QObject*, QAccessibleInterface*> found;
  collectElements(*QAccessible::queryAccessibleInterface(editor.get()), found);
  const struct {
    QObject* widget;
    QString name;
  } expected[] = {
      {editor->title(), QStringLiteral("Название заметки")},
      {chip<QWidget>(QStringLiteral("tag-add")), QStringLiteral("Добавить тег")},
      {chip<QWidget>(QStringLiteral("tag-chip-remove-work")), QStringLiteral("Убрать тег «work»")},
  };
  for (const auto& e : expected) {
    // Must stop here on a miss: value() would return a null pointer for an absent key, and the
    // next line dereferences it. A chip that was not found is a null widget and fails here too.
    ASSERT_TRUE(found.contains(e.widget)) << e.name.toStdString();
    EXPECT_EQ(found.value(e.widget)->text(QAccessible::Name), e.name);
  }
}

TEST_F(TagChipsTest, ATrashedNoteShowsItsTagsWithoutWaysToChangeThem) {
  const Note note = seedTagged(QStringLiteral("T"), {"a"}, true);
  open(note.id);
  EXPECT_TRUE(chips().isVisible());
  ASSERT_NE(chip<QWidget>(QStringLiteral("tag-chip-a")), nullptr);
  // The remove button must not exist at all, whereas the add button exists but is hidden.
  EXPECT_EQ(chip<QWidget>(QStringLiteral("tag-chip-remove-a")), nullptr);
  EXPECT_FALSE(chip<QWidget>(QStringLiteral("tag-add"))->isVisible());
}

TEST_F(TagChipsTest, ATagRenamedElsewhereShowsAtOnceAndAnUnsavedTitleIsSavedWithoutUndoingIt) {
  const Note note = seedTagged(QStringLiteral("T"), {"work"});
  open(note.id);
  editor->title()->setFocus();
  // Puts the cursor after the "T" without selecting it, so typing "itle" gives "Title".
  editor->title()->end(false);
  QTest::keyClicks(editor->title(), QStringLiteral("itle"));
  // The rename has to arrive while the title is still unsaved, or the save further down would
  // prove nothing.
  ASSERT_TRUE(editor->isDirty());

  session->renameTag(QStringLiteral("work"), QStringLiteral("journeys abroad"));
  EXPECT_EQ(chips().tags(), QStringList{"journeys abroad"});
  QCoreApplication::processEvents();
  // Laid out again although the row kept its size: the longer chip whole, "+ Tag" after it, not over it.
  const QWidget* renamed = chip<QWidget>(QStringLiteral("tag-chip-journeys abroad"));
  ASSERT_NE(renamed, nullptr);
  EXPECT_EQ(renamed->size(), renamed->sizeHint());
  EXPECT_GT(chip<QWidget>(QStringLiteral("tag-add"))->x(), renamed->geometry().right());
  // Moves the clock on by the save delay so the pending title is written without a real wait. Had
  // the editor kept its old tags, this save would bring "work" back.
  clock->advance(NoteEditor::kSaveDelayMs);
  const Note saved = stored(note.id);
  EXPECT_EQ(saved.title, QStringLiteral("Title"));
  EXPECT_EQ(saved.tags, QStringList{"journeys abroad"});
}

TEST_F(TagChipsTest, TheTextStartsRightBelowTheChipsWhetherTheyWrapOrNot) {
  QStringList many;
  for (int i = 0; i < 12; ++i)
    many << QStringLiteral("tag number %1").arg(i);
  const Note wrapping = seedTagged(QStringLiteral("T"), many);
  const Note few = seedTagged(QStringLiteral("U"), {"work", "plans 2027"});
  struct Case {
    Note note;
    int width;
    bool wraps;
  };
  // The last case is the one with a single row, where space reserved for further rows would show
  // up as a gap.
  for (const Case& c : {Case{wrapping, 1200, true}, Case{wrapping, 420, true}, Case{few, 1200, false}}) {
    open(c.note.id, c.width);
    QCoreApplication::processEvents();
    const int textTop = static_cast<int>(editor->body()->document()->rootFrame()->frameFormat().topMargin());
    // The row's geometry is relative to its parent, so the parent's position is added before
    // comparing with the text margin.
    const QRect chipsBox = chips().geometry().translated(chips().parentWidget()->pos());
    EXPECT_EQ(chipsBox.height() > TagChips::kChipHeight, c.wraps) << "width " << c.width;
    EXPECT_LE(chipsBox.bottom(), textTop) << "width " << c.width;
    // QRect::bottom() is top + height - 1: a box at 100 that is 24 high ends at 123, so the text
    // may start anywhere from 123 to 139.
    EXPECT_LE(textTop - chipsBox.bottom(), 16) << "no room kept for lines the chips do not take, width " << c.width;
    EXPECT_LE(chip<QWidget>(QStringLiteral("tag-add"))->geometry().bottom(), chips().height()) << "width " << c.width;
  }
}

} // namespace
} // namespace velmo::testing
