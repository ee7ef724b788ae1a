/*
 * Lists a note's versions under day headers and reports which one is chosen. The model flattens
 * the versions into rows, where a header carries text and a version row carries an index into
 * versions_; versionAt() tells the two apart for flags, sizes, painting and clicks.
 * VersionList::show() refills the model and then chooses a row, and clicks on a version, arrow
 * keys and choose() lead to the chosen signal. The delegate reads entries straight from the model
 * rather than through data(), so view and delegate must share one VersionListModel.
 */
#include "features/history/version_list.h"

#include "core/l10n/l10n.h"
#include "core/settings/app_settings.h"
#include "core/theme/text_styles.h"
#include "core/theme/velmo_colors.h"
#include "core/theme/velmo_fonts.h"
#include "core/ui/kit_paint.h"
#include "core/ui/v_format.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

namespace velmo {
namespace {

constexpr int kPad = 12;
constexpr int kRadius = 12;
const QChar kMinus(0x2212);

QString dayHeader(QDate day, QDate today) {
  if (day == today) return velmo::tr(QStringLiteral("Сегодня"), QStringLiteral("Today"));
  if (day == today.addDays(-1)) return velmo::tr(QStringLiteral("Вчера"), QStringLiteral("Yesterday"));
  return VFormat::shortDate(day, today, AppSettings::instance().isEn());
}

} // namespace

// Expects the versions ordered by time, since a header is added whenever the day differs from the
// previous entry's; unsorted input would repeat headers. Two versions from today and one from
// yesterday become five rows: header, 0, 1, header, 2. Pointers returned earlier by versionAt()
// are not valid after this.
void VersionListModel::setVersions(QList<VersionEntry> versions, QDate today) {
  beginResetModel();
  versions_ = std::move(versions);
  rows_.clear();
  rows_.reserve(versions_.size() + 16);
  QDate shownDay;
  for (int i = 0; i < versions_.size(); ++i) {
    const QDate day = versions_[i].takenAt.localDate();
    if (day != shownDay) {
      rows_.push_back({-1, dayHeader(day, today)});
      shownDay = day;
    }
    rows_.push_back({i, QString()});
  }
  endResetModel();
}

int VersionListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant VersionListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
  // A header row yields its day text; a version row yields time, device and summary in one string,
  // so screen readers get what the delegate paints in pieces.
  const VersionEntry* entry = versionAt(index.row());
  if (!entry) return headerAt(index.row());
  return VFormat::time(entry->takenAt.toLocal()) + QStringLiteral(", ") + entry->device + QStringLiteral(", ") +
         VersionList::summary(*entry);
}

