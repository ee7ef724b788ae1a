/*
 * Finds dates, times and priorities in a typed line, in English and Russian, and leaves the rest
 * as the title. The text is cut into normalised words that remember their place in the original.
 * From left to right, a Reader is asked what the words at each position say; parse accepts or
 * refuses the answer and records accepted phrases by offset. Those phrases are then cut out of the
 * text, and a time without a date gets its day last. Every relative date counts from the one
 * moment given to the constructor.
 */
#include "features/tasks/quick_add_parser.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <QTime>
#include <utility>

namespace velmo {

namespace {

// A run of the typed text between white space, with the punctuation around it left out.
struct Word {
  // Offsets into the text as typed, `end` being one past the last character, so that a phrase can
  // be cut from the original.
  qsizetype start = 0;
  qsizetype end = 0;
  QString text; // lower case, "ё" as "е"
};

// "!" is left out on purpose of matching: priorityOf looks for words that begin with it, such as
// "!high".
bool isLeadingMark(QChar c) {
  return QStringLiteral("([{«\"'“„").contains(c);
}

bool isTrailingMark(QChar c) {
  return QStringLiteral(",.;:!?)]}»\"'”…").contains(c);
}

// Marks are cut at the edges only, so "(05.03)," becomes "05.03" with its inner dot kept. A run
// made of marks alone gives no word, which means that a dash between two words does survive as
// one, since it is in neither set.
QList<Word> wordsOf(const QString& text) {
  QList<Word> words;
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n) {
    while (i < n && text[i].isSpace())
      ++i;
    qsizetype start = i;
    while (i < n && !text[i].isSpace())
      ++i;
    qsizetype end = i;
    while (start < end && isLeadingMark(text[start]))
      ++start;
    while (end > start && isTrailingMark(text[end - 1]))
      --end;
    if (start < end) {
      QString lower = text.mid(start, end - start).toLower();
      lower.replace(QChar(0x0451), QChar(0x0435)); // ё → е
      words.append({start, end, std::move(lower)});
    }
  }
  return words;
}

// What the words at one place say.
struct Reading {
  // How many words the reading takes, counted from the one it starts at and including
  // prepositions; parse moves on by this number.
  int words = 0;
  std::optional<QDate> date;
  std::optional<QTime> time;
  bool timeNeedsDate = false; // "в 10" is a time only right after a date ("завтра в 10")
  std::optional<TaskPriority> priority;
};

// Names are compared as wordsOf leaves them, so entries must be in lower case and with "е" for
// "ё". A name listed twice would keep its last value.
template <class Value, std::size_t N> QHash<QString, Value> tableOf(const std::pair<const char*, Value> (&entries)[N]) {
  QHash<QString, Value> table;
  for (const auto& [name, value] : entries)
    table.insert(QString::fromUtf8(name), value);
  return table;
}

template <class Value> std::optional<Value> lookUp(const QHash<QString, Value>& table, const QString& word) {
  const auto it = table.constFind(word);
  return it != table.constEnd() ? std::optional<Value>(*it) : std::nullopt;
}

enum class Unit { day, week, month, year, hour, minute };

const QHash<QString, Unit>& units() {
  static const QHash<QString, Unit> table = [] {
    QHash<QString, Unit> t;
    const auto add = [&t](Unit unit, std::initializer_list<const char*> names) {
      for (const char* name : names)
        t.insert(QString::fromUtf8(name), unit);
    };
    add(Unit::day, {"day", "days", "день", "дня", "дней"});
    add(Unit::week, {"week", "weeks", "неделю", "неделя", "недели", "недель"});
    add(Unit::month, {"month", "months", "месяц", "месяца", "месяцев"});
    add(Unit::year, {"year", "years", "год", "года", "лет"});
    add(Unit::hour, {"hour", "hours", "hr", "hrs", "час", "часа", "часов"});
    add(Unit::minute, {"minute", "minutes", "min", "mins", "минуту", "минуты", "минут", "мин"});
    return t;
  }();
  return table;
}

// "через день", "через неделю": the unit alone means one of it.
bool isSingularUnit(const QString& word) {
  static const QSet<QString> singular = {QStringLiteral("день"),   QStringLiteral("неделю"), QStringLiteral("месяц"),
                                         QStringLiteral("год"),    QStringLiteral("час"),    QStringLiteral("минуту"),
                                         QStringLiteral("минутку")};
  return singular.contains(word);
}

// Takes ASCII digits only, at most `maxDigits` of them, which also keeps the sum far from overflow
// for the limits of 2 to 4 used here. Signs, dots and an empty word give none.
std::optional<int> digitsOf(const QString& word, int maxDigits) {
  if (word.isEmpty() || word.size() > maxDigits) return std::nullopt;
  int value = 0;
  for (const QChar c : word) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    value = value * 10 + (c.unicode() - '0');
  }
  return value;
}

