/*
 * Describes a dialog overlay to assistive technology as a modal dialog. Its name is looked up in
 * the overlay's content on each request, so a changed title is picked up without any notice to
 * this class.
 */
#include "core/ui/accessibility/dialog_accessible.h"

#include "core/l10n/l10n.h"
#include "core/ui/accessibility/dialog_title.h"
#include "core/ui/v_dialog.h"

#include <QLabel>

namespace velmo {

DialogAccessible::DialogAccessible(VDialogOverlay* overlay) : QAccessibleWidget(overlay, QAccessible::Dialog) {}

QString DialogAccessible::text(QAccessible::Text t) const {
  const auto* overlay = static_cast<const VDialogOverlay*>(widget());
  switch (t) {
  // The name comes from the marked title label, then from the content's accessible name, then from
  // a generic word, so that the dialog is not left nameless.
  case QAccessible::Name:
    // Read through the label's own interface, which gives styled text as plain words.
    if (QLabel* title = dialogTitle(overlay->content())) {
      if (QAccessibleInterface* label = QAccessible::queryAccessibleInterface(title))
        return label->text(QAccessible::Name);
    }
    // The content may be null: dialogTitle() accepts that, but this access has to check for
    // itself.
    if (overlay->content() && !overlay->content()->accessibleName().isEmpty())
      return overlay->content()->accessibleName();
    return velmo::tr(QStringLiteral("Диалог"), QStringLiteral("Dialog"));
  case QAccessible::Description:
    return overlay->isDismissible() ? velmo::tr(QStringLiteral("Escape закрывает"), QStringLiteral("Escape closes it"))
                                    : QString();
  default:
    return QAccessibleWidget::text(t);
  }
}

QAccessible::State DialogAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  state.modal = true;
  return state;
}

} // namespace velmo
