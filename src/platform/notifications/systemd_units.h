#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace velmo {

struct NotificationRequest;

// The unit files of one reminder in the user's systemd manager: a timer that elapses at the moment (or at the next
// start of the manager when the moment passed while it was not running) and a one-shot service that asks the
// desktop's notification service (org.freedesktop.Notifications) to show it through gdbus, retrying while that
// service is not up yet, and then deletes the reminder's files, so reminders that have fired leave nothing behind.
namespace systemd_units {

inline constexpr auto kPrefix = "velmonotes-reminder-";

// "velmonotes-reminder-<id>"; ".timer" and ".service" follow.
QString baseName(int id);
// The id in a unit file name of ours, or -1 for any other name.
int idOfFileName(const QString& fileName);

QString timerText(int id, const QDateTime& moment);
// `ownFiles`: every file of the reminder, removed once the notification has been shown.
QString serviceText(const NotificationRequest& request, const QString& appName, const QString& gdbusProgram,
                    const QStringList& ownFiles);

// `text` as one GVariant string literal ('…' with escapes), so gdbus takes it verbatim whatever it holds.
QString gvariantString(const QString& text);
// `word` as one double-quoted word of an ExecStart= line: quotes, backslashes, specifiers (%), variables ($) and
// line breaks are escaped, so the text can neither split the command nor expand to anything.
QString execWord(const QString& word);

} // namespace systemd_units
} // namespace velmo
