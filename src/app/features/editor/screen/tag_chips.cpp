#include "features/editor/screen/tag_chips.h"

#include "core/document/note_tags.h"
#include "core/l10n/l10n.h"
#include "core/theme/material_icon.h"
#include "core/theme/velmo_colors.h"
#include "core/theme/velmo_fonts.h"
#include "core/ui/focus_out_of.h"
#include "core/ui/right_flow_layout.h"
#include "core/ui/text_size_watch.h"
#include "core/ui/v_icon_button.h"
#include "core/ui/v_tappable.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QStringListModel>
#include <QTimer>
#include <cmath>

namespace velmo {

using colors::argb;

namespace {

constexpr int kGap = 6;
constexpr int kPadX = 10;
constexpr int kRemoveSize = 20;
constexpr int kMaxTextWidth = 260;
constexpr int kFieldWidth = 180;

QFont chipFont() {
  return VelmoFonts::inter(13, QFont::Medium);
}

// Pills grow with the text size, so larger text keeps inside them.
int chipHeight() {
  return VelmoFonts::grown(TagChips::kChipHeight);
}

qreal chipRadius() {
  return chipHeight() / 2.0;
}

void paintPill(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& border) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(border.alpha() > 0 ? QPen(border, 1) : Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), chipRadius(), chipRadius());
}

// One tag: a wine pill with the tag's text (cut with an ellipsis when long) and, when the note can be edited, a
// remove button at its end.
class TagChip : public QWidget {
public:
  TagChip(const QString& tag, std::function<void()> remove, QWidget* parent) : QWidget(parent), tag_(tag) {
    setObjectName(QStringLiteral("tag-chip-") + tag);
    setToolTip(tag);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (remove) {
      // Named with its tag: a list of chips would otherwise read as the same button again and again.
      remove_ = new VIconButton(
          icons::kClose,
          velmo::tr(QStringLiteral("Убрать тег «%1»").arg(tag), QStringLiteral("Remove tag “%1”").arg(tag)),
          std::move(remove), kRemoveSize, this);
      remove_->setObjectName(QStringLiteral("tag-chip-remove-") + tag);
      remove_->setIconColor(argb(colors::kRose));
    }
  }

  QSize sizeHint() const override {
    // Rounded up: a width rounded to the nearest pixel can be a fraction short of what the paint needs, and the
    // tag would be cut with an ellipsis although it fits.
    const int text =
        std::min(static_cast<int>(std::ceil(QFontMetricsF(chipFont()).horizontalAdvance(tag_))), kMaxTextWidth);
    const int end = remove_ != nullptr ? 2 + kRemoveSize + 3 : kPadX;
    return {kPadX + text + end, chipHeight()};
  }

protected:
  void resizeEvent(QResizeEvent* /*event*/) override {
    if (remove_ != nullptr) remove_->move(width() - kRemoveSize - 3, (height() - kRemoveSize) / 2);
  }

  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    paintPill(painter, rect(), argb(0x2EC21E4A), argb(0x40E0587E));
    painter.setFont(chipFont());
    painter.setPen(argb(colors::kPalePink));
    const int right = remove_ != nullptr ? remove_->x() - 2 : width() - kPadX;
    const QRect text(kPadX, 0, right - kPadX, height());
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(tag_, Qt::ElideRight, text.width()));
  }

private:
  QString tag_;
  VIconButton* remove_ = nullptr;
};

} // namespace