std::optional<int> countOf(const QString& word) {
  static const std::pair<const char*, int> kNamed[] = {
      {"one", 1},   {"two", 2},    {"three", 3},  {"four", 4},    {"five", 5},   {"six", 6},  {"seven", 7},
      {"eight", 8}, {"nine", 9},   {"ten", 10},   {"a", 1},       {"an", 1},     {"один", 1}, {"одну", 1},
      {"одна", 1},  {"два", 2},    {"две", 2},    {"три", 3},     {"четыре", 4}, {"пять", 5}, {"шесть", 6},
      {"семь", 7},  {"восемь", 8}, {"девять", 9}, {"десять", 10}, {"пару", 2},
  };
  static const QHash<QString, int> named = tableOf(kNamed);
  // Zero is refused, so a count runs from 1 to 999 and "in 0 days" stays in the title.
  if (const auto digits = digitsOf(word, 3)) return *digits > 0 ? digits : std::nullopt;
  return lookUp(named, word);
}

// 1 = Monday … 7 = Sunday.
std::optional<int> weekdayOf(const QString& word) {
  static const std::pair<const char*, int> kNames[] = {
      {"monday", 1},  {"tuesday", 2},     {"wednesday", 3}, {"thursday", 4}, {"friday", 5},      {"saturday", 6},
      {"sunday", 7},  {"понедельник", 1}, {"вторник", 2},   {"среда", 3},    {"среду", 3},       {"четверг", 4},
      {"пятница", 5}, {"пятницу", 5},     {"суббота", 6},   {"субботу", 6},  {"воскресенье", 7}, {"воскресение", 7},
  };
  static const QHash<QString, int> table = tableOf(kNames);
  return lookUp(table, word);
}

// Abbreviations need no entry with a dot: "Mar." arrives here as "mar", because wordsOf lowers it
// and cuts the mark.
std::optional<int> monthOf(const QString& word) {
  static const std::pair<const char*, int> kNames[] = {
      {"january", 1},  {"jan", 1},     {"february", 2},  {"feb", 2},       {"march", 3},     {"mar", 3},
      {"april", 4},    {"apr", 4},     {"may", 5},       {"june", 6},      {"jun", 6},       {"july", 7},
      {"jul", 7},      {"august", 8},  {"aug", 8},       {"september", 9}, {"sep", 9},       {"sept", 9},
      {"october", 10}, {"oct", 10},    {"november", 11}, {"nov", 11},      {"december", 12}, {"dec", 12},
      {"января", 1},   {"янв", 1},     {"февраля", 2},   {"фев", 2},       {"марта", 3},     {"мар", 3},
      {"апреля", 4},   {"апр", 4},     {"мая", 5},       {"июня", 6},      {"июн", 6},       {"июля", 7},
      {"июл", 7},      {"августа", 8}, {"авг", 8},       {"сентября", 9},  {"сен", 9},       {"октября", 10},
      {"окт", 10},     {"ноября", 11}, {"ноя", 11},      {"декабря", 12},  {"дек", 12},
  };
  static const QHash<QString, int> table = tableOf(kNames);
  return lookUp(table, word);
}

