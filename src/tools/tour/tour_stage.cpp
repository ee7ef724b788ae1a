#include "tour/tour_stage.h"

#include "app/velmo_notes_app.h"
#include "core/settings/app_settings.h"
#include "core/state/notes_nav.h"
#include "core/ui/v_dialog.h"
#include "core/ui/v_toast.h"
#include "integration/session/session_fixture.h"
#include "integration/support/test_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>
#include <QWidget>
#include <stdexcept>

namespace velmo::tour {

TourStage::TourStage(QWidget& window, test::TestService& service, CaptureSink sink, QList<int> widths, QString language)
    : window_(window), service_(service), sink_(std::move(sink)), widths_(std::move(widths)),
      language_(std::move(language)) {}

TourStage::~TourStage() {
  clear();
}

QUrl TourStage::serviceUrl() const {
  return service_.baseUrl();
}

// The vector holds pointers, so references handed out earlier stay valid when it grows.
test::SessionDevice& TourStage::device(const QString& user) {
  devices_.push_back(std::make_unique<test::SessionDevice>(serviceUrl(), user));
  return *devices_.back();
}

// With hint "vault" and language "en" the first call gives "vault-en-1"; clear() leaves the
// counter alone, so numbers do not repeat.
QString TourStage::freshUser(const QString& hint) {
  return QStringLiteral("%1-%2-%3").arg(hint, language_).arg(++users_);
}

VelmoNotesApp& TourStage::mount(NotesSession& session) {
  delete mounted_;
  auto* root = new VelmoNotesApp(session, NotesNav::instance(), AppSettings::instance(), &window_);
  window_.layout()->addWidget(root);
  mounted_ = root;
  root->show();
  settle();
  return *root;
}

void TourStage::clear() {
  dismissToasts();
  // Dialogs live on the window too; one left open by a scene would lie, unseen, under the next scene's screen.
  for (VDialogOverlay* overlay : window_.findChildren<VDialogOverlay*>())
    overlay->dismiss();
  delete mounted_;
  mounted_ = nullptr;
  // A handover poll or sync run may still be in flight on a device; it ends before the device goes.
  settle(std::chrono::milliseconds(2500));
  devices_.clear();
  NotesNav::instance().reset();
}

void TourStage::dismissToasts() {
  // Toasts live on the window itself, not on the mounted screen, so they outlast it.
  for (VToast* toast : window_.findChildren<VToast*>()) {
    // Hidden at once, because deleteLater() acts only when the event loop next delivers deletions.
    toast->hide();
    toast->deleteLater();
  }
}

void TourStage::setWidth(int width) {
  window_.resize(width, kHeight);
  settle(std::chrono::milliseconds(350));
}

int TourStage::width() const {
  return window_.width();
}

void TourStage::captureAt(const QString& name, int width) {
  setWidth(width);
  sink_(window_, QStringLiteral("%1-%2").arg(name).arg(width), {});
}

void TourStage::captureWithPopups(const QString& name, const QList<QWidget*>& popups) {
  sink_(window_, QStringLiteral("%1-%2").arg(name).arg(width()), popups);
}

void TourStage::capture(const QString& name) {
  for (const int width : widths_)
    captureAt(name, width);
}

void TourStage::settle(std::chrono::milliseconds duration) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < duration.count()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // processEvents() alone can leave objects given to deleteLater() alive when no outer loop
    // runs, so their deletion is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

void TourStage::waitFor(const std::function<bool()>& condition, const char* what, std::chrono::milliseconds limit) {
  QElapsedTimer timer;
  timer.start();
  // The condition is tested before the clock, so one that already holds never times out.
  while (!condition()) {
    if (timer.elapsed() > limit.count()) throw std::runtime_error(std::string("tour: timed out waiting for ") + what);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

QWidget* TourStage::findWidget(const QString& objectName) {
  // Screens on their way out are hidden until deleted; the visible widget of that name is the one meant.
  QWidget* hidden = nullptr;
  for (QWidget* widget : window_.findChildren<QWidget*>(objectName)) {
    if (widget->isVisible()) return widget;
    if (hidden == nullptr) hidden = widget;
  }
  if (hidden != nullptr) return hidden;
  throw std::runtime_error("tour: no widget named " + objectName.toStdString());
}

} // namespace velmo::tour
