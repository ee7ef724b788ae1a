#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace velmo {
class NotesSession;
class VelmoNotesApp;
namespace test {
class SessionDevice;
class TestService;
} // namespace test
} // namespace velmo

namespace velmo::tour {

// The window widths the tour draws at: a desktop; a tablet, with the note list and editor side by side and the
// sidebar in the drawer; a phone.
inline constexpr int kDesktop = 1280;
inline constexpr int kTablet = 1000;
inline constexpr int kPhone = 400;

// What a capture does with the window in its current state and the pop-up windows shown over it: the tour saves
// them as one picture named `picture` ("<scene>-<width>"); tests that walk the tour inspect them instead.
using CaptureSink = std::function<void(QWidget& window, const QString& picture, const QList<QWidget*>& popups)>;

// What every scene works with: one window of the chosen width, the local notes service the tour started, devices
// (sessions) signed in to it, and the capture of the window.
class TourStage {
public:
  static constexpr int kHeight = 820;

  TourStage(QWidget& window, test::TestService& service, CaptureSink sink, QList<int> widths, QString language);
  ~TourStage();

  QWidget& window() { return window_; }
  const QString& language() const { return language_; }
  QUrl serviceUrl() const;
  // The tour's own notes service; a scene may pause it to hold a screen in a busy state.
  test::TestService& service() { return service_; }

  // A new device with its own data folder and memory secrets, for the account `user`; it lives until the scene
  // ends. Its browser is played by the tour (it answers the identity provider at once).
  test::SessionDevice& device(const QString& user);
  // A user name no other scene uses, so each scene starts with a fresh account.
  QString freshUser(const QString& hint);

  // Shows the real root screen of `session` in the window (replacing what was there).
  VelmoNotesApp& mount(NotesSession& session);
  // Ends the scene: the mounted screen, any toast and every device go away.
  void clear();
  // Removes the toasts on screen, so that a message of one state does not show up in the next picture.
  void dismissToasts();

  // Captures the window as "<name>-<width>" at every width of the tour.
  void capture(const QString& name);
  // Saves at the given width only (and leaves the window at that width).
  void captureAt(const QString& name, int width);
  // The same with pop-up windows (a menu, a completion list) drawn over the window where they stand.
  void captureWithPopups(const QString& name, const QList<QWidget*>& popups);
  // Resizes the window and lets layouts and animations settle.
  void setWidth(int width);
  int width() const;

  // Lets the event loop run for `duration` (animations end, replies arrive).
  static void settle(std::chrono::milliseconds duration = std::chrono::milliseconds(300));
  // Runs the event loop until `condition` holds; throws after `limit`.
  static void waitFor(const std::function<bool()>& condition, const char* what,
                      std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Finds the widget with this object name in the window.
  template <class T = QWidget> T* find(const QString& objectName);

private:
  QWidget* findWidget(const QString& objectName);

  QWidget& window_;
  test::TestService& service_;
  CaptureSink sink_;
  QList<int> widths_;
  QString language_;
  std::vector<std::unique_ptr<test::SessionDevice>> devices_;
  QWidget* mounted_ = nullptr;
  int users_ = 0;
};

template <class T> T* TourStage::find(const QString& objectName) {
  return qobject_cast<T*>(findWidget(objectName));
}

} // namespace velmo::tour
