/*
 * Upper-cases the text once, at construction; an invalid colour keeps the overline style's own.
 */
#include "core/ui/v_overline.h"

namespace velmo {

VOverline::VOverline(const QString& text, const QColor& color, QWidget* parent)
    : StyledLabel(text.toUpper(), color.isValid() ? TextStyles::overline().withColor(color) : TextStyles::overline(),
                  parent) {}

} // namespace velmo
