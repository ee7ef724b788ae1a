#include "platform/notifications/systemd_units.h"

#include "platform/notifications/freedesktop_body.h"
#include "platform/notifications/notification_service.h"

#include <QTimeZone>

namespace velmo::systemd_units {

QString baseName(int id) {
  return QLatin1String(kPrefix) + QString::number(id);
}

int idOfFileName(const QString& fileName) {
  const QString prefix = QLatin1String(kPrefix);
  if (!fileName.startsWith(prefix)) {
    return -1;
  }
  QString rest = fileName.mid(prefix.size());
  if (rest.endsWith(QLatin1String(".timer"))) {
    rest.chop(6);
  } else if (rest.endsWith(QLatin1String(".service"))) {
    rest.chop(8);
  } else {
    return -1;
  }
  bool ok = false;
  const int id = rest.toInt(&ok);
  return ok && id >= 0 && QString::number(id) == rest ? id : -1;
}

QString timerText(int id, const QDateTime& moment) {
  // The calendar time is written in UTC so the timer does not depend on the zone the manager runs in. Persistent
  // makes the manager fire a reminder whose moment passed while the computer was off as soon as it starts again; it
  // keeps the last firing in a stamp file, so a reminder that has fired does not fire again.
  const QString when = moment.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" UTC");
  return QStringLiteral("[Unit]\n"
                        "Description=VelmoNotes reminder %1\n"
                        "\n"
                        "[Timer]\n"
                        "OnCalendar=%2\n"
                        "AccuracySec=1s\n"
                        "Persistent=true\n"
                        "Unit=%3.service\n"
                        "\n"
                        "[Install]\n"
                        "WantedBy=timers.target\n")
      .arg(QString::number(id), when, baseName(id));
}

QString serviceText(const NotificationRequest& request, const QString& appName, const QString& gdbusProgram,
                    const QStringList& ownFiles) {
  // Every argument carries its GVariant type, so gdbus builds the right call even when the daemon offers no
  // introspection data.
  const QStringList words = {
      execWord(gdbusProgram),
      QStringLiteral("call"),
      QStringLiteral("--session"),
      QStringLiteral("--dest=org.freedesktop.Notifications"),
      QStringLiteral("--object-path=/org/freedesktop/Notifications"),
      QStringLiteral("--method=org.freedesktop.Notifications.Notify"),
      execWord(gvariantString(appName)),
      execWord(QStringLiteral("uint32 0")),
      execWord(gvariantString(QString())),
      execWord(gvariantString(request.title)),
      execWord(gvariantString(freedesktopBody(request.body))),
      execWord(QStringLiteral("@as []")),
      execWord(QStringLiteral("@a{sv} {}")),
      execWord(QStringLiteral("int32 -1")),
  };
  QStringList removal{QStringLiteral("rm"), QStringLiteral("-f")};
  for (const QString& file : ownFiles) {
    removal << execWord(file);
  }
  // A reminder caught up at login may fire before the desktop's notification service is there, so a failed call is
  // repeated every 15 s for about five minutes. The files go once the call has succeeded; after the last failure
  // they stay for the program to remove, and the timer's stamp keeps them from firing again.
  return QStringLiteral("[Unit]\n"
                        "Description=VelmoNotes reminder %1\n"
                        "StartLimitIntervalSec=10min\n"
                        "StartLimitBurst=20\n"
                        "\n"
                        "[Service]\n"
                        "Type=oneshot\n"
                        "ExecStart=%2\n"
                        "ExecStartPost=%3\n"
                        "Restart=on-failure\n"
                        "RestartSec=15s\n")
      .arg(QString::number(request.id), words.join(QLatin1Char(' ')), removal.join(QLatin1Char(' ')));
}

QString gvariantString(const QString& text) {
  QString out = QStringLiteral("'");
  for (const QChar c : text) {
    switch (c.unicode()) {
    case '\\':
      out += QStringLiteral("\\\\");
      break;
    case '\'':
      out += QStringLiteral("\\'");
      break;
    default:
      if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
        out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
      } else {
        out += c;
      }
    }
  }
  return out + QLatin1Char('\'');
}

QString execWord(const QString& word) {
  QString out = QStringLiteral("\"");
  for (const QChar c : word) {
    switch (c.unicode()) {
    case '\\':
      out += QStringLiteral("\\\\");
      break;
    case '"':
      out += QStringLiteral("\\\"");
      break;
    case '%':
      out += QStringLiteral("%%");
      break;
    case '$':
      out += QStringLiteral("$$");
      break;
    case '\n':
      out += QStringLiteral("\\n");
      break;
    case '\r':
      out += QStringLiteral("\\r");
      break;
    case '\t':
      out += QStringLiteral("\\t");
      break;
    default:
      if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
        out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
      } else {
        out += c;
      }
    }
  }
  return out + QLatin1Char('"');
}

} // namespace velmo::systemd_units
