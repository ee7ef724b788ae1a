/*
 * Logs each request in calls before acting on it, so refused attempts are recorded too. The
 * scheduled map follows the accepted requests, as a real schedule would.
 */
#include "platform/notifications/recording_notification_service.h"

namespace velmo {

QCoro::Task<bool> RecordingNotificationService::initialize(NotificationApp given) {
  calls.push_back({Kind::initialize, {}});
  if (failInitialize) {
    throw NotificationError("initialisation refused");
  }
  app = std::move(given);
  co_return initializeResult;
}

QCoro::Task<> RecordingNotificationService::schedule(NotificationRequest request) {
  calls.push_back({Kind::schedule, request});
  // A count of 2 makes the next two requests for this id throw and lets the third through.
  if (auto left = failures.find(request.id); left != failures.end() && left.value() > 0) {
    --left.value();
    throw NotificationError("schedule refused");
  }
  scheduled.insert(request.id, std::move(request));
  co_return;
}

QCoro::Task<> RecordingNotificationService::cancel(int id) {
  NotificationRequest request;
  request.id = id;
  calls.push_back({Kind::cancel, request});
  scheduled.remove(id);
  co_return;
}

QCoro::Task<> RecordingNotificationService::cancelAll() {
  calls.push_back({Kind::cancelAll, {}});
  scheduled.clear();
  co_return;
}

QCoro::Task<> RecordingNotificationService::apply() {
  calls.push_back({Kind::apply, {}});
  co_return;
}

// Ids come in call order, with repeats kept; kinds that carry no request give the default id 0.
std::vector<int> RecordingNotificationService::idsOf(Kind kind) const {
  std::vector<int> ids;
  for (const Call& call : calls) {
    if (call.kind == kind) {
      ids.push_back(call.request.id);
    }
  }
  return ids;
}

} // namespace velmo
