/*
 * Extends a line edit with a search icon painted inside its left edge and reports what the user
 * types to a callback. The constructor reserves room for the icon through the text margins, and
 * `paintEvent` uses the same constants to draw it there.
 */
#include "core/ui/v_search_field.h"

#include "core/theme/material_icon.h"
#include "core/theme/velmo_colors.h"
#include "core/theme/velmo_fonts.h"
#include "core/ui/kit_paint.h"
#include "core/ui/text_size_watch.h"

#include <QPainter>

namespace velmo {

namespace {

// Text starts at 14 + 18 + 10 = 42 pixels; the style sheet supplies 13 of them, leaving a text
// margin of 29.
constexpr int kIconSize = 18;
constexpr int kIconLeft = 14;
constexpr int kIconGap = 10;

} // namespace

VSearchField::VSearchField(std::function<void(const QString&)> onChanged, const QString& hint, const QString& text,
                           int width, QWidget* parent)
    : QLineEdit(text, parent), onChanged_(std::move(onChanged)) {
  setPlaceholderText(hint);
  setAccessibleName(hint);
  setFont(VelmoFonts::inter(15));
  whenTextSizeChanges(*this, [this] { setFont(VelmoFonts::inter(15)); });
  setClearButtonEnabled(false);
  setAttribute(Qt::WA_MacShowFocusRect, false);
  // The style sheet's own padding (13 px) already separates the text from the border.
  setTextMargins(kIconLeft + kIconSize + kIconGap - 13, 0, 0, 0);
  // A width of zero or less lets the field stretch with its layout.
  if (width > 0) {
    setFixedWidth(width);
  } else {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  // `textEdited` fires for user edits but not for `setText`, so filling the field from code does
  // not call back.
  connect(this, &QLineEdit::textEdited, this, [this](const QString& value) {
    if (onChanged_) {
      // The local copy keeps the callable alive even if the call destroys this field.
      const auto callback = onChanged_;
      callback(value);
    }
  });
}

void VSearchField::paintEvent(QPaintEvent* event) {
  // The base class paints first, so its background cannot cover the icon.
  QLineEdit::paintEvent(event);
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  kit::drawIcon(p, icons::kSearch, QRectF(kIconLeft, (height() - kIconSize) / 2.0, kIconSize, kIconSize),
                colors::argb(colors::kTextMuted), kIconSize);
}

} // namespace velmo
