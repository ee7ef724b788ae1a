#include "gui/accessibility/accessibility_audit.h"

#include <QAccessible>
#include <QMetaEnum>
#include <QWidget>

namespace velmo::testing {

namespace {

bool pressable(QAccessibleInterface& element) {
  const QAccessibleActionInterface* actions = element.actionInterface();
  if (actions == nullptr) return false;
  const QStringList names = actions->actionNames();
  return names.contains(QAccessibleActionInterface::pressAction()) ||
         names.contains(QAccessibleActionInterface::toggleAction());
}

// A cell after the first of a table row is a value of the row the first cell names; an empty one is a blank value
// (a folder's size), not an unnamed control.
bool laterCell(QAccessibleInterface& element) {
  const QAccessibleTableCellInterface* cell = element.tableCellInterface();
  return cell != nullptr && cell->columnIndex() > 0;
}

// Roles that say nothing about what a control does.
bool vagueRole(QAccessible::Role role) {
  return role == QAccessible::NoRole || role == QAccessible::Client || role == QAccessible::Pane;
}

QString describe(QAccessibleInterface& element) {
  QString where;
  if (QObject* object = element.object()) {
    where = QString::fromLatin1(object->metaObject()->className());
    if (!object->objectName().isEmpty()) where += QLatin1Char('#') + object->objectName();
  } else if (QAccessibleInterface* parent = element.parent(); parent && parent->object()) {
    where = QStringLiteral("part of ") + QString::fromLatin1(parent->object()->metaObject()->className()) +
            QLatin1Char('#') + parent->object()->objectName();
  }
  const char* role = QMetaEnum::fromType<QAccessible::Role>().valueToKey(element.role());
  return QStringLiteral("%1 (role %2)").arg(where, QString::fromLatin1(role ? role : "?"));
}

void walk(QAccessibleInterface& element, QStringList& problems, int depth) {
  // A deep or cyclic tree is a fault of its own; stop rather than recurse forever.
  if (depth > 60) {
    problems << QStringLiteral("tree deeper than 60 levels at ") + describe(element);
    return;
  }
  const QAccessible::State state = element.state();
  if (!element.isValid() || state.invisible) return;
  const bool actionable = state.focusable || pressable(element);
  if (actionable && !state.disabled && !laterCell(element)) {
    if (element.text(QAccessible::Name).trimmed().isEmpty())
      problems << QStringLiteral("no name: ") + describe(element);
    if (vagueRole(element.role())) problems << QStringLiteral("no role: ") + describe(element);
  }
  for (int i = 0; i < element.childCount(); ++i) {
    if (QAccessibleInterface* child = element.child(i)) walk(*child, problems, depth + 1);
  }
}

} // namespace

QStringList unnamedControls(QWidget& window) {
  QStringList problems;
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window);
  if (root == nullptr) return {QStringLiteral("the window has no accessible interface")};
  walk(*root, problems, 0);
  // Top-level pop-ups (menus) are windows of their own, outside the window's tree.
  for (QWidget* popup : window.findChildren<QWidget*>()) {
    if (!popup->isWindow() || !popup->isVisible()) continue;
    if (QAccessibleInterface* element = QAccessible::queryAccessibleInterface(popup)) walk(*element, problems, 0);
  }
  problems.removeDuplicates();
  return problems;
}

} // namespace velmo::testing
