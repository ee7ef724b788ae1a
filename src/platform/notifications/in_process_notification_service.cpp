/*
 * Keeps one single-shot timer per notification id in pending_ and shows the notification when its
 * moment comes. After initialize, schedule checks the request and arms its timer. Each wake-up
 * enters fire, which either arms another step or removes the entry and hands the request to show_
 * or the session bus. The timers need a running event loop in the thread that scheduled them.
 */
#include "platform/notifications/in_process_notification_service.h"

#include "platform/notifications/freedesktop_body.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <algorithm>

namespace velmo {

namespace {
// A timer interval is an int of milliseconds; far moments are reached in steps and re-checked on each wake-up,
// which also copes with a clock that jumped while the machine slept.
constexpr qint64 kLongestStepMs = 60LL * 60 * 1000;
} // namespace

struct InProcessNotificationService::Pending {
  NotificationRequest request;
  std::unique_ptr<QTimer> timer;
};

InProcessNotificationService::InProcessNotificationService(Show show) : show_(std::move(show)) {}

InProcessNotificationService::~InProcessNotificationService() = default;

QCoro::Task<bool> InProcessNotificationService::initialize(NotificationApp app) {
  appName_ = app.name;
  ready_ = true;
  co_return true;
}

QCoro::Task<> InProcessNotificationService::schedule(NotificationRequest request) {
  if (!ready_) {
    throw NotificationError("the notification service is not initialised");
  }
  if (request.moment <= QDateTime::currentDateTimeUtc()) {
    throw NotificationError("the moment has passed");
  }
  auto pending = std::make_shared<Pending>();
  pending->request = std::move(request);
  pending->timer = std::make_unique<QTimer>();
  pending->timer->setSingleShot(true);
  pending->timer->setTimerType(Qt::PreciseTimer);
  const int id = pending->request.id;
  // The timer is also the connection's context, so destroying it drops the callback. The id is
  // captured rather than the entry, which fire looks up afresh.
  QObject::connect(pending->timer.get(), &QTimer::timeout, pending->timer.get(), [this, id] { fire(id); });
  arm(*pending);
  // An entry with the same id is replaced, and its timer is destroyed with it.
  pending_.insert(id, std::move(pending));
  co_return;
}

void InProcessNotificationService::arm(Pending& pending) {
  const qint64 left = QDateTime::currentDateTimeUtc().msecsTo(pending.request.moment);
  // With 90 minutes left, the first step is 60 minutes; fire then finds the moment still ahead and
  // arms the remaining 30. A moment just passed gives 0, not a negative interval.
  pending.timer->start(static_cast<int>(std::clamp<qint64>(left, 0, kLongestStepMs)));
}

void InProcessNotificationService::fire(int id) {
  const auto found = pending_.find(id);
  if (found == pending_.end()) {
    return;
  }
  if (QDateTime::currentDateTimeUtc() < found.value()->request.moment) {
    arm(*found.value());
    return;
  }
  const std::shared_ptr<Pending> pending = found.value(); // keeps the timer alive until its signal returns
  // Removed before showing, so a callback that schedules the same id again keeps its new entry.
  pending_.erase(found);
  if (show_) {
    show_(pending->request);
  } else {
    showOnDesktop(pending->request);
  }
  // The timer is still emitting its signal here, so deletion waits for the event loop, and release
  // stops the unique_ptr from deleting it a second time.
  pending->timer->deleteLater();
  pending->timer.release();
}

void InProcessNotificationService::showOnDesktop(const NotificationRequest& request) const {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  call << appName_ << 0U << QString() << request.title << freedesktopBody(request.body) << QStringList()
       << QVariantMap() << -1;
  // No reply is awaited: a desktop without a notification service simply shows nothing.
  QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
}

QCoro::Task<> InProcessNotificationService::cancel(int id) {
  pending_.remove(id);
  co_return;
}

QCoro::Task<> InProcessNotificationService::cancelAll() {
  pending_.clear();
  co_return;
}

} // namespace velmo
