#include "core/system/reminders.h"

#include "core/settings/app_settings.h"
#include "core/store/model.h"
#include "core/system/app_log.h"
#include "core/system/app_paths.h"
#include "platform/notifications/desktop_notification_service.h"
#include "platform/notifications/notification_service.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

namespace velmo {

Reminders& Reminders::instance() {
  static Reminders* reminders = [] {
    Options options;
    options.disabled = qEnvironmentVariableIsSet(kDisableVariable);
    // Without a data directory (tools that show screens only) there is nothing to keep in step.
    if (!options.disabled && AppPaths::isInitialised()) {
      options.service = platformNotificationService();
      options.idsFile = QDir(AppPaths::dataDir()).filePath(QStringLiteral("reminders.json"));
    }
    options.remindersOn = [] { return AppSettings::instance().reminders(); };
    options.english = [] { return AppSettings::instance().isEn(); };
    // Lives until the process ends, like the scheduled notifications it stands for.
    return new Reminders(std::move(options));
  }();
  return *reminders;
}

Reminders::Reminders(Options options) : options_(std::move(options)) {}

Reminders::~Reminders() = default;

QCoro::Task<> Reminders::init() {
  if (options_.disabled || ready_ || !options_.service) {
    co_return;
  }
  try {
    QTimeZone zone;
    try {
      // Qt reads an empty identifier as the process's own zone; here it is an unknown one, like any other.
      const QByteArray zoneId = options_.localZoneId();
      if (!zoneId.isEmpty()) zone = QTimeZone(zoneId);
    } catch (...) {
      zone = QTimeZone();
    }
    zone_ = zone.isValid() ? zone : QTimeZone::utc();
    NotificationApp app;
    app.name = QString::fromLatin1(kAppName);
    app.appUserModelId = QString::fromLatin1(kAppUserModelId);
    app.activatorGuid = QString::fromLatin1(kActivatorGuid);
    co_await options_.service->initialize(std::move(app));
    ready_ = true;
  } catch (...) {
    // Reminders stay inactive for this run.
  }
}

namespace {
QCoro::Task<> completed() {
  co_return;
}
} // namespace

// Not coroutines themselves: the step is queued by the time they return, whether or not the caller awaits.
QCoro::Task<> Reminders::reschedule(QList<Task> tasks) {
  if (options_.disabled) {
    return completed();
  }
  return queue_.run([this, tasks = std::move(tasks)] { return rescheduleStep(tasks); });
}

QCoro::Task<> Reminders::cancelAll() {
  if (options_.disabled) {
    return completed();
  }
  return queue_.run([this] { return cancelAllStep(); });
}

QCoro::Task<> Reminders::rescheduleStep(QList<Task> tasks) {
  if (!ready_) {
    co_return;
  }
  co_await cancelKnown();
  if (!options_.remindersOn()) {
    co_await options_.service->apply();
    co_return;
  }
  const qint64 now = options_.now().toMSecsSinceEpoch();
  const bool english = options_.english();
  QSet<int> scheduled;
  // Zone conversions are the costly part and most tasks share a few due moments.
  QHash<qint64, QDateTime> moments;
  for (const Task& task : std::as_const(tasks)) {
    if (task.done || task.trashedAt || !task.due) {
      continue;
    }
    const std::optional<QTime> time = task.remindTime();
    if (!time) {
      continue;
    }
    const qint64 key = task.due->toJulianDay() * 1440 + time->msecsSinceStartOfDay() / 60000;
    auto known = moments.find(key);
    if (known == moments.end()) {
      known = moments.insert(key, QDateTime(*task.due, *time, zone_));
    }
    const QDateTime& moment = known.value();
    if (now >= moment.toMSecsSinceEpoch()) {
      continue;
    }
    NotificationRequest request;
    request.id = notificationId(task.id);
    request.title = titleText(task, english);
    request.body = bodyText(task, english);
    request.moment = moment;
    const bool taken = co_await scheduleWithRetry(request);
    if (taken) {
      scheduled.insert(request.id);
    }
  }
  co_await options_.service->apply();
  saveIds(options_.idsFile, scheduled);
}

QCoro::Task<bool> Reminders::scheduleWithRetry(const NotificationRequest& request) {
  QString failure;
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      co_await options_.service->schedule(request);
      co_return true;
    } catch (const std::exception& e) {
      failure = QString::fromUtf8(e.what());
    } catch (...) {
      failure = QStringLiteral("unknown failure");
    }
  }
  // Asked once more; after that the task goes without a reminder, which is recorded (by id: the title is the
  // user's text and stays out of the log).
  AppLog::error(QStringLiteral("reminders"), QStringLiteral("NotificationError"),
                QStringLiteral("reminder %1 was not scheduled: %2").arg(request.id).arg(failure), QString());
  co_return false;
}

