/*
 * Checks the way between stored notes and QTextDocument in both directions, and the writer that
 * keeps converted blocks from one save to the next. The corpus documents must come back letter for
 * letter, and smaller tests pin down how code, tables, nesting and atomic blocks look inside Qt.
 * For the writer, a plain fromTextDocument() read is the reference: after each of a chain of
 * edits, both must give the same text. The edits build on each other, so their order matters.
 */
#include "core/document/block_nodes.h"
#include "core/store/model.h"
#include "features/editor/editing/block_commands.h"
#include "features/editor/editing/block_editing.h"
#include "features/editor/qtext/block_format.h"
#include "features/editor/qtext/block_object_handler.h"
#include "features/editor/qtext/stored_text_writer.h"
#include "features/editor/qtext/text_document_reader.h"
#include "features/editor/qtext/text_document_writer.h"
#include "unit/document/document_corpus.h"
#include "unit/editor/test_support.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextDocumentLayout>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <functional>
#include <gtest/gtest.h>

namespace velmo {
namespace {

class CorpusRoundTrip : public ::testing::TestWithParam<test::CorpusDocument> {
protected:
  void SetUp() override { test::ensureGuiApp(); }
};

TEST_P(CorpusRoundTrip, StoredFormIsStableAndSurvivesTheEditor) {
  const auto& input = GetParam().json;
  const auto note = NoteDocument::parse(input);
  ASSERT_TRUE(note.has_value());
  // The checks below compare with the input text, which only works if writing the parsed note
  // gives the same text in the first place.
  EXPECT_EQ(note->toText(), input) << "the corpus must be in the written form";

  QTextDocument document;
  toTextDocument(*note, document);
  EXPECT_EQ(fromTextDocument(document).toText(), input);

  // Twice through the editor changes nothing either (formats left by the first pass read back the same).
  QTextDocument again;
  toTextDocument(fromTextDocument(document), again);
  EXPECT_EQ(fromTextDocument(again).toText(), input);

  // The saving writer gives the same text, the second time from the blocks it kept, and the store's plain text.
  Note stored;
  // The store's own model computes the plain text here, so the writer is held to the same result
  // as the store.
  stored.doc = Json::parse(input);
  StoredTextWriter writer(document);
  // The same writer serves both passes; a new one in each pass would have no kept blocks to draw
  // on.
  for (int pass = 0; pass < 2; ++pass) {
    const StoredTextWriter::Result written = writer.write();
    EXPECT_EQ(written.json, input) << "pass " << pass;
    EXPECT_EQ(written.plainText, stored.plainText()) << "pass " << pass;
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusRoundTrip, ::testing::ValuesIn(test::documentCorpus()),
                         [](const auto& info) { return info.param.name; });

class ConverterLayout : public ::testing::Test {
protected:
  void SetUp() override { test::ensureGuiApp(); }

  static NoteDocument parse(const char* json) {
    auto note = NoteDocument::parse(json);
    // An ASSERT cannot be used in a function that returns a value, so a failed parse is recorded
    // and the test goes on with an empty note.
    EXPECT_TRUE(note.has_value());
    return note.value_or(NoteDocument{});
  }
};

TEST_F(ConverterLayout, CodeBlockIsOneBlockWithLineSeparators) {
  QTextDocument document;
  toTextDocument(
      parse(R"j({"document":{"type":"page","children":[{"type":"code","data":{"delta":[{"insert":"a\nb"}]}}]}})j"),
      document);
  ASSERT_EQ(document.blockCount(), 1);
  // The stored line feed becomes U+2028 because Qt would start a new block at a plain newline, and
  // the code would fall apart into two.
  EXPECT_EQ(document.firstBlock().text(), QStringLiteral(u"a\u2028b"));
}

TEST_F(ConverterLayout, AtomicBlocksAreOneObjectCharacterWithAHandler) {
  QTextDocument document;
  NoteDocument note;
  note.root.children = {dividerNode(), blobImageNode("id-1", "a.png"), attachmentNode("id-2", "text/plain", "a", 3)};
  toTextDocument(note, document);
  ASSERT_EQ(document.blockCount(), 3);
  for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
    EXPECT_TRUE(isAtomicBlock(block));
    // The length counts the object character and the block separator, hence 2.
    EXPECT_EQ(block.length(), 2) << "offsets 0 and 1 are the block's start and end";
  }
  EXPECT_NE(document.documentLayout()->handlerForObject(kBlockObjectType), nullptr);
  // Laying the document out asks the handler for sizes and must not fail.
  document.setTextWidth(500);
  EXPECT_GT(document.size().height(), 0);

  // A widget may give the document a layout of its own; the handler is registered with it again.
  document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
  // Object handlers belong to the layout, so a new layout starts without the one registered
  // before.
  EXPECT_EQ(document.documentLayout()->handlerForObject(kBlockObjectType), nullptr);
  installBlockObjectHandler(document);
  EXPECT_NE(document.documentLayout()->handlerForObject(kBlockObjectType), nullptr);
  // Installing a second time must not pile up handlers as children of the document.
  EXPECT_EQ(document.findChildren<BlockObjectHandler*>().size(), 1);
}

TEST_F(ConverterLayout, NestingIsADepthProperty) {
  QTextDocument document;
  // If the corpus lost this entry, the document would stay one empty block and the list of depths
  // below would not match.
  for (const auto& entry : test::documentCorpus()) {
    if (entry.name == "lists_nested_three_deep") toTextDocument(parse(entry.json.c_str()), document);
  }
  std::vector<int> depths;
  for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
    depths.push_back(blockInfo(block).depth);
  }
  EXPECT_EQ(depths, (std::vector<int>{0, 1, 2, 3, 3, 3, 3, 2, 1, 0}));
}

TEST_F(ConverterLayout, TableIsAGridWhoseEditsAreWrittenBack) {
  QTextDocument document;
  NoteDocument note;
  note.root.children = {tableNode()};
  toTextDocument(note, document);
  // value(0) gives null when there is no child frame, and the cast passes it on to the assertion.
  auto* table = qobject_cast<QTextTable*>(document.rootFrame()->childFrames().value(0));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rows(), 2);
  EXPECT_EQ(table->columns(), 2);
  table->cellAt(1, 0).firstCursorPosition().insertText(QStringLiteral("r1c0"));
  table->appendRows(1);

