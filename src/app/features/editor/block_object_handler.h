#pragma once

#include <QObject>
#include <QTextObjectInterface>

class QTextDocument;

namespace velmo {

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
};

// Registers one handler (owned by the document) for the atomic-block object type with the document's current layout;
// call it again after giving the document a new layout. Repeated calls do nothing more.
void installBlockObjectHandler(QTextDocument& document);

} // namespace velmo
