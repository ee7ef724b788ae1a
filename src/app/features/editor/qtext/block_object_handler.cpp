/*
 * Gives the single object character of an atomic block its size and paints it. Qt calls
 * intrinsicSize() during layout and drawObject() during painting; both ask the content view first
 * and fall back to a plain box or line when it declines. The view is held by a QPointer, so a
 * destroyed view brings the fallback back. The handler has to be registered with the document's
 * current layout for any of this to happen.
 */
#include "features/editor/qtext/block_object_handler.h"

#include "features/editor/qtext/block_format.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>

namespace velmo {
namespace {

constexpr qreal kFallbackWidth = 600;

qreal heightOf(std::optional<BlockType> type) {
  if (type == BlockType::divider) return 10;
  if (type == BlockType::image) return 160;
  if (type == BlockType::attachment) return 58;
  return 40;
}

// The stored name when the block has one, else its stored type: an unknown block says what it is.
QString captionOf(const QTextBlock& block) {
  const BlockInfo info = blockInfo(block);
  // blockInfo() turns data that is not an object into an empty one, so an unreadable block falls
  // through to its type name.
  if (const auto name = info.data.find("name"); name != info.data.end() && name->is_string()) {
    return QString::fromStdString(name->get<std::string>());
  }
  return info.type;
}

} // namespace

BlockObjectHandler::BlockObjectHandler(QObject* parent) : QObject(parent) {}

QSizeF BlockObjectHandler::intrinsicSize(QTextDocument* doc, int posInDocument, const QTextFormat& /*format*/) {
  const QTextBlock block = doc->findBlock(posInDocument);
  // A text width of 800 with a margin of 4 leaves 800 - 8 - 4 = 788. A document without a text
  // width uses 600, and the result never drops below 40.
  const qreal width =
      qMax<qreal>(doc->textWidth() > 0 ? doc->textWidth() - 2 * doc->documentMargin() - 4 : kFallbackWidth, 40);
  if (view_) {
    if (const std::optional<QSizeF> size = view_->contentSize(block, width)) return *size;
  }
  return {width, heightOf(blockType(block))};
}

void BlockObjectHandler::drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int posInDocument,
                                    const QTextFormat& /*format*/) {
  const QTextBlock block = doc->findBlock(posInDocument);
  if (view_) {
    // Whatever the view changes on the painter is undone before the fallback or the rest of the
    // document is painted.
    painter->save();
    const bool painted = view_->paintContent(*painter, rect, block);
    painter->restore();
    if (painted) return;
  }
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  if (blockType(block) == BlockType::divider) {
    painter->setPen(QPen(QColor(255, 255, 255, 31), 1));
    painter->drawLine(QPointF(rect.left(), rect.center().y()), QPointF(rect.right(), rect.center().y()));
  } else {
    painter->setPen(QPen(QColor(255, 255, 255, 20), 1));
    painter->setBrush(QColor(0x1E, 0x05, 0x0F, 0x73));
    // Moving the edges in by half the pen width keeps the 1 pixel outline inside the rectangle.
    painter->drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter->setPen(QColor(0xF5, 0xE6, 0xEA));
    painter->drawText(rect.adjusted(14, 0, -14, 0), Qt::AlignVCenter | Qt::AlignLeft, captionOf(block));
  }
  painter->restore();
}

void installBlockObjectHandler(QTextDocument& document) {
  QAbstractTextDocumentLayout* layout = document.documentLayout();
  // Handlers are registered per layout, so a new layout has none even though the document still
  // owns one.
  if (layout->handlerForObject(kBlockObjectType) != nullptr) return;
  // A document whose layout was replaced (for instance by the editor widget) gets its existing handler again.
  auto* handler = document.findChild<BlockObjectHandler*>(QString(), Qt::FindDirectChildrenOnly);
  if (handler == nullptr) handler = new BlockObjectHandler(&document); // owned by the document
  layout->registerHandler(kBlockObjectType, handler);
}

void setAtomicContentView(QTextDocument& document, AtomicContentView* view) {
  installBlockObjectHandler(document);
  // Nothing is found when the layout already had a handler that is not a direct child of the
  // document; the view is then not set.
  if (auto* handler = document.findChild<BlockObjectHandler*>(QString(), Qt::FindDirectChildrenOnly)) {
    handler->setContentView(view);
  }
}

} // namespace velmo
