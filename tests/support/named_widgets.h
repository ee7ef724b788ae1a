#pragma once

// Drives screens the way an automated check would: by the objectName of their widgets.

#include <QApplication>
#include <QKeyEvent>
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

// Types text as key presses into `target`; unlike QTest::keyClicks it takes any character, not only ASCII.
inline void typeText(QWidget* target, const QString& text) {
  for (const QChar ch : text) {
    const int key = ch == QLatin1Char(' ') ? Qt::Key_Space : 0;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(target, &release);
  }
}

} // namespace velmo::test
