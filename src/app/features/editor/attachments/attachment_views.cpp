/*
 * Lays out and paints the editor's picture and attachment blocks and handles the pointer and the
 * keys on their buttons. Layout calls contentSize, which for a picture asks the cache through
 * pictureFor; paintContent then draws what the cache holds and records the block's rectangle in
 * painted_. Hit tests, hover, presses and spinner repaints start from painted_, so a block's
 * buttons react only after it has been painted. When the cache reports a change, the url is queued
 * and a short timer lets relayoutPending mark the blocks that show it.
 */
#include "features/editor/attachments/attachment_views.h"

#include "core/document/block_nodes.h"
#include "core/l10n/l10n.h"
#include "core/settings/app_settings.h"
#include "core/system/launch_detached.h"
#include "core/theme/text_styles.h"
#include "core/theme/velmo_colors.h"
#include "core/ui/kit_paint.h"
#include "features/editor/attachments/attachment_actions.h"
#include "features/editor/attachments/attachment_files.h"
#include "features/editor/body/block_editor.h"
#include "features/editor/qtext/block_format.h"

#include <QAbstractTextDocumentLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolTip>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace velmo {
namespace {

constexpr qreal kRadius = 14;
// QRgb is written as 0xAARRGGBB, so this fill has an alpha of 0x73, or 115 of 255: about 45
// percent.
constexpr QRgb kFrameFill = 0x731E050F;
constexpr QRgb kFrameBorder = 0x14FFFFFF;
constexpr QRgb kTileFill = 0x38C21E4A;
constexpr QRgb kButtonHoverFill = 0x14FFFFFF; // as the kit's icon buttons
constexpr qreal kButtonRadius = 8;
// Frames narrower than this get the compact form in paintPlaceholder.
constexpr qreal kNarrowPlaceholder = 480;
// About 30 steps a second; updateSpinners also uses it to work out how far one step turns.
constexpr int kSpinnerIntervalMs = 33;
// Pictures decoded on worker threads tend to arrive close together; waiting this long after the first lays out the
// ones that arrive meanwhile with it.
constexpr int kLayoutBatchMs = 16;
// Laying out a block costs about this many times moving a laid out one down (measured on a long note of mixed
// text): it decides between marking each changed picture and marking the whole stretch between them at once.
constexpr qint64 kLayoutPerMove = 30;

// A block without the property gives an empty string, which matches neither type handled here.
QString typeOf(const QTextBlock& block) {
  return block.blockFormat().stringProperty(blockprop::kType);
}

// A missing key and a value that is not a string both give an empty string, so callers need no
// check of their own.
QString stringData(const DocJson& data, const char* key) {
  const auto found = data.find(key);
  if (found == data.end() || !found->is_string()) return {};
  return QString::fromStdString(found->get<std::string>());
}

// The picture's "url" as the views key it: a blob URL or a web address; empty when neither.
QString urlOf(const QTextBlock& block) {
  return stringData(blockInfo(block).data, "url");
}

QString webFailureText(WebPictureFailure failure) {
  switch (failure) {
  case WebPictureFailure::notHttps:
    return velmo::tr(QStringLiteral("Картинки из интернета загружаются только по https"),
                     QStringLiteral("Pictures from the web load only over https"));
  case WebPictureFailure::tooLarge:
    return velmo::tr(QStringLiteral("Картинка больше 25 МБ"), QStringLiteral("The picture is larger than 25 MB"));
  case WebPictureFailure::timedOut:
    return velmo::tr(QStringLiteral("Сайт не ответил вовремя"), QStringLiteral("The site did not answer in time"));
  case WebPictureFailure::unreachable:
    return velmo::tr(QStringLiteral("Сайт недоступен"), QStringLiteral("The site could not be reached"));
  }
  return {};
}

struct CardData {
  QString blobId;
  QString name;
  qint64 size = 0;
};

// Tolerates incomplete data: without a blob id the buttons are disabled, and without a number the
// size stays 0.
CardData cardOf(const QTextBlock& block) {
  const DocJson data = blockInfo(block).data;
  CardData card;
  card.blobId = stringData(data, "blobId");
  card.name = stringData(data, "name");
  if (!data.contains("name") || !data["name"].is_string()) {
    card.name = velmo::tr(QStringLiteral("Файл"), QStringLiteral("File"));
  }
  if (const auto size = data.find("size"); size != data.end() && size->is_number()) {
    // JSON may hold the size as a floating-point number; it is then rounded to whole bytes.
    card.size = size->is_number_integer() ? size->get<qint64>() : std::llround(size->get<double>());
  }
  return card;
}

// Counts button places from the right edge, 0 being the outermost. In a frame from 0 to 600, place
// 0 spans 556 to 590 and place 1 spans 518 to 552, which leaves a gap of 4. Painting and hit
// testing both use it, so they agree.
QRectF buttonAt(const QRectF& rect, int fromRight) {
  const qreal size = AttachmentViews::kButtonSize;
  const qreal right = rect.right() - 10 - fromRight * (size + 4);
  return {right - size, rect.center().y() - size / 2, size, size};
}

void paintFrame(QPainter& painter, const QRectF& rect) {
  painter.setPen(QPen(QColor::fromRgba(kFrameBorder), 1));
  painter.setBrush(QColor::fromRgba(kFrameFill));
  painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

// Hovering has no effect on a disabled button, which is drawn at 40 percent of the usual opacity.
void paintButton(QPainter& painter, const QRectF& box, Icon icon, bool enabled, bool hovered) {
  QColor colour = colors::argb(hovered && enabled ? colors::kText : colors::kTextSecondary);
  if (!enabled) colour.setAlphaF(colour.alphaF() * 0.4);
  if (hovered && enabled) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(kButtonHoverFill));
    painter.drawRoundedRect(box, kButtonRadius, kButtonRadius);
  }
  kit::drawIcon(painter, icon, box, colour, 20);
}

