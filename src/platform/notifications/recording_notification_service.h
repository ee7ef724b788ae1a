#pragma once

#include "platform/notifications/notification_service.h"

#include <QHash>
#include <vector>

namespace velmo {

// A notification service that only remembers: tests read what was asked of it and steer its failures.
class RecordingNotificationService : public NotificationService {
public:
  enum class Kind { initialize, schedule, cancel, cancelAll, apply };
  struct Call {
    Kind kind;
    NotificationRequest request; // the id alone for cancel
  };

  QCoro::Task<bool> initialize(NotificationApp app) override;
  QCoro::Task<> schedule(NotificationRequest request) override;
  QCoro::Task<> cancel(int id) override;
  QCoro::Task<> cancelAll() override;
  QCoro::Task<> apply() override;

  // Ids whose next schedule requests fail, with how many failures remain for each.
  QHash<int, int> failures;
  // Throws from initialize when set.
  bool failInitialize = false;
  bool initializeResult = true;

  NotificationApp app;
  std::vector<Call> calls;
  // What would be on the system's schedule now.
  QHash<int, NotificationRequest> scheduled;

  std::vector<int> idsOf(Kind kind) const;
  void clearCalls() { calls.clear(); }
};

} // namespace velmo
