#pragma once

// Drives screens the way an automated check would: by the objectName of their widgets.

#include <QString>
#include <QTest>
#include <QWidget>

namespace velmo::test {

// The visible widget of that name under `root`, or null. Screens on their way out stay hidden until deleted, so a
// hidden widget of the same name is never the one meant.
template <class T = QWidget> T* findVisible(const QWidget& root, const char* name) {
  for (T* widget : root.findChildren<T*>(QString::fromLatin1(name))) {
    if (widget->isVisible()) return widget;
  }
  return nullptr;
}

// A left click in the middle of the widget.
inline void clickCentre(QWidget* target) {
  QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
}

} // namespace velmo::test