void paintText(QPainter& painter, const QRectF& box, const TextStyle& style, const QString& text, Qt::Alignment align) {
  painter.setFont(style.font);
  painter.setPen(style.color);
  // Shortened before drawing, so a long file name ends in an ellipsis instead of running under the
  // buttons.
  const QString shown = QFontMetricsF(style.font).elidedText(text, Qt::ElideRight, box.width());
  painter.drawText(box, align | Qt::TextSingleLine, shown);
}

} // namespace

AttachmentViews::AttachmentViews(BlockEditor& editor, AttachmentServices services)
    : AtomicContentView(&editor), editor_(editor), editorObject_(&editor), viewport_(editor.viewport()),
      pictures_(std::move(services)) {
  spinner_.setInterval(kSpinnerIntervalMs);
  connect(&spinner_, &QTimer::timeout, this, &AttachmentViews::updateSpinners);
  layoutSoon_.setSingleShot(true);
  layoutSoon_.setInterval(kLayoutBatchMs);
  connect(&layoutSoon_, &QTimer::timeout, this, &AttachmentViews::relayoutPending);
  // Two filters are needed: pointer events arrive at the viewport, key presses at the editor
  // itself.
  viewport_->installEventFilter(this);
  editor_.installEventFilter(this);
  setAtomicContentView(*editor_.document(), this);
  // Positions move with every edit; the next paint records them afresh.
  connect(editor_.document(), &QTextDocument::contentsChange, this, [this] {
    // Must come before painted_ is cleared: setHovered finds the old button's rectangle there in
    // order to repaint it.
    setHovered(std::nullopt);
    painted_.clear();
  });
  // A placeholder under the caret shows that Enter or Space loads it.
  connect(&editor_, &QTextEdit::cursorPositionChanged, viewport_, qOverload<>(&QWidget::update));
  connect(&pictures_, &PictureCache::pictureChanged, this, &AttachmentViews::pictureChanged);
}

// The document's handler holds the views through a QPointer; the document may already be gone when the editor's
// children are destroyed, so it is not touched here.
AttachmentViews::~AttachmentViews() = default;

// The urls that reset returns are queued, and the new layout of their blocks asks for the pictures
// again through pictureFor.
void AttachmentViews::setServices(AttachmentServices services) {
  for (const QString& url : pictures_.reset(std::move(services)))
    relayout(url);
}

