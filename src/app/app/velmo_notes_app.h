#pragma once

#include "core/state/notes_status.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QVariantAnimation;

namespace velmo {

class AppSettings;
class NotesNav;
class NotesSession;

// The root screen, the window's central widget for the life of the process. It shows the screen of the session's
// status (loading, sign-in, vault creation, unlock, main screen), cross-fading over 220 ms when the status calls for
// another screen; a notification with the same status keeps the screen. A change of interface language builds
// the current screen again, so every text switches at once.
class VelmoNotesApp : public QWidget {
  Q_OBJECT

public:
  static constexpr int kFadeMs = 220;

  VelmoNotesApp(NotesSession& session, NotesNav& nav, AppSettings& settings, QWidget* parent = nullptr);

  // The status whose screen is shown.
  NotesStatus shownStatus() const { return shown_; }
  QWidget* screen() const { return screen_; }
  // True while the previous screen is still fading out.
  bool isFading() const;

signals:
  // The main screen has painted its first frame.
  void shellShown();

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void refresh();
  void onSettings();
  QWidget* build(NotesStatus status);
  void switchTo(NotesStatus status, bool fade);

  NotesSession& session_;
  NotesNav& nav_;
  AppSettings& settings_;
  QString locale_;
  NotesStatus shown_ = NotesStatus::loading;
  QPointer<QWidget> screen_;
  QPointer<QWidget> fading_;
  QVariantAnimation* fade_;
};

} // namespace velmo