Qt::ItemFlags VersionListModel::flags(const QModelIndex& index) const {
  // With no flags a header can be neither selected nor made current, so the arrow keys step over
  // it.
  if (!versionAt(index.row())) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// Also returns null for rows out of range, including the -1 of an invalid index, which chosenId()
// relies on when nothing is current.
const VersionEntry* VersionListModel::versionAt(int row) const {
  if (row < 0 || row >= rows_.size() || rows_[row].version < 0) return nullptr;
  return &versions_[rows_[row].version];
}

QString VersionListModel::headerAt(int row) const {
  return row >= 0 && row < rows_.size() ? rows_[row].header : QString();
}

int VersionListModel::rowOf(const QString& versionId) const {
  for (int row = 0; row < rows_.size(); ++row)
    if (const VersionEntry* entry = versionAt(row); entry && entry->id == versionId) return row;
  return -1;
}

VersionList::VersionList(QWidget* parent) : QListView(parent) {
  setObjectName(QStringLiteral("history-list"));
  setAccessibleName(velmo::tr(QStringLiteral("Версии"), QStringLiteral("History")));
  setModel(&model_);
  setItemDelegate(new VersionRowDelegate(model_, this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Headers and version rows differ in height, so the view must ask the delegate for each size.
  setUniformItemSizes(false);
  setMouseTracking(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
    if (const VersionEntry* entry = model_.versionAt(index.row())) emit chosen(entry->id);
  });
}

QString VersionList::summary(const VersionEntry& entry) {
  if (entry.blocksAdded == 0 && entry.blocksRemoved == 0)
    return velmo::tr(QStringLiteral("Без изменений в блоках"), QStringLiteral("No block changes"));
  const QString counts = QStringLiteral("+%1 %2%3").arg(entry.blocksAdded).arg(kMinus).arg(entry.blocksRemoved);
  return velmo::tr(QStringLiteral("Блоки: ") + counts, counts + QStringLiteral(" blocks"));
}

void VersionList::show(QList<VersionEntry> versions, QDate today) {
  // Read before the refill: the model reset clears the current index, and with it the choice.
  const std::optional<QString> kept = chosenId();
  model_.setVersions(std::move(versions), today);
  // An empty list ends here without emitting chosen, so listeners get no signal for it.
  if (model_.versions().isEmpty()) return;
  const int row = kept ? model_.rowOf(*kept) : -1;
  choose(row >= 0 ? *kept : model_.versions().front().id);
}

std::optional<QString> VersionList::chosenId() const {
  if (const VersionEntry* entry = model_.versionAt(currentIndex().row())) return entry->id;
  return std::nullopt;
}

// Emits chosen even when the version is already current, so show() announces the kept version
// again after each refill. An id that is not listed changes nothing.
void VersionList::choose(const QString& versionId) {
  const int row = model_.rowOf(versionId);
  if (row < 0) return;
  const QModelIndex index = model_.index(row);
  setCurrentIndex(index);
  scrollTo(index);
  emit chosen(versionId);
}

void VersionList::keyPressEvent(QKeyEvent* event) {
  const std::optional<QString> before = chosenId();
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && before) {
    emit restoreRequested(*before);
    event->accept();
    return;
  }
  QListView::keyPressEvent(event);
  const std::optional<QString> after = chosenId();
  // The base class has moved the current row by now. Comparing ids keeps keys that leave the
  // choice alone, such as Up on the first version, from emitting again.
  if (after && after != before) emit chosen(*after);
}

VersionRowDelegate::VersionRowDelegate(const VersionListModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

QSize VersionRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  return {option.rect.width(), model_.versionAt(index.row()) ? kRowHeight : kHeaderHeight};
}

void VersionRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QPainter& p = *painter;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const VersionEntry* entry = model_.versionAt(index.row());
  if (!entry) {
    const TextStyle style = TextStyles::overline();
    p.setFont(style.font);
    p.setPen(style.color);
    p.drawText(option.rect.adjusted(kPad, 10, -kPad, 0), Qt::AlignLeft | Qt::AlignVCenter,
               model_.headerAt(index.row()).toUpper());
    p.restore();
    return;
  }
  const QRect tile = option.rect.adjusted(4, 2, -4, -2);
  if (option.state & QStyle::State_Selected) {
    p.setPen(QPen(colors::withOpacity(colors::kWine, 0.45), 1));
    p.setBrush(colors::withOpacity(colors::kWine, 0.18));
    p.drawRoundedRect(QRectF(tile).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
  } else if (option.state & QStyle::State_MouseOver) {
    p.setPen(Qt::NoPen);
    p.setBrush(colors::argb(colors::kHover));
    p.drawRoundedRect(QRectF(tile), kRadius, kRadius);
  }
  kit::drawRowFocusRing(p, option, QRectF(tile), kRadius);
  // In a 56-pixel row the tile is 52 high and this text starts 10 below the row's top. The time
  // line takes 20 from there; the counts start 22 further down than the time and take 18, ending
  // at 50.
  const QRect text = tile.adjusted(kPad, 8, -kPad, -8);
  QFont timeFont = TextStyles::label().font;
  timeFont.setPixelSize(VelmoFonts::scaled(14));
  p.setFont(timeFont);
  p.setPen(colors::argb(colors::kText));
  const QString time = VFormat::time(entry->takenAt.toLocal());
  const int timeWidth = QFontMetrics(timeFont).horizontalAdvance(time);
  p.drawText(QRect(text.left(), text.top(), timeWidth + 2, 20), Qt::AlignLeft | Qt::AlignVCenter, time);
  QFont small = TextStyles::caption().font;
  small.setPixelSize(VelmoFonts::scaled(12));
  p.setFont(small);
  p.setPen(colors::argb(colors::kTextSecondary));
  const QRect deviceRect(text.left() + timeWidth + 10, text.top(), text.width() - timeWidth - 10, 20);
  p.drawText(deviceRect, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(small).elidedText(entry->device, Qt::ElideRight, deviceRect.width()));
  // "+3" in green and "−1" in red, the rest muted.
  const QFontMetrics metrics(small);
  int x = text.left();
  const int y = text.top() + 22;
  // Draws one coloured run and moves x to its end, so the pieces must be called in reading order.
  // The 2 spare pixels widen only the drawing rectangle, not the advance.
  const auto piece = [&](const QString& s, QRgb color) {
    p.setPen(colors::argb(color));
    const int w = metrics.horizontalAdvance(s);
    p.drawText(QRect(x, y, w + 2, 18), Qt::AlignLeft | Qt::AlignVCenter, s);
    x += w;
  };
  if (entry->blocksAdded == 0 && entry->blocksRemoved == 0) {
    piece(VersionList::summary(*entry), colors::kTextMuted);
  } else {
    // Same wording as summary(), split by colour; a change to one needs the other to match.
    const bool english = AppSettings::instance().isEn();
    if (!english) piece(QStringLiteral("Блоки: "), colors::kTextMuted);
    piece(QStringLiteral("+%1").arg(entry->blocksAdded), colors::kSuccess);
    piece(QStringLiteral(" "), colors::kTextMuted);
    piece(QStringLiteral("%1%2").arg(kMinus).arg(entry->blocksRemoved), colors::kDanger);
    if (english) piece(QStringLiteral(" blocks"), colors::kTextMuted);
  }
  p.restore();
}

} // namespace velmo