// No value means that the cache does not know the url, which paintContent and buttonRect treat
// like a failed picture.
std::optional<AttachmentViews::PictureState> AttachmentViews::pictureState(const QString& url) const {
  const PictureCache::Picture* picture = pictures_.find(url);
  if (picture == nullptr) return std::nullopt;
  return picture->state;
}

std::optional<WebPictureFailure> AttachmentViews::webFailure(const QString& url) const {
  const PictureCache::Picture* picture = pictures_.find(url);
  // Empty both for an unknown url and for a picture without a web failure; callers that must tell
  // them apart need pictureState.
  return picture == nullptr ? std::nullopt : picture->webFailure;
}

// Serves the Load button of a placeholder as well as Retry; press sends both here.
void AttachmentViews::retry(const QString& url) {
  pictures_.retry(url);
}

const PictureCache::Picture& AttachmentViews::pictureFor(const QString& url, qreal width) {
  // Decoded no larger than it can be shown on this screen, so that a paint never has to scale a large picture.
  const qreal ratio = editor_.devicePixelRatioF();
  // The bound is in device pixels: a width of 600 at a ratio of 1.5 gives 900 by 780. It is set
  // before the lookup so that a load begun by the lookup can use it.
  pictures_.setDecodeBound(
      QSize(static_cast<int>(std::ceil(width * ratio)), static_cast<int>(std::ceil(kMaxPictureHeight * ratio))));
  const PictureCache::Picture& picture = pictures_.pictureFor(url);
  // The timer runs only while something is loading; updateSpinners stops it, so each place that
  // can meet a loading picture has to start it again.
  if (picture.state == PictureState::loading && !spinner_.isActive()) spinner_.start();
  return picture;
}

void AttachmentViews::pictureChanged(const QString& url) {
  const PictureCache::Picture* picture = pictures_.find(url);
  // A retry can put a picture back to loading without passing through pictureFor, so the timer is
  // started here too.
  if (picture != nullptr && picture->state == PictureState::loading && !spinner_.isActive()) spinner_.start();
  relayout(url);
  // Sent at once, while the blocks are laid out only when the batch timer fires; a listener can
  // still find the old sizes.
  emit pictureStateChanged(url);
}

void AttachmentViews::relayout(const QString& url) {
  pendingLayout_.insert(url);
  // A running timer is not restarted, so a steady flow of pictures cannot keep putting the layout
  // off.
  if (!layoutSoon_.isActive()) layoutSoon_.start();
}

void AttachmentViews::relayoutPending() {
  QTextDocument& document = *editor_.document();
  // One pass finds every block showing one of the pictures.
  std::vector<QTextBlock> changed;
  // The whole document is walked because several blocks can show the same picture.
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    if (typeOf(block) == QLatin1String("image") && pendingLayout_.contains(urlOf(block))) changed.push_back(block);
  }
  // Emptied before anything is marked, so a url queued from then on stays for the next batch.
  pendingLayout_.clear();
  if (!changed.empty()) {
    // A block marked on its own is laid out and every block after it moved; a stretch marked at once has each of
    // its blocks laid out and the rest moved once. Whichever costs less is done.
    const qint64 blocks = document.blockCount();
    qint64 eachCost = 0;
    for (const QTextBlock& block : changed)
      eachCost += blocks - block.blockNumber();
    const int first = changed.front().blockNumber();
    const int last = changed.back().blockNumber();
    // With 1000 blocks and pictures in blocks 10 and 12, marking each costs 990 + 988 = 1978 and
    // the stretch 90 + 988 = 1078, so the stretch wins. With blocks 10 and 500 it is 1490 against
    // 15230, and each is marked alone. A single block also goes the first way.
    const qint64 stretchCost = kLayoutPerMove * (last - first + 1) + (blocks - last);
    // Only the layout of these blocks changes; the document itself does not, so nothing is marked as edited.
    if (eachCost <= stretchCost) {
      for (const QTextBlock& block : changed)
        document.markContentsDirty(block.position(), 1);
    } else {
      // Reaches from the start of the first block to the first character of the last: positions 40
      // and 90 give 51 characters from 40. The blocks between are laid out too.
      document.markContentsDirty(changed.front().position(),
                                 changed.back().position() - changed.front().position() + 1);
    }
  }
  viewport_->update();
}