// The leading "!" is required, so a plain "urgent" remains part of the title. A closing one is cut
// earlier: "!Urgent!" is looked up as "!urgent".
std::optional<TaskPriority> priorityOf(const QString& word) {
  static const std::pair<const char*, TaskPriority> kNames[] = {
      {"!high", TaskPriority::high},      {"!urgent", TaskPriority::high},   {"!важно", TaskPriority::high},
      {"!высокий", TaskPriority::high},   {"!срочно", TaskPriority::high},   {"!normal", TaskPriority::normal},
      {"!обычный", TaskPriority::normal}, {"!обычно", TaskPriority::normal}, {"!неважно", TaskPriority::normal},
  };
  static const QHash<QString, TaskPriority> table = tableOf(kNames);
  return lookUp(table, word);
}

// "5", "5th", "21st": a day of the month.
std::optional<int> dayOfMonth(const QString& word) {
  QString digits = word;
  static const QRegularExpression suffix(QStringLiteral("^(\\d{1,2})(st|nd|rd|th|-?го|-?е)$"));
  if (const QRegularExpressionMatch m = suffix.match(word); m.hasMatch()) digits = m.captured(1);
  const auto day = digitsOf(digits, 2);
  // Only the range 1 to 31 is checked here; whether the month has such a day is settled in
  // resolve.
  return day && *day >= 1 && *day <= 31 ? day : std::nullopt;
}

// A clock time written "10:30", "7pm", "10:30am" or "7" (with `dayPart` for "pm" and the like that follow).
struct Clock {
  int hour = 0;
  int minute = 0;
  bool hasMinutes = false;
  bool twelveHour = false;
};

// Gives an hour from 0 to 23. With a suffix the hour must be 1 to 12 and 12 counts as 0 before the
// shift: "12am" is 0, "12pm" is 12 and "7pm" is 7 + 12 = 19. "13pm" and "24:00" give none.
std::optional<Clock> clockOf(const QString& word) {
  static const QRegularExpression form(QStringLiteral("^(\\d{1,2})(?::(\\d{2}))?(am|pm)?$"));
  const QRegularExpressionMatch m = form.match(word);
  if (!m.hasMatch()) return std::nullopt;
  Clock clock;
  clock.hour = m.captured(1).toInt();
  clock.hasMinutes = m.hasCaptured(2);
  clock.minute = clock.hasMinutes ? m.captured(2).toInt() : 0;
  if (m.hasCaptured(3)) {
    if (clock.hour < 1 || clock.hour > 12) return std::nullopt;
    clock.twelveHour = true;
    clock.hour = clock.hour % 12 + (m.captured(3) == QStringLiteral("pm") ? 12 : 0);
  }
  if (clock.hour > 23 || clock.minute > 59) return std::nullopt;
  return clock;
}

// "pm", "вечера": shifts a 12-hour reading; none when the word is no such part of the day.
std::optional<int> withDayPart(int hour, const QString& word) {
  // An hour above 12 is already on the 24-hour clock, so it is not shifted and the word after it
  // is not taken. For "7 вечера" the result is 7 % 12 + 12 = 19, and for "12 дня" it is 0 + 12 =
  // 12.
  if (hour < 0 || hour > 12) return std::nullopt;
  if (word == QStringLiteral("am") || word == QStringLiteral("утра")) return hour % 12;
  if (word == QStringLiteral("pm")) return hour == 0 ? std::nullopt : std::optional<int>(hour % 12 + 12);
  if (word == QStringLiteral("дня") || word == QStringLiteral("вечера"))
    return hour == 0 ? std::nullopt : std::optional<int>(hour % 12 + 12);
  if (word == QStringLiteral("ночи")) return hour == 12 ? 0 : hour;
  return std::nullopt;
}

// Says what the words from a given index on mean, knowing nothing of earlier readings; conflicts
// between readings are left to parse. It holds the word list by reference, so the list must
// outlive it.
class Reader {
public:
  Reader(const QList<Word>& words, QDateTime now, QDate today) : words_(words), now_(std::move(now)), today_(today) {}