// "+ Tag": a quiet pill that opens the field.
class TagAddButton : public VTappable {
public:
  TagAddButton(std::function<void()> open, QWidget* parent) : VTappable(std::move(open), parent) {
    setObjectName(QStringLiteral("tag-add"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }

  static QString label() { return velmo::tr(QStringLiteral("+ Тег"), QStringLiteral("+ Tag")); }

  AccessibleSemantics accessibleSemantics() const override {
    AccessibleSemantics semantics;
    semantics.name = velmo::tr(QStringLiteral("Добавить тег"), QStringLiteral("Add tag"));
    return semantics;
  }

  QSize sizeHint() const override {
    return {kPadX * 2 + QFontMetrics(chipFont()).horizontalAdvance(label()), chipHeight()};
  }

protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    paintPill(painter, rect(), isHovered() ? argb(colors::kHover) : QColor(Qt::transparent), argb(colors::kOutline));
    painter.setFont(chipFont());
    painter.setPen(argb(isHovered() ? colors::kText : colors::kTextMuted));
    painter.drawText(rect(), Qt::AlignCenter, label());
    if (hasKeyboardFocus()) paintFocusRing(painter, chipRadius());
  }
};

TagChips::TagChips(QWidget* parent)
    : QWidget(parent), flow_(new RightFlowLayout(kGap, this, true)),
      add_(new TagAddButton([this] { openField(); }, this)), field_(new QLineEdit(this)),
      completions_(new QStringListModel(this)), completer_(new QCompleter(this)) {
  setObjectName(QStringLiteral("tag-chips"));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);

  field_->setObjectName(QStringLiteral("tag-field"));
  field_->setMaxLength(static_cast<int>(note_tags::kMaxLength));
  field_->setPlaceholderText(velmo::tr(QStringLiteral("Тег"), QStringLiteral("Tag")));
  field_->setAccessibleName(velmo::tr(QStringLiteral("Новый тег"), QStringLiteral("New tag")));
  styleField();
  whenTextSizeChanges(*this, [this] {
    styleField();
    rebuild();
  });
  field_->hide();
  field_->installEventFilter(this);

  completer_->setModel(completions_);
  completer_->setCaseSensitivity(Qt::CaseInsensitive);
  completer_->setFilterMode(Qt::MatchContains);
  completer_->setCompletionMode(QCompleter::PopupCompletion);
  field_->setCompleter(completer_);
  completer_->popup()->setObjectName(QStringLiteral("tag-completions"));
  completer_->popup()->setStyleSheet(
      QStringLiteral("QListView { background: %1; color: %2; border: 1px solid %3; font-family: \"Inter\";"
                     " font-size: 13px; padding: 4px; } QListView::item { padding: 4px 8px; }"
                     " QListView::item:selected { background: %4; }")
          .arg(argb(colors::kPopup).name(QColor::HexArgb), argb(colors::kText).name(QColor::HexArgb),
               argb(colors::kOutline).name(QColor::HexArgb), argb(colors::kSelection).name(QColor::HexArgb)));
  connect(completer_, qOverload<const QString&>(&QCompleter::activated), this, [this](const QString& tag) {
    addTag(tag);
    // The completer writes the chosen text into the field after telling; the field is emptied once it has.
    QTimer::singleShot(0, field_, [this] { field_->clear(); });
  });
  connect(field_, &QLineEdit::returnPressed, this, &TagChips::commitField);
  rebuild();
}

void TagChips::styleField() {
  field_->setFixedSize(kFieldWidth, chipHeight());
  field_->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: %3px;"
                                       " padding: 0 10px; font-family: \"Inter\"; font-size: %4px; color: %5; }")
                            .arg(argb(colors::kFieldFill).name(QColor::HexArgb),
                                 argb(colors::kRose).name(QColor::HexArgb), QString::number(chipHeight() / 2),
                                 QString::number(VelmoFonts::scaled(13)), argb(colors::kText).name(QColor::HexArgb)));
}

void TagChips::showTags(const QStringList& tags, bool readOnly) {
  if (tags == tags_ && readOnly == readOnly_) return;
  tags_ = tags;
  readOnly_ = readOnly;
  if (readOnly_) closeField();
  rebuild();
}

void TagChips::openField() {
  if (readOnly_) return;
  fieldOpen_ = true;
  rebuild();
  field_->setFocus(Qt::OtherFocusReason);
}

void TagChips::offerTagsInUse() {
  QStringList offered;
  if (tagsInUse_) {
    for (const QString& tag : tagsInUse_())
      if (!note_tags::contains(tags_, tag)) offered << tag;
  }
  if (offered != completions_->stringList()) completions_->setStringList(offered);
}

