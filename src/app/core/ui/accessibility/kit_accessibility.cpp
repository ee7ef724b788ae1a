/*
 * Connects the kit's widgets to their accessible interfaces through one factory registered with
 * Qt. The factory compares the class name it is given with the kit's classes and builds the
 * matching interface, or returns null to let Qt look further.
 */
#include "core/ui/accessibility/kit_accessibility.h"

#include "core/ui/accessibility/accessible_check_source.h"
#include "core/ui/accessibility/check_list_accessible.h"
#include "core/ui/accessibility/dialog_accessible.h"
#include "core/ui/accessibility/menu_accessible.h"
#include "core/ui/accessibility/segmented_accessible.h"
#include "core/ui/accessibility/tappable_accessible.h"
#include "core/ui/note_menu.h"
#include "core/ui/v_badge.h"
#include "core/ui/v_dialog.h"
#include "core/ui/v_segmented.h"
#include "core/ui/v_tappable.h"
#include "core/ui/v_toast.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>

namespace velmo {

namespace {

// The viewport of an editor that paints check boxes, or null.
AccessibleCheckSource* checkSourceOfViewport(QWidget* widget) {
  // A viewport is a plain child widget of its scroll area, so the editor is found through the
  // parent. The comparison with viewport() rules out the area's other children, such as scroll
  // bars.
  auto* area = qobject_cast<QAbstractScrollArea*>(widget->parentWidget());
  if (area == nullptr || area->viewport() != widget) return nullptr;
  // AccessibleCheckSource is not a QObject, so qobject_cast cannot find it; dynamic_cast crosses
  // from the scroll area to this second base and gives null if the editor lacks it.
  return dynamic_cast<AccessibleCheckSource*>(area);
}

// Asked by Qt for each class of an object, most derived first; the first interface returned is used.
QAccessibleInterface* kitFactory(const QString& className, QObject* object) {
  if (object == nullptr || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  // The names are matched as strings with their namespace, so renaming or moving one of these
  // classes means changing its string here too. A subclass without a branch of its own is served
  // when Qt asks again with the name of its base.
  if (className == QLatin1String("velmo::VTappable")) return new TappableAccessible(static_cast<VTappable*>(widget));
  if (className == QLatin1String("velmo::VSegmentedBase"))
    return new SegmentedAccessible(static_cast<VSegmentedBase*>(widget));
  if (className == QLatin1String("velmo::NoteMenu")) return new MenuAccessible(static_cast<NoteMenu*>(widget));
  if (className == QLatin1String("velmo::VDialogOverlay"))
    return new DialogAccessible(static_cast<VDialogOverlay*>(widget));
  if (className == QLatin1String("velmo::VBadge")) return new QAccessibleWidget(widget, QAccessible::StaticText);
  if (className == QLatin1String("velmo::VToast")) return new QAccessibleWidget(widget, QAccessible::AlertMessage);
  // Many widgets get here by way of their QWidget base, so an interface is made only for the
  // viewport of a check box source; the rest keep Qt's own.
  if (className == QLatin1String("QWidget")) {
    if (AccessibleCheckSource* source = checkSourceOfViewport(widget)) return new CheckListAccessible(widget, *source);
  }
  return nullptr;
}

} // namespace

// Each editor that implements the source installs the factory through this constructor, without
// having to call it itself.
AccessibleCheckSource::AccessibleCheckSource() {
  installKitAccessibility();
}

void installKitAccessibility() {
  // The static's initializer runs once, however many controls call this, so the factory is not
  // registered twice.
  static const bool installed = [] {
    QAccessible::installFactory(&kitFactory);
    return true;
  }();
  Q_UNUSED(installed);
}

} // namespace velmo