  std::optional<Reading> at(int i) const {
    // The first reader to answer wins, so the order matters. In "к 5 марта" the calendar reader
    // has to come before the time reader, which would take "к 5" for an hour.
    for (auto read : {&Reader::priorityAt, &Reader::offsetAt, &Reader::dayWordAt, &Reader::weekdayAt,
                      &Reader::calendarDateAt, &Reader::timeAt}) {
      if (std::optional<Reading> reading = (this->*read)(i)) return reading;
    }
    return std::nullopt;
  }

private:
  // An index outside the list gives an empty word, which no reader accepts. That lets them look
  // ahead without checking the length.
  const QString& word(int i) const {
    static const QString none;
    return i >= 0 && i < words_.size() ? words_[i].text : none;
  }
  bool is(int i, std::initializer_list<const char*> options) const {
    const QString& w = word(i);
    for (const char* option : options) {
      if (w == QString::fromUtf8(option)) return true;
    }
    return false;
  }

  static Reading dateReading(int words, QDate date) {
    Reading r;
    r.words = words;
    r.date = date;
    return r;
  }

  std::optional<Reading> priorityAt(int i) const {
    const auto priority = priorityOf(word(i));
    if (!priority) return std::nullopt;
    Reading r;
    r.words = 1;
    r.priority = priority;
    return r;
  }

  // "in 3 days", "in an hour", "in half an hour", "через 3 дня", "через неделю", "через полчаса".
  std::optional<Reading> offsetAt(int i) const {
    // A phrase needs its opening word, a count and a unit; "через" may also take a singular unit
    // with no count. Hours and minutes set both date and time, the longer units only the date.
    if (!is(i, {"in", "через"})) return std::nullopt;
    if (is(i + 1, {"полчаса"})) return afterSeconds(2, 30 * 60);
    if (is(i + 1, {"half"}) && is(i + 2, {"an"}) && is(i + 3, {"hour"})) return afterSeconds(4, 30 * 60);
    int count = 0;
    int unitAt = i + 2;
    // "in 3 days" has its unit at i + 2 and takes three words. "через неделю" has no count, so the
    // unit is at i + 1 and the phrase takes two.
    if (const auto n = countOf(word(i + 1))) {
      count = *n;
    } else if (is(i, {"через"}) && isSingularUnit(word(i + 1))) {
      count = 1;
      unitAt = i + 1;
    } else {
      return std::nullopt;
    }
    const auto unit = units().constFind(word(unitAt));
    if (unit == units().constEnd()) return std::nullopt;
    const int words = unitAt - i + 1;
    switch (*unit) {
    case Unit::day:
      return dateReading(words, today_.addDays(count));
    case Unit::week:
      return dateReading(words, today_.addDays(7LL * count));
    case Unit::month:
      // When the target month is too short, Qt gives its last day: 31 January and one month is 28
      // or 29 February.
      return dateReading(words, today_.addMonths(count));
    case Unit::year:
      return dateReading(words, today_.addYears(count));
    case Unit::hour:
      return afterSeconds(words, count * 3600LL);
    case Unit::minute:
      return afterSeconds(words, count * 60LL);
    }
    return std::nullopt;
  }

  // Real time from now, so that a clock change on the way is counted.
  Reading afterSeconds(int words, qint64 seconds) const {
    // The date is taken from the result as well, since the sum can pass midnight: at 23:30 "in an
    // hour" is tomorrow at 00:30.
    const QDateTime then = now_.addSecs(seconds);
    Reading r;
    r.words = words;
    r.date = then.date();
    // Seconds are dropped, as a due time is kept in hours and minutes.
    r.time = QTime(then.time().hour(), then.time().minute());
    return r;
  }

