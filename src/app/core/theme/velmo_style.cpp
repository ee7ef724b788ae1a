/*
 * Adjusts Fusion by answering selected style queries itself and passing the rest to the base
 * class. Sizes from pixelMetric decide the rectangles in which drawPrimitive paints the check and
 * radio marks, and those marks are drawn in proportion to the rectangle. standardIcon draws its
 * arrows from the icon font, and polish prepares single widgets, namely calendars, menus and
 * tooltips, when the toolkit hands them to the style.
 */
#include "core/theme/velmo_style.h"

#include "core/theme/material_icon.h"
#include "core/theme/velmo_colors.h"
#include "core/theme/velmo_fonts.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextCharFormat>

namespace velmo {

using colors::argb;

VelmoStyle::VelmoStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int VelmoStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* returnData) const {
  switch (hint) {
  case SH_ToolTip_WakeUpDelay:
    return kTooltipDelayMs;
  case SH_ToolTip_FallAsleepDelay:
    return 2000;
  // Lets a menu taller than the screen scroll.
  case SH_Menu_Scrollable:
    return 1;
  // Keeps disabled menu entries from becoming the highlighted one.
  case SH_Menu_AllowActiveAndDisabled:
    return 0;
  case SH_UnderlineShortcut:
    return 0;
  default:
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
}

int VelmoStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  switch (metric) {
  case PM_IndicatorWidth:
  case PM_IndicatorHeight:
  case PM_ExclusiveIndicatorWidth:
  case PM_ExclusiveIndicatorHeight:
    // Check boxes and radio buttons share one square size, so their labels line up when they are
    // mixed in a column.
    return kIndicatorSize;
  case PM_CheckBoxLabelSpacing:
  case PM_RadioButtonLabelSpacing:
    return 10;
  case PM_SmallIconSize:
  case PM_ButtonIconSize:
    return 20;
  case PM_ToolTipLabelFrameWidth:
    return 0;
  default:
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
}

void VelmoStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const {
  // A partially checked box counts as on here: it gets the filled background, and only the mark
  // inside differs.
  const bool on = option->state & (State_On | State_NoChange);
  const bool enabled = option->state & State_Enabled;
  // Reached with Tab: the mark is outlined in rose, like a focused field, since dotted focus frames are not drawn.
  const bool keyboardFocus = (option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange);
  const QPen focusRing(argb(colors::kRose), 1.4);
  switch (element) {
  case PE_IndicatorCheckBox:
  case PE_IndicatorItemViewItemCheck: {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setOpacity(enabled ? 1.0 : 0.45);
    // The inset is half the 1.4 pen width, which keeps the outline inside the rectangle: a mark 18
    // wide gives a box 16.6 wide, and the stroke reaches exactly to the edges.
    const QRectF box = QRectF(option->rect).adjusted(0.7, 0.7, -0.7, -0.7);
    if (on) {
      painter->setPen(Qt::NoPen);
      painter->setBrush(argb(colors::kWine));
      painter->drawRoundedRect(box, 5, 5);
      painter->setBrush(Qt::NoBrush);
      // The fill was painted without a pen, so the focus ring is a second pass over the same box.
      if (keyboardFocus) {
        painter->setPen(focusRing);
        painter->drawRoundedRect(box, 5, 5);
      }
      painter->setPen(QPen(Qt::white, box.width() * 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      // Partially checked shows a dash instead of a tick, running from 28 % to 72 % of the width
      // at mid-height.
      if (option->state & State_NoChange) {
        painter->drawLine(QPointF(box.left() + box.width() * 0.28, box.center().y()),
                          QPointF(box.right() - box.width() * 0.28, box.center().y()));
      } else {
        QPainterPath path;
        path.moveTo(box.left() + box.width() * 0.26, box.top() + box.height() * 0.52);
        path.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.69);
        path.lineTo(box.left() + box.width() * 0.75, box.top() + box.height() * 0.34);
        painter->drawPath(path);
      }
    } else {
      painter->setPen(keyboardFocus ? focusRing : QPen(argb(0x59F5E6EA), 1.4));
      painter->setBrush(Qt::NoBrush);
      painter->drawRoundedRect(box, 5, 5);
    }
    painter->restore();
    return;
  }
  case PE_IndicatorRadioButton: {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setOpacity(enabled ? 1.0 : 0.45);
    // Half of the 2 pixel pen, for the same reason as in the check box: 18 becomes 16.
    const QRectF box = QRectF(option->rect).adjusted(1, 1, -1, -1);
    // Keyboard focus wins over the checked state. The dot reuses this colour, so a focused,
    // checked button is rose throughout.
    const QColor color = argb(keyboardFocus ? colors::kRose : on ? colors::kWine : colors::kTextMuted);
    painter->setPen(QPen(color, 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(box);
    if (on) {
      painter->setPen(Qt::NoPen);
      painter->setBrush(color);
      // For a box 16 wide the radius is 4.32, a dot a little over half the ring's width.
      const qreal r = box.width() * 0.27;
      painter->drawEllipse(box.center(), r, r);
    }
    painter->restore();
    return;
  }
  case PE_FrameFocusRect:
    // Not dotted rectangles: a rose outline, only for focus that came from the keyboard, and not around the label
    // of a check box or radio button, whose mark shows it already.
    if (keyboardFocus && qobject_cast<const QCheckBox*>(widget) == nullptr &&
        qobject_cast<const QRadioButton*>(widget) == nullptr) {
      painter->save();
      painter->setRenderHint(QPainter::Antialiasing);
      painter->setPen(focusRing);
      painter->setBrush(Qt::NoBrush);
      painter->drawRoundedRect(QRectF(option->rect).adjusted(0.7, 0.7, -0.7, -0.7), 4, 4);
      painter->restore();
    }
    // Returns even when nothing was drawn; falling through to the base class would bring Fusion's
    // own focus frame back.
    return;
  default:
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }
}

namespace {

QIcon glyphIcon(Icon icon) {
  QIcon result;
  // One pixmap for normal screens (20 x 20) and one for high-density screens (40 x 40). With the
  // device pixel ratio set, both are painted in the same 20 x 20 logical coordinates.
  for (const qreal ratio : {1.0, 2.0}) {
    QPixmap pixmap(QSize(20, 20) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined contents, so it must be cleared before the glyph is drawn over
    // it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(VelmoFonts::icons(20));
    p.setPen(argb(colors::kText));
    p.drawText(QRectF(0, 0, 20, 20), Qt::AlignCenter, icon.text());
    // Painting has to finish before the pixmap is handed to the icon.
    p.end();
    result.addPixmap(pixmap);
  }
  return result;
}

// The calendar paints its cells with the palette's base colours and fixed weekend colours; give it the theme's.
void themeCalendar(QCalendarWidget* calendar) {
  // The day grid is an opaque view: it gets the dark wine surface rather than a see-through base.
  QPalette palette = calendar->palette();
  for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Button}) {
    palette.setColor(role, Qt::transparent);
  }
  palette.setColor(QPalette::Base, argb(colors::kSurface));
  palette.setColor(QPalette::AlternateBase, argb(colors::kSurface));
  calendar->setPalette(palette);
  // The calendar is built from child widgets, so setting the palette on the calendar alone is not
  // relied upon: each descendant gets it directly, and stops filling its own background.
  for (QWidget* part : calendar->findChildren<QWidget*>()) {
    part->setPalette(palette);
    part->setAutoFillBackground(false);
  }
  QTextCharFormat weekend;
  weekend.setForeground(argb(colors::kRose));
  // Text formats take precedence over the palette for these days, which is why the weekend colour
  // is set here.
  calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
  calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
  QTextCharFormat header;
  header.setForeground(argb(colors::kTextMuted));
  header.setFontWeight(QFont::Medium);
  calendar->setHeaderTextFormat(header);
}

} // namespace

QIcon VelmoStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const {
  switch (icon) {
  case SP_ArrowLeft:
  case SP_ArrowBack:
    return glyphIcon(icons::kChevronLeft);
  case SP_ArrowRight:
  case SP_ArrowForward:
    return glyphIcon(icons::kChevronRight);
  default:
    return QProxyStyle::standardIcon(icon, option, widget);
  }
}

void VelmoStyle::polish(QWidget* widget) {
  // The base class goes first, so that the settings below are applied on top of its own.
  QProxyStyle::polish(widget);
  if (auto* calendar = qobject_cast<QCalendarWidget*>(widget)) {
    themeCalendar(calendar);
  }
  // The tooltip's class is private to Qt and cannot be named in a cast, so it is recognised by its
  // class name.
  const bool isPopup = qobject_cast<QMenu*>(widget) != nullptr || widget->inherits("QTipLabel");
  if (isPopup) {
    widget->setAttribute(Qt::WA_TranslucentBackground);
  }
}

} // namespace velmo
