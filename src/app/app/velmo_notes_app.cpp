/*
 * Keeps one screen matching the session's status and replaces it through switchTo(), whether the
 * status or the language has changed. Session changes arrive in refresh(), which ignores an
 * unchanged status; settings changes arrive in onSettings(), which ignores all but the locale. For
 * a fade, switchTo() lays a picture of the old screen over the new one, and the animation lowers
 * its opacity until the layer is deleted. screen_ and fading_ are QPointers, so they turn null by
 * themselves when their widgets are destroyed.
 */
#include "app/velmo_notes_app.h"

#include "app/editor_area.h"
#include "app/notes_shell.h"
#include "core/settings/app_settings.h"
#include "core/state/notes_nav.h"
#include "core/state/notes_session.h"
#include "core/ui/obsidian_background.h"
#include "core/ui/velmo_mark.h"
#include "features/onboarding/create_vault_screen.h"
#include "features/onboarding/sign_in_link.h"
#include "features/onboarding/sign_in_screen.h"
#include "features/onboarding/unlock_screen.h"

#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace velmo {

namespace {

// The picture of the screen being replaced, drawn over the new one with a falling opacity.
class FadeLayer : public QWidget {
public:
  FadeLayer(QPixmap picture, QWidget* parent) : QWidget(parent), picture_(std::move(picture)) {
    // The new screen beneath can be clicked from the start of the fade.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void setOpacity(qreal opacity) {
    opacity_ = opacity;
    update();
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setOpacity(opacity_);
    p.drawPixmap(0, 0, picture_);
  }

private:
  QPixmap picture_;
  qreal opacity_ = 1;
};

// The brand mark alone on the background while the session starts.
QWidget* loadingScreen() {
  auto* content = new QWidget;
  // Equal stretches above and below the mark keep it vertically centred at any height.
  auto* column = new QVBoxLayout(content);
  column->addStretch();
  column->addWidget(new VelmoMark(72), 0, Qt::AlignCenter);
  column->addStretch();
  auto* screen = new ObsidianBackground(content);
  screen->setObjectName(QStringLiteral("loading-screen"));
  return screen;
}

} // namespace

VelmoNotesApp::VelmoNotesApp(NotesSession& session, NotesNav& nav, AppSettings& settings, QWidget* parent)
    : QWidget(parent), session_(session), nav_(nav), settings_(settings), locale_(settings.locale()),
      fade_(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("velmo-notes-app"));
  fade_->setDuration(kFadeMs);
  fade_->setStartValue(1.0);
  fade_->setEndValue(0.0);
  fade_->setEasingCurve(QEasingCurve::InOutQuad);
  connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    // The cast holds because switchTo() stores nothing but a FadeLayer in fading_.
    if (auto* layer = static_cast<FadeLayer*>(fading_.data())) layer->setOpacity(value.toReal());
  });
  connect(fade_, &QVariantAnimation::finished, this, [this] {
    // isFading() stays true until the event loop has carried out this deletion and the QPointer
    // has become null.
    if (fading_) fading_->deleteLater();
  });
  connect(&session_, &NotesSession::changed, this, &VelmoNotesApp::refresh);
  connect(&settings_, &AppSettings::changed, this, &VelmoNotesApp::onSettings);
  // There is no earlier screen to fade from, so the first one appears directly.
  switchTo(session_.status(), false);
}

bool VelmoNotesApp::isFading() const {
  return fading_ != nullptr;
}

void VelmoNotesApp::refresh() {
  if (session_.status() != shown_) switchTo(session_.status(), true);
}

void VelmoNotesApp::onSettings() {
  // AppSettings::changed also reports other settings; rebuilding for those would throw away the
  // current screen for nothing.
  if (settings_.locale() == locale_) return;
  locale_ = settings_.locale();
  // Pages that follow the language themselves (the settings on a phone) outlive the screen beneath them.
  auto* previous = qobject_cast<NotesShell*>(screen_);
  // The pages must be taken before switchTo(), which schedules the old shell for deletion along
  // with whatever it still owns.
  const QList<QWidget*> lasting = previous ? previous->takeLastingPages() : QList<QWidget*>();
  switchTo(session_.status(), false);
  auto* shell = qobject_cast<NotesShell*>(screen_);
  for (QWidget* page : lasting) {
    if (shell) {
      // The status is read afresh for the rebuild, so the new screen need not be a shell. Pages
      // with no shell to go to are deleted, since takeLastingPages() left them in this method's
      // care.
      shell->pushPage(page);
    } else {
      page->deleteLater();
    }
  }
}

QWidget* VelmoNotesApp::build(NotesStatus status) {
  switch (status) {
  case NotesStatus::loading:
    return loadingScreen();
  case NotesStatus::signedOut:
    return new SignInScreen(session_, SignInLink::instance());
  case NotesStatus::createVault:
    return new CreateVaultScreen(session_);
  case NotesStatus::unlock:
    return new UnlockScreen(session_);
  case NotesStatus::ready: {
    auto* shell = new NotesShell(session_, nav_);
    // The connection is made for each new shell, so shellShown() is emitted again after a language
    // change or a later unlock.
    connect(shell, &NotesShell::firstFrame, this, &VelmoNotesApp::shellShown);
    return shell;
  }
  }
  return loadingScreen();
}

void VelmoNotesApp::switchTo(NotesStatus status, bool fade) {
  // Cuts short a fade still running. Deleting the layer also nulls fading_, so the test at the end
  // of this method tells whether this call made a new one.
  if (fading_) delete fading_;
  fade_->stop();
  if (screen_) {
    if (fade && isVisible()) {
      // The picture has to be taken while the old screen is still shown and in place. The layer is
      // a sibling of the screen, so it is not part of the grab.
      auto* layer = new FadeLayer(screen_->grab(), this);
      layer->setGeometry(rect());
      fading_ = layer;
    }
    // The old screen may be the sender of this change (a button of its own): it goes once control has left it.
    screen_->hide();
    screen_->deleteLater();
  }
  shown_ = status;
  screen_ = build(status);
  // setParent() leaves a widget hidden, hence the explicit show() after the geometry is set.
  screen_->setParent(this);
  screen_->setGeometry(rect());
  screen_->show();
  if (fading_) {
    // The new screen was added last and would lie on top, so the layer is raised above it before
    // the animation starts.
    fading_->show();
    fading_->raise();
    fade_->start();
  }
}

void VelmoNotesApp::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (screen_) screen_->setGeometry(rect());
  // The layer grows or shrinks with the window, but its picture is drawn unscaled from the top
  // left corner.
  if (fading_) fading_->setGeometry(rect());
}

} // namespace velmo