void TagChips::rebuild() {
  for (const QPointer<QWidget>& chip : chips_) {
    if (!chip) continue;
    flow_->removeWidget(chip);
    // Later: the chip's own remove button may be what started this.
    chip->hide();
    chip->deleteLater();
  }
  chips_.clear();
  flow_->removeWidget(add_);
  flow_->removeWidget(field_);
  for (const QString& tag : tags_) {
    std::function<void()> remove;
    if (!readOnly_) remove = [this, tag] { edit(note_tags::without(tags_, tag)); };
    auto* chip = new TagChip(tag, std::move(remove), this);
    flow_->addWidget(chip);
    chip->show();
    chips_.append(chip);
  }
  if (!readOnly_) flow_->addWidget(fieldOpen_ ? static_cast<QWidget*>(field_) : add_);
  if (fieldOpen_) offerTagsInUse();
  add_->setVisible(!readOnly_ && !fieldOpen_);
  field_->setVisible(!readOnly_ && fieldOpen_);
  setVisible(hasContent());
  orderTabStops();
  updateGeometry();
  emit heightChanged();
}

void TagChips::setTabAfter(QWidget* before) {
  tabAfter_ = before;
  orderTabStops();
}

void TagChips::orderTabStops() {
  if (!tabAfter_ || tabAfter_->window() != window()) return;
  // Each chip is made anew, and a new widget joins the end of the window's Tab order.
  QWidget* previous = tabAfter_;
  const auto follow = [&previous](QWidget* stop) {
    QWidget::setTabOrder(previous, stop);
    previous = stop;
  };
  for (const QPointer<QWidget>& chip : chips_) {
    if (auto* remove = chip ? chip->findChild<VIconButton*>() : nullptr) follow(remove);
  }
  follow(add_);
  follow(field_);
}

bool TagChips::focusNextPrevChild(bool next) {
  // The chips live in the note text's viewport, and the text keeps Tab for indenting: asked upwards, it would
  // refuse to move the focus at all.
  QWidget* focused = focusWidget();
  if (focused != nullptr && isAncestorOf(focused)) return kit::focusOutOf(*focused, next);
  return QWidget::focusNextPrevChild(next);
}

void TagChips::edit(const QStringList& tags) {
  if (tags == tags_) return;
  tags_ = tags;
  rebuild();
  emit tagsEdited(tags_);
}

void TagChips::addTag(const QString& text) {
  edit(note_tags::with(tags_, text));
}

void TagChips::commitField() {
  const QString typed = field_->text();
  field_->clear();
  addTag(typed);
}

void TagChips::closeField() {
  if (!fieldOpen_) return;
  fieldOpen_ = false;
  completer_->popup()->hide();
  rebuild();
}

bool TagChips::eventFilter(QObject* watched, QEvent* event) {
  if (watched != field_) return QWidget::eventFilter(watched, event);
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Backspace && field_->text().isEmpty() && !tags_.isEmpty()) {
      edit(tags_.mid(0, tags_.size() - 1));
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      field_->clear();
      closeField();
      return true;
    }
  } else if (event->type() == QEvent::FocusOut) {
    // The completion list takes the pointer, not the field's place; leaving for anything else closes the field.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (fieldOpen_ && reason != Qt::PopupFocusReason && !completer_->popup()->isVisible()) {
      const QString typed = field_->text();
      field_->clear();
      // Closed first: adding the tag makes the editor save, which must find the field already gone.
      closeField();
      addTag(typed);
    }
  }
  return QWidget::eventFilter(watched, event);
}

bool TagChips::hasContent() const {
  return !readOnly_ || !tags_.isEmpty();
}

int TagChips::heightForWidth(int width) const {
  if (!hasContent()) return 0;
  return flow_->heightForWidth(width);
}

QSize TagChips::sizeHint() const {
  return {flow_->sizeHint().width(), heightForWidth(width() > 0 ? width() : flow_->sizeHint().width())};
}

QSize TagChips::minimumSizeHint() const {
  return {0, chipHeight()};
}

void TagChips::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A new width may wrap the chips onto more lines or fewer.
  if (event->size().width() != event->oldSize().width()) emit heightChanged();
}

} // namespace velmo