// Every state but loaded has a fixed height at the full width, so the block changes size when its
// picture arrives and needs a new layout.
QSizeF AttachmentViews::pictureSize(const PictureCache::Picture& picture, qreal width) const {
  switch (picture.state) {
  case PictureState::loading:
    return {width, kLoadingHeight};
  case PictureState::failed:
    return {width, kErrorHeight};
  case PictureState::awaitingClick:
    return {width, kPlaceholderHeight};
  case PictureState::loaded:
    break;
  }
  // The decoded image may be smaller than the original, so the original size is preferred and the
  // image's own size only fills in when that is not known.
  const QSizeF natural = picture.natural.isValid() ? QSizeF(picture.natural) : QSizeF(picture.image.size());
  // The 1.0 prevents enlarging. At a width of 600, a picture of 2400 by 1200 gets the scale 0.25
  // and becomes 600 by 300; one of 1040 by 1040 is limited by the height, gets 0.5 and becomes 520
  // by 520.
  const qreal scale = std::min({1.0, width / natural.width(), kMaxPictureHeight / natural.height()});
  // A very flat picture would round down to nothing: 5000 by 2 at a width of 600 has a height of
  // 0.24, which is raised to 1.
  return {std::max(1.0, std::floor(natural.width() * scale)), std::max(1.0, std::floor(natural.height() * scale))};
}

// For a picture this is more than a measurement: the lookup in pictureFor can begin loading it. No
// value tells the caller that the block is not one of these two types.
std::optional<QSizeF> AttachmentViews::contentSize(const QTextBlock& block, qreal width) {
  const QString type = typeOf(block);
  if (type == QLatin1String("attachment")) return QSizeF(width, kCardHeight);
  if (type != QLatin1String("image")) return std::nullopt;
  const QString url = urlOf(block);
  // A url that is neither a blob nor a web address is not passed to the cache. paintContent then
  // finds no entry and draws the failure frame, which this height fits.
  if (!blobIdOf(DocJson(url.toStdString())) && !PictureCache::isWebAddress(url)) return QSizeF(width, kErrorHeight);
  return pictureSize(pictureFor(url, width), width);
}

