#pragma once

#include "core/system/serial_queue.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QTimeZone>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace velmo {

class NotificationService;
struct NotificationRequest;
struct Task;

// Keeps the operating system's scheduled notifications in step with the open tasks: each reschedule cancels what
// it scheduled before (the ids in "reminders.json") and schedules one notification per open task whose reminder
// moment lies ahead. Reschedules and cancels run strictly one after another. Nothing here reports a failure to
// the user; a task left without its reminder is recorded in the error log.
class Reminders {
public:
  // Set by the project's test runner: the process-wide object then does nothing at all, so test runs never touch
  // the desktop's notifications.
  static constexpr const char* kDisableVariable = "VELMO_UNDER_TEST";
  static constexpr const char* kAppName = "VelmoNotes";
  static constexpr const char* kAppUserModelId = "Velmo.VelmoNotes";
  static constexpr const char* kActivatorGuid = "{02064ABD-E93F-412D-923F-8F3637A86495}";

  struct Options {
    std::unique_ptr<NotificationService> service;
    QString idsFile;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    std::function<bool()> remindersOn = [] { return true; };
    std::function<bool()> english = [] { return false; };
    // The time-zone service: the local zone's IANA identifier (empty or throwing counts as a failure).
    std::function<QByteArray()> localZoneId = [] { return QTimeZone::systemTimeZoneId(); };
    bool disabled = false;
  };

  // The process-wide object: the platform's notifications, "reminders.json" in the data directory and the user's
  // settings; disabled when kDisableVariable is set. Created on first use, after the data directory.
  static Reminders& instance();

  explicit Reminders(Options options);
  ~Reminders();

  // Chooses the time zone and initialises the notification service; the first success makes the object ready.
  QCoro::Task<> init();
  // Queues a reschedule for a copy of `tasks`; completes when it has run.
  QCoro::Task<> reschedule(QList<Task> tasks);
  // Queues a step that cancels the known notifications and then every notification of the application.
  QCoro::Task<> cancelAll();

  bool isReady() const { return ready_; }
  const QTimeZone& zone() const { return zone_; }

  // FNV-1a (32 bits) over the UTF-16 code units of the task id, masked to a non-negative 31-bit number.
  static int notificationId(const QString& taskId);
  // Titles and bodies longer than this are cut (in characters, that is code points).
  static constexpr int kMaxTextLength = 256;
  // `text` without control characters (a NUL or an escape makes the platform refuse the whole notification),
  // cut to kMaxTextLength.
  static QString notificationText(const QString& text);
  static QString titleText(const Task& task, bool english);
  static QString bodyText(const Task& task, bool english);
  // The ids in the file; empty when it is missing, unreadable, not JSON or not an array of ids.
  static QSet<int> loadIds(const QString& file);
  // Replaces the file with the ids as a compact JSON array; failures are ignored.
  static void saveIds(const QString& file, const QSet<int>& ids);

private:
  QCoro::Task<> rescheduleStep(QList<Task> tasks);
  QCoro::Task<> cancelAllStep();
  QCoro::Task<> cancelKnown();
  QCoro::Task<bool> scheduleWithRetry(const NotificationRequest& request);

  Options options_;
  SerialQueue queue_;
  QTimeZone zone_ = QTimeZone::utc();
  bool ready_ = false;
};

} // namespace velmo