  // "today", "tomorrow", "day after tomorrow", "next week" and their Russian words.
  std::optional<Reading> dayWordAt(int i) const {
    if (is(i, {"today", "сегодня"})) return dateReading(1, today_);
    if (is(i, {"tomorrow", "завтра"})) return dateReading(1, today_.addDays(1));
    if (is(i, {"послезавтра"})) return dateReading(1, today_.addDays(2));
    // The scan runs from the left, so this phrase is met at "day" before "tomorrow" could be read
    // alone.
    if (is(i, {"day"}) && is(i + 1, {"after"}) && is(i + 2, {"tomorrow"})) return dateReading(3, today_.addDays(2));
    if (is(i, {"next"}) && is(i + 1, {"week"})) return dateReading(2, nextMonday());
    // Matching the stem accepts the word with different endings.
    if (is(i, {"на"}) && word(i + 1).startsWith(QStringLiteral("следующ")) && is(i + 2, {"неделе"}))
      return dateReading(3, nextMonday());
    return std::nullopt;
  }

  // Always later than today: on a Monday it is 8 - 1 = 7 days ahead, on a Sunday 8 - 7 = 1.
  QDate nextMonday() const { return today_.addDays(8 - today_.dayOfWeek()); }

  // "Friday", "on Friday", "this Friday", "next Friday", "в пятницу", "во вторник", "в следующую среду".
  std::optional<Reading> weekdayAt(int i) const {
    int at = i;
    if (is(at, {"on", "by", "в", "во"})) ++at;
    bool nextWeek = false;
    if (is(at, {"next"}) || word(at).startsWith(QStringLiteral("следующ"))) {
      nextWeek = true;
      ++at;
    } else if (is(at, {"this", "эту", "этот", "это"}) || word(at).startsWith(QStringLiteral("ближайш"))) {
      ++at;
    }
    const auto weekday = weekdayOf(word(at));
    if (!weekday) return std::nullopt;
    const int words = at - i + 1;
    // "next" means the week that starts on the coming Monday, not the nearest such day. On a
    // Wednesday that Monday is 5 days ahead, so "next Friday" is 5 + 4 = 9 days ahead.
    if (nextWeek) return dateReading(words, nextMonday().addDays(*weekday - 1));
    // From Wednesday (3) to Monday (1) this gives (1 - 3 + 7) % 7 = 5. The same weekday gives 0
    // and is moved a week on, so a weekday name never means today.
    const int ahead = (*weekday - today_.dayOfWeek() + 7) % 7;
    return dateReading(words, today_.addDays(ahead == 0 ? 7 : ahead));
  }

  // "2026-03-05", "05.03", "5.03.2026", "5 марта", "March 5th", "5th of March", "до 20.03", with a year after or
  // without one.
  std::optional<Reading> calendarDateAt(int i) const {
    // `at` steps over a preposition while `i` stays at the start, so that the word count includes
    // it and it leaves the title with the date.
    int at = i;
    if (is(at, {"on", "by", "до", "к"})) ++at;
    const QString& first = word(at);
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    if (const QRegularExpressionMatch m = iso.match(first); m.hasMatch()) {
      const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
      return date.isValid() ? std::optional<Reading>(dateReading(at - i + 1, date)) : std::nullopt;
    }
    static const QRegularExpression dotted(QStringLiteral("^(\\d{1,2})\\.(\\d{2})(?:\\.(\\d{4}))?$"));
    // The day comes first: "05.03" is 5 March. "10.30" has this form too, but no year has a month
    // 30, so resolve gives none.
    if (const QRegularExpressionMatch m = dotted.match(first); m.hasMatch()) {
      const std::optional<int> year = m.hasCaptured(3) ? std::optional<int>(m.captured(3).toInt()) : std::nullopt;
      return resolve(at - i + 1, m.captured(1).toInt(), m.captured(2).toInt(), year);
    }
    // Day before month, with "of" allowed between them; the block below reads the month first. If
    // the neighbouring word does not fit, the number is not taken as a date.
    if (const auto day = dayOfMonth(first)) {
      const int monthAt = is(at + 1, {"of"}) ? at + 2 : at + 1;
      if (const auto month = monthOf(word(monthAt))) return withYear(i, monthAt, *day, *month);
    }
    if (const auto month = monthOf(first)) {
      if (const auto day = dayOfMonth(word(at + 1))) return withYear(i, at + 1, *day, *month);
    }
    return std::nullopt;
  }