bool AttachmentViews::paintContent(QPainter& painter, const QRectF& rect, const QTextBlock& block) {
  const QString type = typeOf(block);
  if (type != QLatin1String("image") && type != QLatin1String("attachment")) return false;
  // Recorded for every state, because the failure frame and the placeholder have buttons as well.
  painted_.insert(block.position(), rect);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (type == QLatin1String("attachment")) {
    const CardData card = cardOf(block);
    paintFrame(painter, rect);
    const QRectF tile(rect.left() + 12, rect.center().y() - 20, 40, 40);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(kTileFill));
    painter.drawRoundedRect(tile, 10, 10);
    kit::drawIcon(painter, fileIcon(card.name), tile, colors::argb(colors::kRose), 22);
    const qreal textLeft = tile.right() + 12;
    // The text ends before the Open button, the second from the right; in a very narrow frame its
    // width becomes 0, not negative.
    const qreal textRight = buttonAt(rect, 1).left() - 8;
    const QRectF nameBox(textLeft, rect.center().y() - 21, std::max(0.0, textRight - textLeft), 22);
    TextStyle nameStyle = TextStyles::body();
    nameStyle.font.setWeight(QFont::Medium);
    nameStyle.color = colors::argb(colors::kText);
    paintText(painter, nameBox, nameStyle, card.name, Qt::AlignLeft | Qt::AlignVCenter);
    const QString extension = fileExtension(card.name).toUpper();
    const QString size = formatFileSize(card.size, AppSettings::instance().isEn());
    const QString details = extension.isEmpty() ? size : extension + QStringLiteral(" · ") + size;
    paintText(painter, nameBox.translated(0, 22).adjusted(0, 0, 0, -2), TextStyles::caption(), details,
              Qt::AlignLeft | Qt::AlignVCenter);
    // Without a blob id there is nothing to open or save; press refuses such a card as well.
    const bool enabled = !card.blobId.isEmpty();
    paintButton(painter, buttonAt(rect, 1), Icon::named(u"open_in_new"), enabled, isHovered(block, Button::open));
    paintButton(painter, buttonAt(rect, 0), Icon::named(u"download"), enabled, isHovered(block, Button::save));
    return true;
  }
  const QString url = urlOf(block);
  // Only looks the picture up. Requests begin at layout, so painting does not start one.
  const PictureCache::Picture* found = pictures_.find(url);
  const PictureState state = found == nullptr ? PictureState::failed : found->state;
  if (state == PictureState::loaded) {
    // Until its block is laid out again the rectangle is still the frame's; the picture is drawn at its own size
    // within it, never stretched to the frame.
    QSizeF shown = pictureSize(*found, rect.width());
    // A picture of 600 by 300 in a loading frame of 600 by 160 is drawn at 320 by 160 until the
    // new layout.
    if (shown.height() > rect.height()) shown.scale(rect.size(), Qt::KeepAspectRatio);
    const QRectF target(rect.topLeft(), shown);
    QPainterPath clip;
    clip.addRoundedRect(target, kRadius, kRadius);
    painter.setClipPath(clip);
    painter.drawImage(target, found->image);
    return true;
  }
  if (state == PictureState::awaitingClick) {
    paintPlaceholder(painter, rect, block, url);
    return true;
  }
  paintFrame(painter, rect);
  if (state == PictureState::loading) {
    const QRectF spinner(rect.center().x() - 14, rect.center().y() - 14, 28, 28);
    // All spinners share one phase and so turn in step.
    kit::drawSpinner(painter, spinner, 2.5, colors::argb(colors::kRose), phase_);
    return true;
  }
  paintFailure(painter, rect, block, webFailure(url));
  return true;
}

void AttachmentViews::paintFailure(QPainter& painter, const QRectF& rect, const QTextBlock& block,
                                   std::optional<WebPictureFailure> failure) {
  const QRectF icon(rect.left() + 14, rect.center().y() - 16, 32, 32);
  kit::drawIcon(painter, Icon::named(u"broken_image"), icon, colors::argb(colors::kTextMuted), 26);
  // Asking again cannot help an address that is not https. buttonRect makes the same test, so a
  // button that is not drawn cannot be pressed either.
  const bool canRetry = failure != WebPictureFailure::notHttps;
  const qreal right = canRetry ? buttonAt(rect, 0).left() - 8 : rect.right() - 14;
  const QRectF caption(icon.right() + 10, rect.top(), std::max(0.0, right - icon.right() - 10), rect.height());
  const QString title =
      velmo::tr(QStringLiteral("Не удалось загрузить картинку"), QStringLiteral("Could not load the image"));
  const TextStyle titleStyle = TextStyles::caption().withColor(colors::argb(colors::kTextSecondary));
  // The two lines meet just below the middle: in a frame 96 high the title's box ends at 50 and
  // the reason's box begins there.
  if (failure) {
    paintText(painter, caption.adjusted(0, 0, 0, -rect.height() / 2 + 2), titleStyle, title,
              Qt::AlignLeft | Qt::AlignBottom);
    paintText(painter, caption.adjusted(0, rect.height() / 2 + 2, 0, 0),
              TextStyles::caption().withColor(colors::argb(colors::kTextMuted)), webFailureText(*failure),
              Qt::AlignLeft | Qt::AlignTop);
  } else {
    paintText(painter, caption, titleStyle, title, Qt::AlignLeft | Qt::AlignVCenter);
  }
  if (canRetry) paintButton(painter, buttonAt(rect, 0), icons::kRefresh, true, isHovered(block, Button::retry));
}

