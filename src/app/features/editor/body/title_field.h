#pragma once

#include "core/ui/v_layout.h"

#include <QLineEdit>

namespace velmo {

// The note's title above the body: one line (line breaks typed or pasted are removed, joining the lines), no frame,
// Inter semibold at the size of the layout, a rose caret 2 wide. Enter and Down hand the caret to the body;
// Tab and Shift+Tab move along the window's Tab order (the tags come next).
class TitleField : public QLineEdit {
  Q_OBJECT

public:
  explicit TitleField(QWidget* parent = nullptr);

  void setLayoutClass(VLayout layout);
  // Height the field needs at its current size.
  int fieldHeight() const;

signals:
  void leaveDown();

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  VLayout layout_ = VLayout::desktop;
};

} // namespace velmo
