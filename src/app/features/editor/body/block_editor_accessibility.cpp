#include "features/editor/body/block_decorations.h"
#include "features/editor/body/block_editor.h"
#include "features/editor/qtext/block_format.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>

namespace velmo {

namespace {

// The to-do blocks of the document, top to bottom.
std::vector<QTextBlock> todoBlocks(const QTextDocument& document, const BlockDecorations& decorations) {
  std::vector<QTextBlock> blocks;
  // A null area marks a block without a check box, so the list holds the boxes that have a place
  // on the page.
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    if (!decorations.checkBoxArea(block).isNull()) blocks.push_back(block);
  return blocks;
}

bool isChecked(const QTextBlock& block) {
  const BlockInfo info = blockInfo(block);
  const auto checked = info.data.find("checked");
  return checked != info.data.end() && checked->is_boolean() && checked->get<bool>();
}

} // namespace

std::vector<AccessibleCheck> BlockEditor::accessibleChecks() const {
  const BlockDecorations decorations(*document(), editorStyle());
  const QPointF scrolled(horizontalScrollBar()->value(), verticalScrollBar()->value());
  std::vector<AccessibleCheck> checks;
  for (const QTextBlock& block : todoBlocks(*document(), decorations)) {
    // From document to viewport coordinates: scrolled by 300, a box at y = 320 is reported at 20.
    const QRectF area = decorations.checkBoxArea(block).translated(-scrolled);
    checks.push_back({block.text().trimmed(), isChecked(block), area.toAlignedRect()});
  }
  return checks;
}

void BlockEditor::toggleAccessibleCheck(int index) {
  if (!isEditable()) return;
  const BlockDecorations decorations(*document(), editorStyle());
  const std::vector<QTextBlock> blocks = todoBlocks(*document(), decorations);
  // The caller's index may come from an older list, so it is checked against the boxes present
  // now.
  if (index < 0 || index >= static_cast<int>(blocks.size())) return;
  QTextCursor cursor(blocks[static_cast<std::size_t>(index)]);
  toggleTodoFaded(cursor, blocks[static_cast<std::size_t>(index)], false);
}

} // namespace velmo