QCoro::Task<> Reminders::cancelAllStep() {
  co_await cancelKnown();
  if (!ready_) {
    co_return;
  }
  try {
    co_await options_.service->cancelAll();
    co_await options_.service->apply();
  } catch (...) {
    // Nothing more can be done about notifications the system will not drop.
  }
}

QCoro::Task<> Reminders::cancelKnown() {
  if (!ready_) {
    co_return;
  }
  QList<int> known = loadIds(options_.idsFile).values();
  std::sort(known.begin(), known.end());
  for (const int id : known) {
    try {
      co_await options_.service->cancel(id);
    } catch (...) {
      // One failed cancel does not keep the others from happening.
    }
  }
  saveIds(options_.idsFile, {});
}

int Reminders::notificationId(const QString& taskId) {
  quint32 hash = 0x811C9DC5u;
  for (const QChar unit : taskId) {
    hash ^= unit.unicode();
    hash *= 16777619u;
  }
  return static_cast<int>(hash & 0x7FFFFFFFu);
}

QString Reminders::notificationText(const QString& text) {
  QString out;
  int characters = 0;
  for (const char32_t c : text.toUcs4()) {
    if (characters == kMaxTextLength) break;
    if (QChar::category(c) == QChar::Other_Control) continue;
    out += QString::fromUcs4(&c, 1);
    ++characters;
  }
  return out;
}

QString Reminders::titleText(const Task& task, bool english) {
  const QString title = notificationText(task.title);
  if (!title.isEmpty()) {
    return title;
  }
  return english ? QStringLiteral("Task") : QStringLiteral("Задача");
}

QString Reminders::bodyText(const Task& task, bool english) {
  if (!task.dueTime) {
    return english ? QStringLiteral("Due today") : QStringLiteral("Срок сегодня");
  }
  return notificationText((english ? QStringLiteral("Due: ") : QStringLiteral("Срок: ")) + *task.dueTime);
}

QSet<int> Reminders::loadIds(const QString& file) {
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) {
    return {};
  }
  const QByteArray bytes = in.readAll();
  const nlohmann::json json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (json.is_discarded() || !json.is_array()) {
    return {};
  }
  QSet<int> ids;
  for (const nlohmann::json& element : json) {
    // Only integers in the range of notification ids can be ours; anything else means the file is damaged.
    if (!element.is_number_integer()) {
      return {};
    }
    const bool fits =
        element.is_number_unsigned()
            ? element.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())
            : element.get<std::int64_t>() >= 0 && element.get<std::int64_t>() <= std::numeric_limits<int>::max();
    if (!fits) {
      return {};
    }
    ids.insert(element.get<int>());
  }
  return ids;
}

void Reminders::saveIds(const QString& file, const QSet<int>& ids) {
  QList<int> sorted = ids.values();
  std::sort(sorted.begin(), sorted.end());
  QByteArray text = "[";
  for (qsizetype i = 0; i < sorted.size(); ++i) {
    if (i > 0) {
      text += ',';
    }
    text += QByteArray::number(sorted[i]);
  }
  text += ']';
  QSaveFile out(file);
  if (out.open(QIODevice::WriteOnly) && out.write(text) == text.size()) {
    out.commit();
  }
}

} // namespace velmo