void AttachmentViews::paintPlaceholder(QPainter& painter, const QRectF& rect, const QTextBlock& block,
                                       const QString& url) {
  // The whole frame acts as the Load button, so hovering anywhere on it counts; the smaller button
  // drawn below only shows what a click does.
  const bool hovered = isHovered(block, Button::load);
  const bool focused = hasCaret(block) && editor_.hasFocus();
  paintFrame(painter, rect);
  if (hovered || focused) {
    // When the frame is both hovered and focused, the focus colour and the thicker line win.
    painter.setPen(QPen(colors::argb(focused ? colors::kRose : colors::kTextMuted), focused ? 1.5 : 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), kRadius, kRadius);
  }
  const QRectF tile(rect.left() + 14, rect.center().y() - 20, 40, 40);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgba(kTileFill));
  painter.drawRoundedRect(tile, 10, 10);
  kit::drawIcon(painter, Icon::named(u"image"), tile, colors::argb(colors::kRose), 22);
  // On a phone the host keeps the line to itself and the button drops its word: the host is what the reader decides on.
  const bool narrow = rect.width() < kNarrowPlaceholder;
  const QString load = velmo::tr(QStringLiteral("Загрузить"), QStringLiteral("Load"));
  const TextStyle buttonStyle = TextStyles::caption().withColor(colors::argb(colors::kText));
  // The word is drawn 32 from the left and 10 from the right of the button, so adding 54 leaves it
  // 12 more than it measures and it is not shortened.
  const qreal buttonWidth = narrow ? kButtonSize : QFontMetricsF(buttonStyle.font).horizontalAdvance(load) + 54;
  const QRectF button(rect.right() - 14 - buttonWidth, rect.center().y() - 17, buttonWidth, 34);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgba(hovered || focused ? kTileFill : kButtonHoverFill));
  painter.drawRoundedRect(button, kButtonRadius, kButtonRadius);
  const QRectF icon = narrow ? button : QRectF(button.left() + 8, button.top() + 7, 20, 20);
  kit::drawIcon(painter, Icon::named(u"download"), icon, colors::argb(colors::kText), 18);
  if (!narrow) paintText(painter, button.adjusted(32, 0, -10, 0), buttonStyle, load, Qt::AlignLeft | Qt::AlignVCenter);
  const qreal textLeft = tile.right() + 12;
  const QRectF textBox(textLeft, rect.center().y() - 21, std::max(0.0, button.left() - 12 - textLeft), 22);
  TextStyle titleStyle = TextStyles::body();
  titleStyle.font.setWeight(QFont::Medium);
  titleStyle.color = colors::argb(colors::kText);
  // Only the host is shown, not the full address.
  const QString host = QUrl(url).host();
  const QString title =
      narrow ? host : velmo::tr(QStringLiteral("Картинка с сайта %1"), QStringLiteral("Picture from %1")).arg(host);
  const QString line = narrow ? velmo::tr(QStringLiteral("Картинка из интернета не загружена"),
                                          QStringLiteral("Picture from the web, not loaded"))
                              : velmo::tr(QStringLiteral("Не загружена: сайт узнал бы, когда вы открыли заметку"),
                                          QStringLiteral("Not loaded: the site would learn when you opened this note"));
  paintText(painter, textBox, titleStyle, title, Qt::AlignLeft | Qt::AlignVCenter);
  paintText(painter, textBox.translated(0, 22).adjusted(0, 0, 0, -2), TextStyles::caption(), line,
            Qt::AlignLeft | Qt::AlignVCenter);
}

// Answers from the last paint: after an edit has cleared painted_ there is no value until the
// block is painted again.
std::optional<QRectF> AttachmentViews::buttonRect(int position, Button button) const {
  const auto found = painted_.constFind(position);
  if (found == painted_.constEnd()) return std::nullopt;
  const QTextBlock block = editor_.document()->findBlock(position);
  // findBlock returns the block that contains the position, so the comparison refuses a position
  // that is no longer the start of a block.
  if (!block.isValid() || block.position() != position) return std::nullopt;
  const QString type = typeOf(block);
  if (type == QLatin1String("attachment") && button != Button::retry) {
    return buttonAt(*found, button == Button::open ? 1 : 0);
  }
  if (type != QLatin1String("image")) return std::nullopt;
  const QString url = urlOf(block);
  const std::optional<PictureState> state = pictureState(url);
  // The full frame and not just the drawn button, which makes every point of the placeholder
  // clickable.
  if (button == Button::load && state == PictureState::awaitingClick) return *found;
  // A url the cache does not know counts as failed, as it does in paintContent.
  if (button == Button::retry && (state == PictureState::failed || !state) &&
      webFailure(url) != WebPictureFailure::notHttps) {
    return buttonAt(*found, 0);
  }
  return std::nullopt;
}

