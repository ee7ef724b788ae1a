/*
 * Shows a session device's root widget in a real window and lets a test drive it by widget name.
 * Lookups go through visible widgets, so a hidden control counts as missing.
 */
#pragma once

#include "app/velmo_notes_app.h"
#include "core/settings/app_settings.h"
#include "core/state/notes_nav.h"
#include "integration/session/session_fixture.h"
#include "integration/support/screen_test.h"
#include "support/named_widgets.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace velmo::test {

// One device with its root screen in a window of its own.
struct ScreenDevice {
  ScreenDevice(const QUrl& url, const QString& user) : device(url, user) {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    root = new VelmoNotesApp(device.session(), nav, AppSettings::instance(), &window);
    layout->addWidget(root);
    window.resize(1280, 820);
    window.show();
  }
  // Deletes the root while the window, nav and device are still whole; a deleted child leaves its
  // parent, so the window does not delete it again.
  ~ScreenDevice() { delete root; }

  template <class T = QWidget> T* find(const char* name) { return findVisible<T>(window, name); }
  void click(const char* name) {
    QWidget* target = find(name);
    // A failed assertion returns from this helper alone; the calling test runs on unless it checks
    // for a fatal failure.
    ASSERT_NE(target, nullptr) << name;
    clickCentre(target);
  }
  void type(const char* name, const QString& text) {
    auto* field = find<QLineEdit>(name);
    ASSERT_NE(field, nullptr) << name;
    QTest::keyClicks(field, text);
  }
  QString shownScreen() const { return root->screen() ? root->screen()->objectName() : QString(); }

  SessionDevice device;
  NotesNav nav;
  QWidget window;
  VelmoNotesApp* root;
};

} // namespace velmo::test
