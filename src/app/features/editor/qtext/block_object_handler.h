#pragma once

#include <QObject>
#include <QPointer>
#include <QTextObjectInterface>
#include <optional>

class QTextBlock;
class QTextDocument;

namespace velmo {

// Supplies size and content of the atomic blocks it knows (pictures, attachment cards); the handler keeps its plain
// box for every other block.
class AtomicContentView : public QObject {
  Q_OBJECT

public:
  using QObject::QObject;
  // The size of the block's content at the given available width, or none when this view does not draw the block.
  virtual std::optional<QSizeF> contentSize(const QTextBlock& block, qreal width) = 0;
  // Paints the block's content into `rect` (document coordinates); false when this view does not draw the block.
  virtual bool paintContent(QPainter& painter, const QRectF& rect, const QTextBlock& block) = 0;
};

// Lays out and paints the one object character that stands for an image, attachment, divider or a block kept whole.
// The editor screen draws the real cards on top; this gives every atomic block a box of the right size.
class BlockObjectHandler : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)

public:
  explicit BlockObjectHandler(QObject* parent = nullptr);

  QSizeF intrinsicSize(QTextDocument* doc, int posInDocument, const QTextFormat& format) override;
  void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int posInDocument,
                  const QTextFormat& format) override;

  void setContentView(AtomicContentView* view) { view_ = view; }

private:
  QPointer<AtomicContentView> view_;
};

// Registers one handler (owned by the document) for the atomic-block object type with the document's current layout;
// call it again after giving the document a new layout. Repeated calls do nothing more.
void installBlockObjectHandler(QTextDocument& document);
// Hands the document's atomic blocks to `view` (nullptr: back to the plain boxes); installs the handler when needed.
void setAtomicContentView(QTextDocument& document, AtomicContentView* view);

} // namespace velmo
