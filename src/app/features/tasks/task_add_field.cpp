/*
 * Runs a one-line entry whose text is parsed on demand and not stored. Each call of reading()
 * parses the current text at the current clock, minus the dismissed phrases, so a listener calls
 * it again on each readingChanged. Enter and the button both end in the same submit callback; the
 * field does not empty itself.
 */
#include "features/tasks/task_add_field.h"

#include "core/theme/material_icon.h"
#include "core/theme/velmo_colors.h"
#include "core/ui/kit_paint.h"
#include "core/ui/v_icon_button.h"

#include <QKeyEvent>
#include <QPainter>

namespace velmo {

namespace {
constexpr int kIconSlot = 40;
constexpr int kButtonSize = 30;
constexpr Icon kReturnKey{0xe31b}; // keyboard_return
} // namespace

TaskAddField::TaskAddField(std::function<void()> onSubmit, QWidget* parent)
    : QLineEdit(parent), onSubmit_(std::move(onSubmit)),
      button_(new VIconButton(
          kReturnKey, QString(), [this] { onSubmit_(); }, kButtonSize, this)) {
  setObjectName(QStringLiteral("task-add"));
  button_->setObjectName(QStringLiteral("task-add-submit"));
  // Enter in the field does the same, so the field is the button's keyboard; Tab goes on to the list.
  button_->setFocusPolicy(Qt::NoFocus);
  button_->setFocusProxy(this);
  // Keeps the text clear of what is laid over the field: 40 - 14 = 26 pixels for the icon, 30 + 4
  // = 34 for the button.
  setTextMargins(kIconSlot - 14, 0, kButtonSize + 4, 0);
  setMinimumHeight(46);
  connect(this, &QLineEdit::returnPressed, this, [this] { onSubmit_(); });
  connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
    // Dismissals are kept by the phrase's words, not its position, so without this a word taken
    // back in one task would stay plain text in the next.
    if (text.trimmed().isEmpty()) dismissed_.clear();
    emit readingChanged();
  });
}

void TaskAddField::setClock(std::function<QDateTime()> now, QTimeZone zone) {
  now_ = std::move(now);
  zone_ = std::move(zone);
  // The same text can give another date under a new clock or zone, so listeners must read again.
  emit readingChanged();
}

QuickAdd TaskAddField::reading() const {
  return QuickAddParser(now_(), zone_).parse(text(), dismissed_);
}

void TaskAddField::dismissDue() {
  dismiss(reading().dueKeys());
}

void TaskAddField::dismissPriority() {
  dismiss(reading().priorityKeys());
}

void TaskAddField::dismiss(const QSet<QString>& keys) {
  dismissed_.unite(keys);
  emit readingChanged();
}

void TaskAddField::setTexts(const QString& hint, const QString& buttonTooltip) {
  setPlaceholderText(hint);
  setAccessibleName(hint);
  button_->setToolTip(buttonTooltip);
  button_->setAccessibleName(buttonTooltip);
}

void TaskAddField::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  button_->move(width() - kButtonSize - 8, (height() - kButtonSize) / 2);
}

void TaskAddField::paintEvent(QPaintEvent* event) {
  QLineEdit::paintEvent(event);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  kit::drawIcon(p, icons::kAdd, QRectF(12, (height() - 20) / 2.0, 20, 20), colors::argb(colors::kTextMuted), 20);
}

void TaskAddField::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Down) {
    // The key stops here; the base class does not see it.
    emit downPressed();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

} // namespace velmo
