/*
 * Marks a title label with a dynamic property and finds it again by searching the content's
 * descendants, so no pointer to the label has to be kept.
 */
#include "core/ui/accessibility/dialog_title.h"

#include <QLabel>

namespace velmo {

namespace {

constexpr char kDialogTitle[] = "velmoDialogTitle";

} // namespace

QLabel* markDialogTitle(QLabel* label) {
  label->setProperty(kDialogTitle, true);
  return label;
}

QLabel* dialogTitle(const QWidget* content) {
  if (content == nullptr) return nullptr;
  for (QLabel* label : content->findChildren<QLabel*>())
    if (label->property(kDialogTitle).toBool()) return label;
  return nullptr;
}

} // namespace velmo