  // The date read up to word `last`, with a four-digit year after it when there is one.
  std::optional<Reading> withYear(int i, int last, int day, int month) const {
    const auto year = digitsOf(word(last + 1), 4);
    // The lower bound keeps a short number after the date from being taken as a year. "5 марта
    // 2027" takes three words, the last one being the year.
    if (year && *year >= 1000) return resolve(last + 2 - i, day, month, year);
    return resolve(last + 1 - i, day, month, std::nullopt);
  }

  // Without a year: the first such day from today on (29 February waits for the next leap year).
  std::optional<Reading> resolve(int words, int day, int month, std::optional<int> year) const {
    // A written year is obeyed even if the date is past; only a date that does not exist, such as
    // 30 February, is refused.
    if (year) {
      const QDate date(*year, month, day);
      return date.isValid() ? std::optional<Reading>(dateReading(words, date)) : std::nullopt;
    }
    // Eight years ahead are enough for 29 February, because leap years can lie that far apart, as
    // 2096 and 2104 do. On 10 March 2026 "5 марта" is past for that year and becomes 5 March 2027.
    for (int y = today_.year(); y <= today_.year() + 8; ++y) {
      const QDate date(y, month, day);
      if (date.isValid() && date >= today_) return dateReading(words, date);
    }
    return std::nullopt;
  }

  // "10:30", "at 7", "7pm", "at 7 pm", "в 10" (after a date), "в 10:30", "в 7 вечера", "в 10 часов", "noon".
  std::optional<Reading> timeAt(int i) const {
    int at = i;
    const bool english = is(at, {"at"});
    const bool russian = is(at, {"в", "к"});
    if (english || russian) ++at;
    Reading r;
    if (is(at, {"noon", "полдень"})) {
      r.words = at - i + 1;
      r.time = QTime(12, 0);
      return r;
    }
    const auto clock = clockOf(word(at));
    if (!clock) return std::nullopt;
    int hour = clock->hour;
    int words = at - i + 1;
    // True when the words are a time by themselves. "в" or "к" before a bare hour is not enough,
    // because they can also introduce other things.
    bool standalone = english || clock->hasMinutes || clock->twelveHour;
    // A time with am or pm is already shifted, so a part of the day after it must not shift it
    // again. "в 7 вечера" becomes 19 and takes three words.
    if (!clock->twelveHour) {
      if (const auto shifted = withDayPart(hour, word(at + 1))) {
        hour = *shifted;
        ++words;
        standalone = true;
      } else if (is(at + 1, {"час", "часа", "часов"})) {
        ++words;
        standalone = true;
      }
    }
    if (!standalone && !russian) return std::nullopt; // a bare number is no time
    r.words = words;
    r.time = QTime(hour, clock->minute);
    // Set only for "в 10" or "к 10" with nothing after the number to prove it a time; parse then
    // checks what stands before it.
    r.timeNeedsDate = !standalone;
    return r;
  }

  const QList<Word>& words_;
  QDateTime now_;
  QDate today_;
};

// The text with the phrases taken out, its spaces and the punctuation they leave behind tidied.
QString titleWithout(const QString& text, const QList<QuickAddPhrase>& phrases) {
  QString out = text;
  // Goes from the last phrase to the first, so that the offsets of those still to be cut stay
  // right. This relies on the phrases being in text order and not overlapping, as parse appends
  // them.
  for (auto it = phrases.crbegin(); it != phrases.crend(); ++it)
    out.remove(it->start, it->length);
  // Cutting "tomorrow" from "Buy milk tomorrow, please" leaves "Buy milk , please"; this closes
  // the gap before the comma.
  static const QRegularExpression spaceBeforeMark(QStringLiteral("\\s+([,.;:!?])(?=\\s|$)"));
  static const QRegularExpression leading(QStringLiteral("^[\\s,.;:\\-–—]+"));
  // A full stop, "!" or "?" at the end is kept as part of the title: "Call mum tomorrow." becomes
  // "Call mum."
  static const QRegularExpression trailing(QStringLiteral("[\\s,;:\\-–—]+$"));
  out = out.simplified();
  out.replace(spaceBeforeMark, QStringLiteral("\\1"));
  out.remove(leading);
  out.remove(trailing);
  return out;
}

