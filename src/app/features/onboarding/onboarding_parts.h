#pragma once

#include "core/theme/text_styles.h"

#include <QString>

class QVBoxLayout;
class QWidget;

namespace velmo {

class StyledLabel;

// Pieces the onboarding screens share.
namespace onboarding {

// The screen header: the brand mark (40) beside the title.
void addHeader(QVBoxLayout* column, const QString& title, QWidget* parent);
// A wrapped text in the given style.
StyledLabel* text(const QString& text, const TextStyle& style, QWidget* parent);
// Body text in the muted colour.
TextStyle mutedBody();

} // namespace onboarding
} // namespace velmo
