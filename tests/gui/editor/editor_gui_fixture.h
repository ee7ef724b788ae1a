/*
 * Builds stored documents as JSON strings and puts a block editor that holds one on screen. The
 * builder functions nest: block strings are joined into a page, load() parses the page into the
 * editor, and json() reads the editor's document back as text. Tests compare that text as a
 * string, so the key order written by the builders matters as much as the values. The caret
 * helpers share one way of counting, by stored block, with fillers left out.
 */
#pragma once

#include "features/editor/body/block_editor.h"
#include "features/editor/qtext/block_format.h"
#include "gui/ui/kit_gui_fixture.h"
#include "support/named_widgets.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <memory>
#include <string>

namespace velmo::testing {

// Stored JSON of small documents, written the way the editor writes them.
inline std::string page(const std::string& children) {
  return R"({"document":{"type":"page","children":[)" + children + "]}}";
}
inline std::string runs(const std::string& text) {
  // Text goes into the JSON unescaped, so the caller escapes it: a line break inside a run is
  // written "a\\nb" in C++ source. Empty text gives an empty array, not a run with an empty
  // insert.
  return text.empty() ? "[]" : R"([{"insert":")" + text + R"("}])";
}
inline std::string para(const std::string& text = "") {
  return R"({"type":"paragraph","data":{"delta":)" + runs(text) + "}}";
}
inline std::string bullet(const std::string& text = "", const std::string& children = "") {
  // The "children" key is left out when there are none, so a flat item and a nested one differ by
  // more than an empty array.
  return R"({"type":"bulleted_list",)" + (children.empty() ? "" : R"("children":[)" + children + "],") +
         R"("data":{"delta":)" + runs(text) + "}}";
}
inline std::string todo(bool checked, const std::string& text = "") {
  return R"({"type":"todo_list","data":{"checked":)" + std::string(checked ? "true" : "false") + R"(,"delta":)" +
         runs(text) + "}}";
}
inline std::string heading(int level, const std::string& text = "") {
  return R"({"type":"heading","data":{"delta":)" + runs(text) + R"(,"level":)" + std::to_string(level) + "}}";
}
inline std::string code(const std::string& text = "") {
  return R"({"type":"code","data":{"delta":)" + runs(text) + "}}";
}
inline const std::string kDividerJson = R"({"type":"divider"})";
inline std::string tableCell(int column, int row, const std::string& text = "") {
  return R"({"type":"table/cell","children":[)" + para(text) + R"(],"data":{"colPosition":)" + std::to_string(column) +
         R"(,"rowPosition":)" + std::to_string(row) + "}}";
}
inline std::string table(int columns, int rows, const std::string& cells) {
  return R"({"type":"table","children":[)" + cells + R"(],"data":{"colsLen":)" + std::to_string(columns) +
         R"(,"rowsLen":)" + std::to_string(rows) +
         R"(,"colDefaultWidth":160.0,"rowDefaultHeight":40.0,"colMinimumWidth":40.0}})";
}
inline std::string oneCellTable(const std::string& text) {
  return table(1, 1, tableCell(0, 0, text));
}
inline const std::string kAttachmentJson =
    R"({"type":"attachment","data":{"blobId":"b1","name":"f.pdf","size":12,"mime":"application/pdf"}})";
// Blocks joined as the children of a page.
inline std::string blocks(std::initializer_list<std::string> parts) {
  std::string out;
  // A comma goes in once out holds text, so parts A and B give "A,B" and an empty list gives a
  // page without children.
  for (const std::string& part : parts)
    out += (out.empty() ? "" : ",") + part;
  return page(out);
}

using test::typeText;

// A block editor on screen, offscreen, with a document and the caret placed at a stored block and offset.
class EditorGuiTest : public KitGuiTest {
protected:
  void SetUp() override {
    editor = std::make_unique<BlockEditor>();
    editor->resize(700, 500);
    editor->show();
  }

  void load(const std::string& json) { editor->setContent(*NoteDocument::parse(json)); }

  // Stored blocks only: Qt's untyped filler blocks around tables are skipped.
  QTextBlock storedBlock(int index) const {
    int seen = 0;
    for (QTextBlock block = editor->document()->firstBlock(); block.isValid(); block = block.next()) {
      if (isFillerBlock(block)) continue;
      // seen is compared before it is raised and fillers never reach it: with a filler between two
      // stored blocks, index 1 gives the third Qt block.
      if (seen++ == index) return block;
    }
    return {};
  }

  void caretAt(int block, int offset) {
    QTextCursor cursor(editor->document());
    cursor.setPosition(storedBlock(block).position() + offset);
    editor->setTextCursor(cursor);
  }

  void caretAtEnd(int block) {
    const QTextBlock target = storedBlock(block);
    // length() counts the block separator, so "abc" has length 4 and the caret goes to offset 3.
    caretAt(block, target.length() - 1);
  }

  int caretBlock() const {
    const QTextBlock at = editor->textCursor().block();
    for (int i = 0;; ++i) {
      const QTextBlock block = storedBlock(i);
      // storedBlock() gives an invalid block past the last stored one, which ends the loop; -1
      // then means that the caret stands in a filler.
      if (!block.isValid()) return -1;
      if (block == at) return i;
    }
  }

  std::string json() const { return editor->content().toText(); }

  void type(const QString& text) const { typeText(editor.get(), text); }

  std::unique_ptr<BlockEditor> editor;
};

} // namespace velmo::testing
