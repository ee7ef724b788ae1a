#pragma once

#include "core/system/liveness.h"
#include "features/editor/attachment_services.h"
#include "features/editor/block_object_handler.h"

#include <QHash>
#include <QImage>
#include <QRectF>
#include <QSet>
#include <QSize>
#include <QString>
#include <QTimer>
#include <optional>
#include <qcoro/qcorotask.h>

class QKeyEvent;
class QTextBlock;
class QWidget;

namespace velmo {

class BlockEditor;

// The content of the editor's picture and attachment blocks. A picture asks for its file once per blob id, decodes
// it on a worker thread and shows a loading frame meanwhile, the picture when it arrives (scaled to the width, at most
// 520 high, never enlarged) or an error frame with Retry. An attachment card shows the file's icon, name, type and
// size with Open and Save as buttons, which are hit-tested here.
class AttachmentViews : public AtomicContentView {
  Q_OBJECT

public:
  enum class PictureState { loading, loaded, failed };

  static constexpr qreal kLoadingHeight = 160;
  static constexpr qreal kErrorHeight = 96;
  static constexpr qreal kMaxPictureHeight = 520;
  static constexpr qreal kCardHeight = 64;
  static constexpr int kButtonSize = 34;

  AttachmentViews(BlockEditor& editor, AttachmentServices services);
  ~AttachmentViews() override;

  // Forgets every picture and asks again through the new services.
  void setServices(AttachmentServices services);
  const AttachmentServices& services() const { return services_; }

  // The state of the picture shown for a block's "url" (a blob URL or a web address); none before it was shown.
  std::optional<PictureState> pictureState(const QString& url) const;
  // Asks for the picture of `url` again (the Retry button).
  void retry(const QString& url);

  // Where the Open / Save as / Retry buttons of the block at `position` were last painted (document coordinates).
  enum class Button { open, save, retry };
  std::optional<QRectF> buttonRect(int position, Button button) const;
  // Runs a button as a click on it does; false when the block has no such enabled button.
  bool press(int position, Button button);

  std::optional<QSizeF> contentSize(const QTextBlock& block, qreal width) override;
  bool paintContent(QPainter& painter, const QRectF& rect, const QTextBlock& block) override;

signals:
  void pictureStateChanged(const QString& url);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  struct Picture {
    PictureState state = PictureState::loading;
    QImage image;  // decoded at most at the size it can be shown
    QSize natural; // the picture's own size, for the layout
    quint64 request = 0;
  };
  struct Card {
    QString blobId;
    QString name;
    qint64 size = 0;
  };
  struct Hit {
    int position = -1;
    Button button = Button::open;
    bool operator==(const Hit&) const = default;
  };

  Picture& pictureFor(const QString& url, qreal width);
  void startRequest(const QString& url, Picture& picture);
  QCoro::Task<> load(QString url, quint64 request, QSize bound);
  void finish(const QString& url, quint64 request, PictureState state, QImage image, QSize natural);
  void relayout(const QString& url);
  void relayoutPending();
  QSizeF pictureSize(const Picture& picture, qreal width) const;
  std::optional<Hit> hitAt(const QPointF& documentPoint) const;
  void setHovered(const std::optional<Hit>& hit);
  bool isHovered(const QTextBlock& block, Button button) const;
  bool activateAtCaret(const QKeyEvent& key);
  void updateSpinners();

  BlockEditor& editor_;
  const QObject* const editorObject_; // both recognised without asking the editor, which may be half destroyed
  QWidget* const viewport_;
  AttachmentServices services_;
  QHash<QString, Picture> pictures_;
  QHash<int, QRectF> painted_; // object position → rectangle of its last paint
  std::optional<Hit> hovered_;
  Qt::CursorShape cursorBeforeHover_ = Qt::IBeamCursor;
  quint64 nextRequest_ = 0;
  qreal width_ = 600; // the available width at the last layout; pictures are decoded at most at that size
  QTimer spinner_;
  QSet<QString> pendingLayout_; // pictures whose size changed since their blocks were last laid out
  QTimer layoutSoon_;
  qreal phase_ = 0;
  Liveness liveness_; // last member
};

// Reads a picture file scaled down to fit `bound` (device pixels), so that painting it is a plain copy; a null image
// when it cannot be decoded. Runs on any thread.
struct DecodedPicture {
  QImage image;
  QSize natural;
};
DecodedPicture decodePicture(const QString& path, QSize bound);

} // namespace velmo
