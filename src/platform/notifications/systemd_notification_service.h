#pragma once

#include "platform/notifications/notification_service.h"

#include <QSet>
#include <QStringList>

namespace velmo {

// Reminders kept by the user's systemd manager, so they fire while the program is closed and after a reboot:
// one timer and one service unit per notification in the user's unit folder, enabled through a link in
// "timers.target.wants". Requests write and remove files at once; `apply` makes the manager act on them with one
// stop, one daemon-reload and one start for the whole batch.
class SystemdNotificationService : public NotificationService {
public:
  struct Options {
    QString unitDir;                                      // the user's unit folder
    QString stampDir;                                     // where the manager records when a timer last fired
    QString systemctl = QString::fromLatin1("systemctl"); // called as `systemctl --user …`
    QString gdbus;                                        // the program the service units run
    int timeoutMs = 10000;
  };

  // The user's unit folder ($XDG_CONFIG_HOME/systemd/user), the manager's timer stamps
  // ($XDG_DATA_HOME/systemd/timers) and the gdbus found on the path.
  static Options defaultOptions();

  explicit SystemdNotificationService(Options options);

  // True when the user manager answers.
  QCoro::Task<bool> initialize(NotificationApp app) override;
  QCoro::Task<> schedule(NotificationRequest request) override;
  QCoro::Task<> cancel(int id) override;
  QCoro::Task<> cancelAll() override;
  QCoro::Task<> apply() override;

  const Options& options() const { return options_; }

private:
  QString unitPath(int id, const char* suffix) const;
  QString wantsPath(int id) const;
  // Every file of one reminder: the enabling link, the timer, the service and the timer's stamp.
  QStringList files(int id) const;
  void removeFiles(int id);
  // Runs `systemctl --user <arguments>`; true on a zero exit within the time limit.
  QCoro::Task<bool> systemctl(QStringList arguments) const;

  Options options_;
  QString appName_;
  bool ready_ = false;
  QSet<int> toStop_;
  QSet<int> toStart_;
  bool changed_ = false;
};

} // namespace velmo