bool AttachmentViews::press(int position, Button button) {
  const QTextBlock block = editor_.document()->findBlock(position);
  // Mouse and keyboard both come through here, and buttonRect decides for both whether the block
  // has this button now.
  if (!block.isValid() || block.position() != position || !buttonRect(position, button)) return false;
  if (button == Button::retry || button == Button::load) {
    retry(urlOf(block));
    return true;
  }
  const CardData card = cardOf(block);
  if (card.blobId.isEmpty()) return false;
  if (button == Button::open) {
    // Runs on after press has returned, so true means started and not finished. The services are
    // passed by value; a later setServices does not change an action already running.
    launchDetached(QStringLiteral("openAttachment"), openAttachment(&editor_, card.blobId, card.name, services()));
  } else {
    launchDetached(QStringLiteral("saveAttachmentAs"), saveAttachmentAs(&editor_, card.blobId, card.name, services()));
  }
  return true;
}

// Takes document coordinates, so callers add the scroll offset first. The frame is tested before
// its buttons, which spares looking up blocks away from the pointer.
std::optional<AttachmentViews::Hit> AttachmentViews::hitAt(const QPointF& point) const {
  for (auto it = painted_.constBegin(); it != painted_.constEnd(); ++it) {
    if (!it.value().contains(point)) continue;
    for (const Button button : {Button::open, Button::save, Button::retry, Button::load}) {
      const std::optional<QRectF> box = buttonRect(it.key(), button);
      if (box && box->contains(point)) return Hit{it.key(), button};
    }
  }
  return std::nullopt;
}

bool AttachmentViews::isHovered(const QTextBlock& block, Button button) const {
  return hovered_ && hovered_->position == block.position() && hovered_->button == button;
}

void AttachmentViews::setHovered(const std::optional<Hit>& hit) {
  if (hit == hovered_) return;
  const QPointF offset(editor_.horizontalScrollBar()->value(), editor_.verticalScrollBar()->value());
  // Both the button being left and the one being entered need a repaint.
  for (const std::optional<Hit>& changed : {hovered_, hit}) {
    if (!changed) continue;
    if (const std::optional<QRectF> box = buttonRect(changed->position, changed->button))
      viewport_->update(box->translated(-offset).toAlignedRect().adjusted(-1, -1, 1, 1));
  }
  // The cursor is saved only on coming from no button. Saving it again between two buttons would
  // store the hand, and leaving would then restore the wrong shape.
  if (hit && !hovered_) {
    cursorBeforeHover_ = viewport_->cursor().shape();
    viewport_->setCursor(Qt::PointingHandCursor);
  } else if (!hit) {
    viewport_->setCursor(cursorBeforeHover_);
  }
  // update() only schedules painting, so the paint that follows already sees this new value.
  hovered_ = hit;
}

bool AttachmentViews::hasCaret(const QTextBlock& block) const {
  const QTextCursor caret = editor_.textCursor();
  // A selection counts as no caret, even when it ends in this block.
  return !caret.hasSelection() && caret.block() == block;
}

// Ctrl+Enter on the line of a card opens the file, on a picture that did not load asks for it again: the keyboard
// way to the buttons, as Ctrl+Enter toggles a to-do. A web picture's placeholder under the caret is a button of its
// own: Enter or Space loads it.
bool AttachmentViews::activateAtCaret(const QKeyEvent& key) {
  const bool enter = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
  const int position = editor_.textCursor().block().position();
  if ((enter || key.key() == Qt::Key_Space) && key.modifiers() == Qt::NoModifier &&
      !editor_.textCursor().hasSelection() && press(position, Button::load)) {
    return true;
  }
  if (!enter || key.modifiers() != Qt::ControlModifier) return false;
  // Stops at the first button that can be pressed. A loaded picture has none, so the key goes on
  // to the editor.
  return press(position, Button::open) || press(position, Button::retry) || press(position, Button::load);
}

