/*
 * Turns each reminder into unit files on disk and tells the user's systemd manager about the
 * changes in batches. schedule and cancel touch the files at once and note the id in toStart_ or
 * toStop_; apply then empties both sets and runs systemctl. Nothing is written or removed until
 * initialize has had an answer from the manager, and a scheduled timer is not started before
 * apply.
 */
#include "platform/notifications/systemd_notification_service.h"

#include "platform/notifications/systemd_units.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <qcoro/qcoroprocess.h>

namespace velmo {

namespace {

// The units hold the task's title in plaintext, so they are the owner's alone.
void writeFile(const QString& path, const QString& text) {
  // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves the
  // previous unit whole. Permissions are narrowed before the text goes in, so the title is not
  // briefly readable by others.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
      file.write(text.toUtf8()) < 0 || !file.commit()) {
    throw NotificationError("cannot write " + path.toStdString());
  }
}

// A QSet has no fixed order; sorting makes the command line the same for the same ids.
QStringList timerNames(const QSet<int>& ids) {
  QList<int> sorted = ids.values();
  std::sort(sorted.begin(), sorted.end());
  QStringList names;
  for (const int id : sorted) {
    names << systemd_units::baseName(id) + QStringLiteral(".timer");
  }
  return names;
}

} // namespace

SystemdNotificationService::Options SystemdNotificationService::defaultOptions() {
  Options options;
  options.unitDir =
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/systemd/user");
  options.stampDir =
      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/systemd/timers");
  options.gdbus = QStandardPaths::findExecutable(QStringLiteral("gdbus"));
  if (options.gdbus.isEmpty()) {
    options.gdbus = QStringLiteral("/usr/bin/gdbus");
  }
  return options;
}

SystemdNotificationService::SystemdNotificationService(Options options) : options_(std::move(options)) {}

QCoro::Task<bool> SystemdNotificationService::initialize(NotificationApp app) {
  appName_ = app.name;
  // A harmless query that succeeds only if the user manager can be reached.
  const QStringList probe{QString::fromLatin1("show-environment")};
  ready_ = co_await systemctl(probe);
  co_return ready_;
}

QString SystemdNotificationService::unitPath(int id, const char* suffix) const {
  return options_.unitDir + QLatin1Char('/') + systemd_units::baseName(id) + QLatin1String(suffix);
}

QString SystemdNotificationService::wantsPath(int id) const {
  return options_.unitDir + QStringLiteral("/timers.target.wants/") + systemd_units::baseName(id) +
         QStringLiteral(".timer");
}

QStringList SystemdNotificationService::files(int id) const {
  return {wantsPath(id), unitPath(id, ".timer"), unitPath(id, ".service"),
          options_.stampDir + QStringLiteral("/stamp-") + systemd_units::baseName(id) + QStringLiteral(".timer")};
}

QCoro::Task<> SystemdNotificationService::schedule(NotificationRequest request) {
  if (!ready_) {
    throw NotificationError("the notification service is not initialised");
  }
  if (request.moment <= QDateTime::currentDateTimeUtc()) {
    throw NotificationError("the moment has passed");
  }
  // Creating the nested folder also creates the unit folder above it.
  if (!QDir().mkpath(options_.unitDir + QString::fromLatin1("/timers.target.wants"))) {
    throw NotificationError("cannot create the user unit folder");
  }
  const int id = request.id;
  try {
    writeFile(unitPath(id, ".service"), systemd_units::serviceText(request, appName_, options_.gdbus, files(id)));
    writeFile(unitPath(id, ".timer"), systemd_units::timerText(id, request.moment));
    // QFile::link does not overwrite, so a link left by an earlier schedule of this id has to go
    // first.
    QFile::remove(wantsPath(id));
    if (!QFile::link(unitPath(id, ".timer"), wantsPath(id))) {
      throw NotificationError("cannot enable the timer");
    }
  } catch (...) {
    // No half-made reminder stays behind: a service without its timer, or a timer without its
    // link, is removed before the error is passed on.
    removeFiles(id);
    throw;
  }
  // An id cancelled earlier in the batch stays in toStop_ as well, so apply stops the old timer
  // and starts the new one.
  toStart_.insert(id);
  changed_ = true;
  co_return;
}

void SystemdNotificationService::removeFiles(int id) {
  for (const QString& file : files(id)) {
    QFile::remove(file);
  }
}

QCoro::Task<> SystemdNotificationService::cancel(int id) {
  if (!ready_) {
    co_return;
  }
  // The stamp goes too, so a later reminder with this id does not inherit the record of an old
  // firing.
  removeFiles(id);
  toStart_.remove(id);
  // Added even if this run never scheduled the id, since the manager may still hold a timer from
  // an earlier run.
  toStop_.insert(id);
  changed_ = true;
}

QCoro::Task<> SystemdNotificationService::cancelAll() {
  if (!ready_) {
    co_return;
  }
  // Every unit of ours, also those a previous run or another copy of the ids file knew about.
  const QStringList dirs{options_.unitDir, options_.unitDir + QString::fromLatin1("/timers.target.wants")};
  for (const QString& dir : dirs) {
    // QDir::System is needed to list links whose target no longer exists.
    const QStringList names = QDir(dir).entryList({QLatin1String(systemd_units::kPrefix) + QLatin1Char('*')},
                                                  QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
      // A reminder's timer and service files both give its id, so cancel may run twice for it; the
      // second run finds nothing to remove. Names that are not ours give -1 and are left alone.
      if (const int id = systemd_units::idOfFileName(name); id >= 0) {
        co_await cancel(id);
      }
    }
  }
  // Drops ids whose files had already vanished and so were not met in the loop.
  toStart_.clear();
}

QCoro::Task<> SystemdNotificationService::apply() {
  if (!ready_ || !changed_) {
    co_return;
  }
  const QStringList stop = timerNames(toStop_);
  const QStringList start = timerNames(toStart_);
  // Cleared before the first wait, so requests made while systemctl runs collect for the next
  // apply. For example, cancel(3), cancel(7) and schedule(7) give a stop of 3 and 7, a reload and
  // a start of 7.
  toStop_.clear();
  toStart_.clear();
  changed_ = false;
  // A timer being replaced is stopped before the reload so that the start arms it with its new moment.
  const QStringList stopCommand = QStringList{QString::fromLatin1("stop")} + stop;
  const QStringList reloadCommand{QString::fromLatin1("daemon-reload")};
  const QStringList startCommand = QStringList{QString::fromLatin1("start")} + start;
  if (!stop.isEmpty()) {
    co_await systemctl(stopCommand);
  }
  co_await systemctl(reloadCommand);
  if (!start.isEmpty()) {
    co_await systemctl(startCommand);
  }
}

QCoro::Task<bool> SystemdNotificationService::systemctl(QStringList arguments) const {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.setStandardInputFile(QProcess::nullDevice());
  process.start(options_.systemctl, QStringList{QString::fromLatin1("--user")} + arguments);
  // This wait blocks the thread until the program has started; the wait for its end below suspends
  // only the coroutine.
  if (!process.waitForStarted(options_.timeoutMs)) {
    co_return false;
  }
  const bool finished = co_await qCoro(process).waitForFinished(options_.timeoutMs);
  if (!finished) {
    process.kill();
    // Gives the killed process up to a second to end before the QProcess is destroyed.
    process.waitForFinished(1000);
    co_return false;
  }
  co_return process.exitStatus() == QProcess::NormalExit&& process.exitCode() == 0;
}

} // namespace velmo