QSet<QString> keysWhere(const QList<QuickAddPhrase>& phrases, bool (*wanted)(const QuickAddPhrase&)) {
  QSet<QString> keys;
  for (const QuickAddPhrase& phrase : phrases) {
    if (wanted(phrase)) keys.insert(phrase.key);
  }
  return keys;
}

} // namespace

// Covers date phrases and time phrases together, as both make up the due moment. The keys have the
// form that parse compares with `dismissed`, so passing them there makes it refuse these phrases.
QSet<QString> QuickAdd::dueKeys() const {
  return keysWhere(phrases, [](const QuickAddPhrase& p) { return p.setsDate || p.setsTime; });
}

QSet<QString> QuickAdd::priorityKeys() const {
  return keysWhere(phrases, [](const QuickAddPhrase& p) { return p.setsPriority; });
}

// today_ is taken from now_, so now_ must be declared first in the class. The date is that of the
// given zone, which can differ from the date in the zone `now` came in.
QuickAddParser::QuickAddParser(QDateTime now, QTimeZone zone) : now_(now.toTimeZone(zone)), today_(now_.date()) {}

QuickAdd QuickAddParser::parse(const QString& text, const QSet<QString>& dismissed) const {
  const QList<Word> words = wordsOf(text);
  const Reader reader(words, now_, today_);
  QuickAdd out;
  std::optional<QDate> date;
  std::optional<QTime> time;
  // Starts at -1, which no index equals, so "в 10" is refused until a date has been read.
  int dateEnd = -1; // the word after the last date read
  for (int i = 0; i < words.size();) {
    const std::optional<Reading> r = reader.at(i);
    if (!r) {
      ++i;
      continue;
    }
    const Word& first = words[i];
    const Word& last = words[i + r->words - 1];
    QStringList key;
    // Built from the normalised words, so a dismissed phrase stays dismissed when its case,
    // spacing or place in the text changes.
    for (int k = i; k < i + r->words; ++k)
      key << words[k].text;
    QuickAddPhrase phrase{first.start,         last.end - first.start, key.join(QLatin1Char(' ')),
                          r->date.has_value(), r->time.has_value(),    r->priority.has_value()};
    // The first reading of each kind wins, and a reading is taken whole or not at all. In
    // "tomorrow in 2 hours" the date is already set, so "in 2 hours" stays in the title without
    // giving its time.
    const bool taken = (r->date && date) || (r->time && time) || (r->priority && out.priority);
    // "завтра в 10" passes, since the date ends at word 1, where "в" stands. With another word
    // between them the hour is left in the title.
    if (taken || (r->timeNeedsDate && dateEnd != i) || dismissed.contains(phrase.key)) {
      ++i;
      continue;
    }
    if (r->date) {
      date = r->date;
      dateEnd = i + r->words;
    }
    if (r->time) time = r->time;
    if (r->priority) out.priority = r->priority;
    out.phrases.append(std::move(phrase));
    i += r->words;
  }
  // With nothing read, the spaces inside the text stay as typed; otherwise titleWithout tidies
  // them.
  out.title = out.phrases.isEmpty() ? text.trimmed() : titleWithout(text, out.phrases);
  // A text made up of readings alone, such as "Tomorrow", becomes the title itself and sets
  // nothing, so that a task is not left without a name.
  if (out.title.isEmpty()) return {text.trimmed(), {}, {}, {}, {}};
  // A time alone means its next occurrence: at 09:00 "10:30" is today, while at 10:30 or later it
  // is tomorrow.
  if (time && !date) date = *time > now_.time() ? today_ : today_.addDays(1);
  out.due = date;
  if (time) out.dueTime = time->toString(QStringLiteral("HH:mm"));
  return out;
}

} // namespace velmo