bool AttachmentViews::eventFilter(QObject* watched, QEvent* event) {
  // The viewport still sends events (hide, child removal) while the editor around it is being destroyed, so the
  // editor is touched only for the pointer and key events below, which never come then.
  const QEvent::Type type = event->type();
  if (watched == editorObject_) {
    // Returning true consumes the key, so the editor does not also act on it.
    return type == QEvent::KeyPress && activateAtCaret(*static_cast<QKeyEvent*>(event));
  }
  if (watched != viewport_) return false;
  if (type == QEvent::Leave) {
    setHovered(std::nullopt);
    // The viewport still has to see the event itself.
    return false;
  }
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseMove &&
      type != QEvent::ToolTip) {
    return false;
  }
  // Events carry viewport coordinates and painted_ holds document coordinates; the scroll position
  // is the difference.
  const QPointF offset(editor_.horizontalScrollBar()->value(), editor_.verticalScrollBar()->value());
  switch (event->type()) {
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonDblClick: {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    const std::optional<Hit> hit = hitAt(mouse->position() + offset);
    if (!hit) return false;
    // A double click arrives as a press followed by a double-click event. The first has already
    // run the button, so the second is only consumed.
    if (event->type() == QEvent::MouseButtonPress) press(hit->position, hit->button);
    return true;
  }
  case QEvent::MouseMove: {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // While a mouse button is held, as when text is being selected, nothing is highlighted.
    const std::optional<Hit> hit =
        mouse->buttons() == Qt::NoButton ? hitAt(mouse->position() + offset) : std::optional<Hit>();
    setHovered(hit);
    return hit.has_value();
  }
  case QEvent::ToolTip: {
    auto* help = static_cast<QHelpEvent*>(event);
    const std::optional<Hit> hit = hitAt(QPointF(help->pos()) + offset);
    // Elsewhere the event goes on, so the editor can handle its own tooltips.
    if (!hit) return false;
    QString tip;
    switch (hit->button) {
    case Button::open:
      tip = velmo::tr(QStringLiteral("Открыть"), QStringLiteral("Open"));
      break;
    case Button::save:
      tip = velmo::tr(QStringLiteral("Сохранить как…"), QStringLiteral("Save as…"));
      break;
    case Button::retry:
      tip = velmo::tr(QStringLiteral("Повторить"), QStringLiteral("Retry"));
      break;
    case Button::load:
      // Names the host, so the reader sees which site a click would contact.
      tip = velmo::tr(QStringLiteral("Загрузить картинку с %1"), QStringLiteral("Load the picture from %1"))
                .arg(QUrl(urlOf(editor_.document()->findBlock(hit->position))).host());
      break;
    }
    QToolTip::showText(help->globalPos(), tip, editor_.viewport());
    return true;
  }
  default:
    return false;
  }
}

void AttachmentViews::updateSpinners() {
  // Each step adds 33/1400, about 0.024, so a turn takes 1.4 seconds; fmod keeps the phase below
  // 1.
  phase_ = std::fmod(phase_ + kSpinnerIntervalMs / 1400.0, 1.0);
  bool loading = false;
  const QPointF offset(editor_.horizontalScrollBar()->value(), editor_.verticalScrollBar()->value());
  for (auto it = painted_.constBegin(); it != painted_.constEnd(); ++it) {
    const QTextBlock block = editor_.document()->findBlock(it.key());
    // Only frames that show a spinner are repainted, not the whole viewport.
    if (typeOf(block) != QLatin1String("image") || pictureState(urlOf(block)) != PictureState::loading) continue;
    loading = true;
    editor_.viewport()->update(it.value().translated(-offset).toAlignedRect());
  }
  // painted_ is empty after an edit and lacks blocks that have not been painted yet, so the cache
  // is asked as well before the timer may stop.
  loading = loading || pictures_.anyLoading();
  if (!loading) spinner_.stop();
}

} // namespace velmo
