#pragma once

#include "features/editor/body/editor_style.h"

#include <QRectF>
#include <functional>

class QPainter;
class QTextBlock;
class QTextDocument;

namespace velmo {

class CheckBoxAnimations;

// Paints what the program draws around the text of blocks: the code box and quote bar behind the text, and the
// bullets, numbers, to-do check boxes and placeholders in front of it. Coordinates are the document's.
class BlockDecorations {
public:
  BlockDecorations(const QTextDocument& document, const EditorStyle& style);

  // Blocks whose layout meets `area`, in document order, skipping table cells.
  void forEachVisible(const QRectF& area, const std::function<void(const QTextBlock&)>& visit) const;

  void paintBehind(QPainter& painter, const QRectF& area) const;
  // `caretBlock`: the block whose empty paragraph shows its placeholder (-1: none). `fades`: check boxes that are
  // turning from one look into the other (none: every box shows its state).
  void paintInFront(QPainter& painter, const QRectF& area, int caretBlock,
                    const CheckBoxAnimations* fades = nullptr) const;

  // The 28 × 28 tap area of a to-do item's check box, in document coordinates; empty for other blocks.
  QRectF checkBoxArea(const QTextBlock& block) const;
  // The first line of a block's text, in document coordinates.
  QRectF firstLine(const QTextBlock& block) const;

private:
  QRectF textLines(const QTextBlock& block) const;
  int numberOf(const QTextBlock& block) const;
  // `checkedShare`: 0 the unchecked look, 1 the checked one, between them a blend of both.
  void paintCheckBox(QPainter& painter, const QRectF& area, qreal checkedShare) const;

  const QTextDocument& document_;
  const EditorStyle& style_;
};

// The placeholder of an empty block of `type` (the paragraph's too), in the current language.
QString placeholderFor(const QString& type);

} // namespace velmo
