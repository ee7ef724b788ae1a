/*
 * Checks that a shown document can be turned into another one by changing only the blocks that
 * differ, with the caret left in place and the whole change as one undo step. Both entry points
 * run through the same cases: patchDocument takes parsed documents, patchDocumentText the stored
 * texts. Either one gets the state believed to be shown and the target, and returns whether it
 * could patch. A refusal must leave the document untouched.
 */
#include "features/editor/editing/document_patch.h"
#include "features/editor/qtext/text_document_writer.h"
#include "gui/editor/editor_gui_fixture.h"

#include <QTextDocument>

namespace velmo::testing {
namespace {

const std::string kImage = R"({"type":"image","data":{"url":"vn://blob/abc","align":"left","name":"p.png"}})";

using DocumentPatchTest = EditorGuiTest;

// Every case keeps the paragraph "keep" with the caret in it; the rest changes the way a merge from another device
// would change it.
TEST_F(DocumentPatchTest, StructuralChangesArePatchedInPlaceAsOneUndoStep) {
  const std::string keep = para("keep");
  // "shown" is loaded into the editor and also passed as the old state; "target" is what the patch
  // must reach.
  struct Case {
    const char* name;
    std::string shown, target;
  };
  // Tables get cases at the start, at the end and beside another table because a Qt text document
  // keeps ordinary blocks around a table, which inserting or removing one can easily leave behind
  // or swallow. In the code cases "a\\nb" is the JSON escape for a line break, so the text is two
  // lines in one block. The later rows combine several changes, so positions found for one must
  // still hold after another has been applied.
  const std::vector<Case> cases = {
      {"a nested item's text", blocks({bullet("one", bullet("two")), keep}),
       blocks({bullet("one", bullet("two 2")), keep})},
      {"a nested item added", blocks({bullet("one", bullet("two")), keep}),
       blocks({bullet("one", bullet("two") + "," + bullet("three")), keep})},
      {"a nested item removed", blocks({keep, bullet("one", bullet("two") + "," + bullet("three"))}),
       blocks({keep, bullet("one", bullet("three"))})},
      {"an item indented", blocks({bullet("one"), bullet("two"), keep}), blocks({bullet("one", bullet("two")), keep})},
      {"a code block's lines", blocks({code("a\\nb"), keep}), blocks({code("a\\nb\\nc"), keep})},
      {"a paragraph turned into a heading", blocks({para("t"), keep}), blocks({heading(2, "t"), keep})},
      {"a table's cell", blocks({keep, oneCellTable("c")}), blocks({keep, oneCellTable("d")})},
      {"a table inserted between paragraphs", blocks({para("a"), keep}), blocks({para("a"), oneCellTable("c"), keep})},
      {"a table removed between paragraphs", blocks({para("a"), oneCellTable("c"), keep}), blocks({para("a"), keep})},
      {"a table at the start removed", blocks({oneCellTable("c"), keep}), blocks({keep})},
      {"a table inserted at the start", blocks({keep}), blocks({oneCellTable("c"), keep})},
      {"a table added after a table", blocks({oneCellTable("a"), keep}),
       blocks({oneCellTable("a"), oneCellTable("b"), keep})},
      {"a table appended at the end", blocks({keep}), blocks({keep, oneCellTable("c")})},
      {"the last table replaced by a paragraph", blocks({keep, oneCellTable("c")}), blocks({keep, para("x")})},
      {"a paragraph replaced by a table", blocks({keep, para("x")}), blocks({keep, oneCellTable("c")})},
      {"an image replaced by an attachment", blocks({kImage, keep}), blocks({kAttachmentJson, keep})},
      {"an attachment removed at the start", blocks({kAttachmentJson, keep, kImage}), blocks({keep, kImage})},
      {"a divider inserted at the start", blocks({keep, para("b")}), blocks({kDividerJson, keep, para("b")})},
      {"the first paragraph removed", blocks({para("a"), keep}), blocks({keep})},
      {"a paragraph moved", blocks({para("a"), para("b"), keep, para("c")}),
       blocks({para("b"), para("a"), keep, para("c")})},
      {"changes far apart, a table and nested items between them",
       blocks({para("a"), oneCellTable("c"), bullet("one", bullet("two")), keep, para("y"), para("z")}),
       blocks(
           {para("a 2"), oneCellTable("c"), bullet("one", bullet("two 2")), keep, para("y"), para("z"), para("new")})},
      {"neighbouring paragraphs changed around a changed table",
       blocks({para("a"), para("b"), oneCellTable("c"), para("d"), keep, para("e")}),
       blocks({para("a 2"), para("b 2"), oneCellTable("c 2"), para("d 2"), keep, para("e 2")})},
      {"everything but the kept paragraph replaced", blocks({oneCellTable("t"), kImage, keep, code("c"), kDividerJson}),
       blocks({todo(true, "x"), keep, bullet("l", bullet("m")), oneCellTable("u")})},
  };
  // From the documents and from their stored texts, where only the top-level blocks that differ are read.
  for (const bool fromText : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (fromText ? " (texts)" : ""));
      load(c.shown);
      // The kept paragraph's position differs from case to case, so it is looked up by its text.
      QTextBlock kept = editor->document()->begin();
      while (kept.isValid() && kept.text() != QStringLiteral("keep"))
        kept = kept.next();
      ASSERT_TRUE(kept.isValid());
      QTextCursor caret(kept);
      // Two characters in, between "ke" and "ep". At either edge of the paragraph, a caret pushed
      // aside by a rebuild could pass for one that never moved.
      caret.setPosition(kept.position() + 2);
      editor->setTextCursor(caret);

      // Stops the case when the patch is refused, since nothing after it would mean anything.
      ASSERT_TRUE(fromText ? patchDocumentText(*editor->document(), c.shown, c.target)
                           : patchDocument(*editor->document(), DocJson::parse(c.shown), DocJson::parse(c.target)));
      EXPECT_EQ(json(), c.target);
      // Writes the target into an empty document for comparison. A stray blank block beside a
      // table might not show in the JSON, but it does show in the block count.
      QTextDocument fresh;
      toTextDocument(*NoteDocument::parse(c.target), fresh);
      EXPECT_EQ(editor->document()->blockCount(), fresh.blockCount()) << "blocks left over around the change";
      // Had the paragraph been deleted and inserted again, the caret would have ended at the edge
      // of the change; finding it at offset 2 shows that the text was left alone.
      EXPECT_EQ(editor->textCursor().block().text(), QStringLiteral("keep"));
      EXPECT_EQ(editor->textCursor().positionInBlock(), 2);

      // However many places the patch touched, they have to form one edit block, or this undo
      // would stop halfway.
      editor->document()->undo();
      EXPECT_EQ(json(), c.shown) << "one undo step takes the change back";
    }
}

// When patching is refused, the caller still has the old document intact and can fall back on
// another way of showing the new one.
TEST_F(DocumentPatchTest, RefusesWhatItCannotPatchAndLeavesTheDocumentAlone) {
  const std::string shown = blocks({para("a"), para("b")});
  // Here "shown" is what the caller claims; the editor is loaded with the outer page of "a" and
  // "b" every time.
  struct Case {
    const char* name;
    std::string shown, target;
  };
  // The first row claims a page with "a" alone, so the old state does not match the editor. The
  // second changes the page's own data, not just its blocks. The third has no document in it, and
  // the last would leave a page without blocks.
  const std::vector<Case> cases = {
      {"the document shows something else", blocks({para("a")}), blocks({para("c")})},
      {"the page itself differs", shown,
       R"({"document":{"type":"page","children":[)" + para("a") + R"(],"data":{"x":1}}})"},
      {"no document", shown, R"({"nodocument":1})"},
      {"no blocks left", shown, page("")},
  };
  for (const bool fromText : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (fromText ? " (texts)" : ""));
      load(shown);
      EXPECT_FALSE(fromText ? patchDocumentText(*editor->document(), c.shown, c.target)
                            : patchDocument(*editor->document(), DocJson::parse(c.shown), DocJson::parse(c.target)));
      // Returning false is not enough: a patch that gave up halfway would show here.
      EXPECT_EQ(json(), shown);
    }
}

} // namespace
} // namespace velmo::testing
