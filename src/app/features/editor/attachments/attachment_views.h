#pragma once

#include "features/editor/attachments/attachment_services.h"
#include "features/editor/attachments/picture_cache.h"
#include "features/editor/qtext/block_object_handler.h"

#include <QHash>
#include <QRectF>
#include <QSet>
#include <QSize>
#include <QString>
#include <QTimer>
#include <optional>

class QKeyEvent;
class QTextBlock;
class QWidget;

namespace velmo {

class BlockEditor;

// The content of the editor's picture and attachment blocks, drawn and hit-tested here; the pictures themselves come
// from a PictureCache. A picture shows a loading frame while it is fetched, then the picture (scaled to the width, at
// most 520 high, never enlarged) or an error frame with Retry. A picture from the web waits behind a placeholder naming
// its host until it is clicked (or the caret is on it and Enter or Space is pressed), unless the settings load them by
// themselves; only https ones ever load. An attachment card shows the file's icon, name, type and
// size with Open and Save as buttons, which are hit-tested here.
class AttachmentViews : public AtomicContentView {
  Q_OBJECT

public:
  using PictureState = velmo::PictureState;

  static constexpr qreal kLoadingHeight = 160;
  static constexpr qreal kErrorHeight = 96;
  static constexpr qreal kPlaceholderHeight = 96;
  static constexpr qreal kMaxPictureHeight = 520;
  static constexpr qreal kCardHeight = 64;
  static constexpr int kButtonSize = 34;

  AttachmentViews(BlockEditor& editor, AttachmentServices services);
  ~AttachmentViews() override;

  // Forgets every picture and asks again through the new services.
  void setServices(AttachmentServices services);
  const AttachmentServices& services() const { return pictures_.services(); }

  // The state of the picture shown for a block's "url" (a blob URL or a web address); none before it was shown.
  std::optional<PictureState> pictureState(const QString& url) const;
  // Why the picture of `url` failed, when it came from the web; none otherwise.
  std::optional<WebPictureFailure> webFailure(const QString& url) const;
  // Asks for the picture of `url` again (the Retry button, a click on a web picture's placeholder); a web address
  // that may not be fetched is never asked for.
  void retry(const QString& url);

  // Where the Open / Save as / Retry / Load buttons of the block at `position` were last painted (document
  // coordinates); Load is a web picture's whole placeholder.
  enum class Button { open, save, retry, load };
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

  const PictureCache::Picture& pictureFor(const QString& url, qreal width);
  void pictureChanged(const QString& url);
  void paintPlaceholder(QPainter& painter, const QRectF& rect, const QTextBlock& block, const QString& url);
  void paintFailure(QPainter& painter, const QRectF& rect, const QTextBlock& block,
                    std::optional<WebPictureFailure> failure);
  void relayout(const QString& url);
  void relayoutPending();
  QSizeF pictureSize(const PictureCache::Picture& picture, qreal width) const;
  std::optional<Hit> hitAt(const QPointF& documentPoint) const;
  void setHovered(const std::optional<Hit>& hit);
  bool isHovered(const QTextBlock& block, Button button) const;
  bool activateAtCaret(const QKeyEvent& key);
  bool hasCaret(const QTextBlock& block) const;
  void updateSpinners();

  BlockEditor& editor_;
  const QObject* const editorObject_; // both recognised without asking the editor, which may be half destroyed
  QWidget* const viewport_;
  PictureCache pictures_;
  QHash<int, QRectF> painted_; // object position → rectangle of its last paint
  std::optional<Hit> hovered_;
  Qt::CursorShape cursorBeforeHover_ = Qt::IBeamCursor;
  QTimer spinner_;
  QSet<QString> pendingLayout_; // pictures whose size changed since their blocks were last laid out
  QTimer layoutSoon_;
  qreal phase_ = 0;
};

} // namespace velmo
