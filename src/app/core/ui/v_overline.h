#pragma once

#include "core/ui/styled_label.h"

#include <QColor>

namespace velmo {

// A small upper-case heading above a group (overline style, muted unless a colour is given).
class VOverline : public StyledLabel {
  Q_OBJECT

public:
  explicit VOverline(const QString& text, const QColor& color = {}, QWidget* parent = nullptr);
};

} // namespace velmo