  const Block written = fromTextDocument(document).root.children.at(0);
  EXPECT_EQ(written.data["rowsLen"], 3);
  // Three rows of two columns make six cells, stored column by column: the index is column * 3 +
  // row. Cell (row 1, column 0) is therefore child 1, and cell (row 2, column 1) is child 5.
  ASSERT_EQ(written.children.size(), 6U);
  EXPECT_EQ(written.children[1].data.dump(), R"j({"colPosition":0,"rowPosition":1})j");
  EXPECT_EQ(written.children[1].children.at(0).toJson().dump(),
            R"j({"type":"paragraph","data":{"delta":[{"insert":"r1c0"}]}})j");
  EXPECT_EQ(written.children[5].data.dump(), R"j({"colPosition":1,"rowPosition":2})j");
  EXPECT_TRUE(isCompleteTable(written));
}

TEST_F(ConverterLayout, StylesChangedInQtAreWrittenAsAttributes) {
  QTextDocument document;
  toTextDocument(parse(R"j({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[)j"
                       R"j({"insert":"ab","attributes":{"bold":true,"href":"https://x.y"}}]}}]}})j"),
                 document);
  QTextCursor cursor(&document);
  // Positions 1 to 2 cover just the "b", so the run has to be split in two when it is written.
  cursor.setPosition(1);
  cursor.setPosition(2, QTextCursor::KeepAnchor);
  // A merge changes only the properties that are set, so the weight, the anchor flag and the link
  // must be overwritten explicitly. The reader then has to leave them out instead of writing bold
  // as false.
  QTextCharFormat plain;
  plain.setFontWeight(QFont::Normal);
  plain.setFontItalic(true);
  plain.setAnchor(false);
  plain.setAnchorHref(QString());
  cursor.mergeCharFormat(plain);
  EXPECT_EQ(
      fromTextDocument(document).toText(),
      R"j({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[)j"
      R"j({"insert":"a","attributes":{"bold":true,"href":"https://x.y"}},{"insert":"b","attributes":{"italic":true}}]}}]}})j");
}

// Returns the first block in document order that contains the text, so edits that change text also
// change what later searches find. With no match it records a failure and still gives a block, so
// the caller can go on.
QTextBlock blockWith(const QTextDocument& document, const QString& text) {
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    if (block.text().contains(text)) return block;
  }
  ADD_FAILURE() << "no block with " << text.toStdString();
  return document.lastBlock();
}

// The offsets count from the start of the block; the anchor stays at from and the caret ends at
// to.
QTextCursor selecting(const QTextBlock& block, int from, int to) {
  QTextCursor cursor(block);
  cursor.setPosition(block.position() + from);
  cursor.setPosition(block.position() + to, QTextCursor::KeepAnchor);
  return cursor;
}

// How the writer came to keep blocks before an edit: from the save before it, or prepared ahead of the save with
// the edit landing halfway through the preparation.
enum class KeptBy { save, preparation };

class StoredTextWriterEdits : public ::testing::TestWithParam<KeptBy> {
protected:
  void SetUp() override { test::ensureGuiApp(); }
};

// Edits one after another on the same document and the same writer: after each, the text the writer keeps blocks
// for is the text read afresh, so no kept block outlives its change.
TEST_P(StoredTextWriterEdits, FollowEveryKindOfEdit) {
  const auto& corpus = test::documentCorpus();
  const auto find = [&](const std::string& name) {
    // The result is used without a check for the end, so the name has to be in the corpus.
    return std::find_if(corpus.begin(), corpus.end(), [&](const auto& entry) { return entry.name == name; })->json;
  };
  NoteDocument note = NoteDocument::parse(find("lists_nested_three_deep")).value();
  // The table document is appended to the nested lists, so one chain of edits can reach lists,
  // to-dos and cells alike.
  NoteDocument tables = NoteDocument::parse(find("table_nested_in_list")).value();
  for (auto& block : tables.root.children)
    note.root.children.push_back(std::move(block));
  QTextDocument document;
  toTextDocument(note, document);
  StoredTextWriter writer(document);

  // The entries run in this order on one document. A cursor made from a block stands at its start,
  // so "fourth" becomes "3rd, fourth", which the split looks for later. The quiet edit blocks the
  // document's signals, so no change is announced and clear() has to make the writer forget its
  // blocks. The undo entries at the end take back steps made by the entries before them.
  const std::vector<std::pair<const char*, std::function<void()>>> edits = {
      {"typing at the end of a block", [&] { QTextCursor(blockWith(document, "third")).insertText("3rd, "); }},
      {"letters replaced by as many others",
       [&] { selecting(blockWith(document, "done item"), 0, 4).insertText("DONE"); }},
      {"an edit nobody is told of, then clear()",
       [&] {
         const QSignalBlocker quiet(&document);
         QTextCursor(blockWith(document, "open")).insertText("quiet ");
         writer.clear();
       }},
      {"typing the same again elsewhere", [&] { QTextCursor(blockWith(document, "fourth")).insertText("3rd, "); }},
      {"bold over a part",
       [&] {
         QTextCharFormat bold;
         bold.setFontWeight(QFont::Bold);
         selecting(blockWith(document, "fourth"), 1, 3).mergeCharFormat(bold);
       }},
      {"link over a part of another block",
       [&] {
         QTextCharFormat link;
         link.setAnchor(true);
         link.setAnchorHref(QStringLiteral("https://example.com"));
         selecting(blockWith(document, "open"), 0, 2).mergeCharFormat(link);
       }},
      {"block type",
       [&] {
         setTextBlockType(blockWith(document, "deep"), "heading", DocJson{{"level", 2}});
       }},
      {"to-do toggled",
       [&] {
         QTextCursor cursor(&document);
         toggleTodo(cursor, blockWith(document, "open"), false);
       }},
      {"outdent",
       [&] {
         QTextCursor cursor(blockWith(document, "fourth"));
         changeDepth(cursor, -1);
       }},
      {"split", [&] { QTextCursor(blockWith(document, "3rd, fourth")).insertBlock(); }},
      {"block removed",
       [&] {
         QTextCursor cursor = selecting(blockWith(document, "before"), 0, 6);
         cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
         cursor.removeSelectedText();
       }},
      {"table cell typed", [&] { QTextCursor(blockWith(document, "2")).insertText("two "); }},
      {"table row added",
       [&] {
         auto* table = qobject_cast<QTextTable*>(document.rootFrame()->childFrames().value(0));
         ASSERT_NE(table, nullptr);
         table->appendRows(1);
       }},
      {"undo", [&] { document.undo(); }},
      {"undo again", [&] { document.undo(); }},
      {"redo", [&] { document.redo(); }},
  };
  // This first write also fills the writer, so in the save variant the first edit already meets
  // kept blocks.
  std::string previous = writer.write().json;
  for (const auto& [name, edit] : edits) {
    int next = -1;
    // The preparation starts over for each edit and covers about half the blocks. A result above 0
    // is the block to go on from, which shows that the edit really lands in the middle.
    if (GetParam() == KeptBy::preparation) {
      writer.clear();
      next = writer.prepare(0, document.blockCount() / 2);
      ASSERT_GT(next, 0) << name;
    }
    edit();
    // Finishes the preparation in small steps until it returns a negative number. In the save
    // variant next is still -1, so nothing happens here.
    while (next >= 0)
      next = writer.prepare(next, 3);
    const std::string fresh = fromTextDocument(document).toText();
    // Guards the test itself: an edit without effect would let stale blocks pass the comparison
    // below.
    EXPECT_NE(fresh, previous) << name << ": the edit changed nothing";
    const StoredTextWriter::Result written = writer.write();
    EXPECT_EQ(written.json, fresh) << name;
    Note stored;
    stored.doc = Json::parse(fresh);
    EXPECT_EQ(written.plainText, stored.plainText()) << name;
    // Each edit is measured against the state the one before it left, not against the start.
    previous = fresh;
  }
}

INSTANTIATE_TEST_SUITE_P(KeptBy, StoredTextWriterEdits, ::testing::Values(KeptBy::save, KeptBy::preparation),
                         [](const auto& info) { return info.param == KeptBy::save ? "save" : "preparation"; });

// Preparing a whole document leaves every block outside tables with its converted form, tables in between
// included, and writing afterwards gives the text read afresh.
TEST(StoredTextWriter, PreparesEveryBlockOutsideTables) {
  test::ensureGuiApp();
  const auto& corpus = test::documentCorpus();
  const auto tables = std::find_if(corpus.begin(), corpus.end(),
                                   [](const auto& entry) { return entry.name == "table_nested_in_list"; });
  ASSERT_NE(tables, corpus.end());
  QTextDocument document;
  toTextDocument(NoteDocument::parse(tables->json).value(), document);
  // Without a table in the document the step count below would prove nothing.
  ASSERT_FALSE(document.rootFrame()->childFrames().isEmpty());
  StoredTextWriter writer(document);

  int steps = 0;
  // Asks for one block at a time, so the number of calls shows how much each one covered.
  for (int next = 0; next >= 0; next = writer.prepare(next, 1))
    ++steps;
  int outside = 0;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    if (tableOf(block) != nullptr) continue;
    ++outside;
    // The converted form is kept as the block's user data, so null would mean that the preparation
    // passed the block by.
    EXPECT_NE(block.userData(), nullptr) << "block " << block.blockNumber();
  }
  // With one call per block the two numbers would be equal; the cells of a table taken together
  // make it fewer.
  EXPECT_LT(steps, document.blockCount()) << "a table is one step";
  // The lower bound holds because each block outside tables needs a call of its own when the
  // budget is 1.
  EXPECT_GE(steps, outside);
  EXPECT_EQ(writer.write().json, fromTextDocument(document).toText());
}

} // namespace
} // namespace velmo
