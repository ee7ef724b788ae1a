#pragma once

#include "core/store/model.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace velmo {

// One phrase of the typed text that was read as a due date, a time or a priority.
struct QuickAddPhrase {
  qsizetype start = 0;  // in UTF-16 code units of the typed text
  qsizetype length = 0; // the phrase's words, without punctuation around them
  // Its words in lower case, one space apart: what a dismissed chip names so the phrase stays plain text.
  QString key;
  bool setsDate = false;
  bool setsTime = false;
  bool setsPriority = false;
};

// What the quick-add field makes of its text: the title that is left once the phrases are taken out, and the due
// date, time and priority those phrases set.
struct QuickAdd {
  QString title;
  std::optional<QDate> due;
  std::optional<QString> dueTime; // "HH:mm"
  std::optional<TaskPriority> priority;
  QList<QuickAddPhrase> phrases; // in the order they were typed

  // The keys of the phrases that set the due date or time, or the priority: what removing that chip dismisses.
  QSet<QString> dueKeys() const;
  QSet<QString> priorityKeys() const;
};

// Reads due dates, times and priorities out of a task typed in one line, in Russian and in English whatever the
// interface language: "tomorrow 10:00", "next Friday", "in 3 days", "завтра в 10", "в пятницу", "через 3 дня",
// "!high", "!важно". Pure: the clock and the time zone are given, so the same text always reads the same way.
//
// Meanings: a weekday alone ("Friday", "в пятницу") is its next occurrence after today; "next Friday" ("в
// следующую пятницу") is the Friday of next week (weeks begin on Monday); "next week" is next Monday. "In N
// hours" counts real time, so it crosses a clock change correctly. A time without a date is today when it is still
// ahead, else tomorrow. A date without a year is the first such day from today on. The first phrase of each kind
// counts; later ones stay in the title, as does everything when nothing else would be left for a title.
class QuickAddParser {
public:
  QuickAddParser(QDateTime now, QTimeZone zone);

  // `dismissed`: phrase keys the user took back; those words stay in the title.
  QuickAdd parse(const QString& text, const QSet<QString>& dismissed = {}) const;

private:
  QDateTime now_; // in `zone`
  QDate today_;
};

} // namespace velmo
