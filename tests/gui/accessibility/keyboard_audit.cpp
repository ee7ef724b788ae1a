#include "gui/accessibility/keyboard_audit.h"

#include "app/shell_drawer.h"
#include "core/ui/glass_panel.h"
#include "core/ui/v_dialog.h"
#include "core/ui/v_segmented.h"
#include "core/ui/v_tappable.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QTextEdit>
#include <algorithm>
#include <utility>
#include <vector>

namespace velmo::testing {

namespace {

// What Tab is confined to: the dialog on top, the open drawer, or the whole window.
QWidget& scopeOf(QWidget& window) {
  QWidget* top = nullptr;
  for (VDialogOverlay* overlay : window.findChildren<VDialogOverlay*>()) {
    if (overlay->isVisible() && !overlay->isClosing()) top = overlay->panel();
  }
  if (top != nullptr) return *top;
  for (ShellDrawer* drawer : window.findChildren<ShellDrawer*>()) {
    if (drawer->isVisible() && drawer->isOpen()) return *drawer->panel();
  }
  return window;
}

bool textEditor(const QWidget& widget) {
  if (const auto* edit = qobject_cast<const QTextEdit*>(&widget)) return !edit->isReadOnly();
  if (const auto* edit = qobject_cast<const QPlainTextEdit*>(&widget)) return !edit->isReadOnly();
  return false;
}

// A text editor that keeps Tab for itself (indenting) and gives the focus away with Ctrl+Tab.
bool keepsTab(const QWidget& widget) {
  if (const auto* edit = qobject_cast<const QTextEdit*>(&widget))
    return !edit->isReadOnly() && !edit->tabChangesFocus();
  if (const auto* edit = qobject_cast<const QPlainTextEdit*>(&widget))
    return !edit->isReadOnly() && !edit->tabChangesFocus();
  return false;
}

// A control a click would use. Decided by what the widget is, not by its focus policy: a control that refuses
// focus is exactly what this audit is for.
bool clickable(QWidget& widget) {
  if (auto* tappable = qobject_cast<VTappable*>(&widget)) return tappable->isActive();
  if (auto* edit = qobject_cast<QLineEdit*>(&widget)) return !edit->isReadOnly();
  if (auto* view = qobject_cast<QAbstractItemView*>(&widget))
    return view->model() != nullptr && view->model()->rowCount(view->rootIndex()) > 0;
  return qobject_cast<VSegmentedBase*>(&widget) != nullptr || qobject_cast<QAbstractButton*>(&widget) != nullptr ||
         qobject_cast<QAbstractSpinBox*>(&widget) != nullptr || qobject_cast<QComboBox*>(&widget) != nullptr ||
         textEditor(widget);
}

// Parts that the keys of the control around them serve: the calendar's month buttons (Page Up/Down in its grid),
// the editor of a spin box or combo box, and a view's column headers.
bool servedByParent(const QWidget& widget, const QWidget& scope) {
  if (qobject_cast<const QHeaderView*>(&widget) != nullptr) return true;
  const QWidget* parent = widget.parentWidget();
  if (qobject_cast<const QAbstractSpinBox*>(parent) != nullptr || qobject_cast<const QComboBox*>(parent) != nullptr)
    return true;
  for (const QWidget* w = parent; w != nullptr && w != &scope; w = w->parentWidget()) {
    if (qobject_cast<const QCalendarWidget*>(w) != nullptr)
      return qobject_cast<const QAbstractItemView*>(&widget) == nullptr;
  }
  return false;
}

QList<QWidget*> controlsIn(QWidget& scope) {
  QList<QWidget*> controls;
  for (QWidget* widget : scope.findChildren<QWidget*>()) {
    if (!widget->isVisible() || !widget->isEnabled() || widget->width() <= 0 || widget->height() <= 0) continue;
    if (widget->isWindow() || !clickable(*widget) || servedByParent(*widget, scope)) continue;
    controls << widget;
  }
  return controls;
}

QString describe(const QWidget& widget) {
  QString text = QString::fromLatin1(widget.metaObject()->className());
  if (!widget.objectName().isEmpty()) text += QLatin1Char('#') + widget.objectName();
  const QString name = !widget.accessibleName().isEmpty() ? widget.accessibleName() : widget.toolTip();
  if (!name.isEmpty()) text += QStringLiteral(" \"%1\"").arg(name);
  return text;
}

// The widget whose picture shows the focus: a field's frame is painted around its editor by the field.
QWidget& ringHolder(QWidget& focused) {
  return focused.focusProxy() == nullptr && focused.parentWidget() != nullptr &&
                 focused.parentWidget()->focusProxy() == &focused
             ? *focused.parentWidget()
             : focused;
}

// A focus ring changes pixels around the control; a text caret changes a one-pixel column, which is not enough.
bool showsRing(const QImage& focused, const QImage& unfocused) {
  if (focused.size() != unfocused.size()) return true;
  int left = focused.width(), right = -1, top = focused.height(), bottom = -1;
  for (int y = 0; y < focused.height(); ++y) {
    const auto* a = reinterpret_cast<const QRgb*>(focused.constScanLine(y));
    const auto* b = reinterpret_cast<const QRgb*>(unfocused.constScanLine(y));
    for (int x = 0; x < focused.width(); ++x) {
      if (a[x] == b[x]) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  constexpr int kMinSpan = 6;
  return right - left >= kMinSpan && bottom - top >= kMinSpan;
}

QImage picture(QWidget& widget) {
  return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

struct Walk {
  QWidget& scope;
  const QSet<QWidget*>& controls;
  QSet<QWidget*> reached;
  // The picture of each control while the keys had focused it.
  std::vector<std::pair<QPointer<QWidget>, QImage>> focusedPictures;
  QSet<QWidget*> pictured;
  QString stuckIn;
};

// Tab and Shift+Tab; in a text editor, where Tab indents, Ctrl+Tab and Ctrl+Shift+Tab.
void press(QWidget& window, bool forward) {
  QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &window;
  const Qt::KeyboardModifiers extra = keepsTab(*target) ? Qt::ControlModifier : Qt::NoModifier;
  if (forward) {
    QTest::keyClick(target, Qt::Key_Tab, extra);
  } else {
    QTest::keyClick(target, Qt::Key_Backtab, Qt::ShiftModifier | extra);
  }
}

void record(Walk& result, QWidget& now) {
  if (!result.scope.isAncestorOf(&now)) return;
  for (QWidget* w = &now; w != nullptr && w != &result.scope; w = w->parentWidget())
    result.reached.insert(w);
  QWidget& holder = ringHolder(now);
  if (!result.controls.contains(&now) && !result.controls.contains(&holder)) return;
  if (result.pictured.contains(&holder)) return;
  result.pictured.insert(&holder);
  result.focusedPictures.emplace_back(&holder, picture(holder));
}

void walk(QWidget& window, Walk& result, bool forward, int limit) {
  QWidget* first = nullptr;
  QWidget* last = QApplication::focusWidget();
  for (int step = 0; step < limit; ++step) {
    press(window, forward);
    QWidget* now = QApplication::focusWidget();
    if (now != nullptr && now == last && step == 0) {
      // The only stop there is: the keys keep it. Focus it as Tab would to see its ring.
      now->clearFocus();
      now->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      record(result, *now);
      return;
    }
    if (now == nullptr || now == last) {
      if (now != nullptr) result.stuckIn = describe(*now);
      return;
    }
    if (now == first) return; // round the whole chain
    if (first == nullptr) first = now;
    last = now;
    record(result, *now);
  }
}

} // namespace

QStringList keyboardGaps(QWidget& window) {
  QWidget& scope = scopeOf(window);
  const QList<QWidget*> controls = controlsIn(scope);
  if (controls.isEmpty()) return {};
  const QPointer<QWidget> before = QApplication::focusWidget();
  const int limit = static_cast<int>(controls.size()) * 2 + 40;

  const QSet<QWidget*> controlSet(controls.cbegin(), controls.cend());
  Walk result{scope, controlSet, {}, {}, {}, {}};
  walk(window, result, true, limit);
  const QString stuckForward = result.stuckIn;
  if (before) before->setFocus(Qt::OtherFocusReason);
  walk(window, result, false, limit);

  QStringList gaps;
  const auto reached = [&result](QWidget* control) {
    // A control whose keyboard is another widget (a list driven from its search field) is reached with it.
    for (QWidget* w = control; w != nullptr; w = w->focusProxy()) {
      if (result.reached.contains(w)) return true;
    }
    return false;
  };
  for (QWidget* control : controls) {
    if (reached(control)) continue;
    QString gap = QStringLiteral("Tab never reaches ") + describe(*control);
    if (!stuckForward.isEmpty()) gap += QStringLiteral(" (Tab stays in %1)").arg(stuckForward);
    gaps << gap;
  }
  // Pictures without focus, once the keys have moved on.
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  for (const auto& [holder, focusedPicture] : result.focusedPictures) {
    if (holder == nullptr || !holder->isVisible() || textEditor(*holder)) continue;
    if (!showsRing(focusedPicture, picture(*holder))) gaps << QStringLiteral("no focus ring on ") + describe(*holder);
  }
  if (before) before->setFocus(Qt::OtherFocusReason);
  gaps.removeDuplicates();
  return gaps;
}

} // namespace velmo::testing
