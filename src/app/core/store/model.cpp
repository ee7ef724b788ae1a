/*
 * Converts notes, tasks and folders to and from ordered JSON, and timestamps to and from ISO 8601
 * text. Reading a record goes through Reader, which turns a wrongly typed value into a FormatError
 * naming the record and key, apart from the task priority, which is read leniently. Timestamp text
 * passes three stages: IsoScanner checks its layout, splitIso its calendar and clock ranges, and
 * parseIso turns the pieces into microseconds. Writing adds keys in one fixed order, because equal
 * records must give equal text. Nothing is kept between calls; results depend on the arguments,
 * the clock, the random generator and the local time zone.
 */
#include "core/store/model.h"

#include "core/document/document_text.h"
#include "core/store/format_error.h"

#include <QRandomGenerator>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace velmo {
namespace {

std::string describe(const Json& value) {
  return value.type_name();
}

// Reads one key of a record; every reader treats absent and null alike and rejects another JSON type.
class Reader {
public:
  // Keeps a reference to the JSON and not a copy, so the JSON must outlive the reader and the
  // pointers find() returns. Anything but an object is refused here, which lets the other readers
  // assume keys.
  Reader(const char* record, const Json& json) : record_(record), json_(json) {
    if (!json.is_object()) fail(nullptr, "an object", json);
  }

  // Folding null into absent here gives every typed reader the same defaults for both, so the
  // nulls that the toJson methods write read back as none.
  const Json* find(const char* key) const {
    const auto it = json_.find(key);
    return (it == json_.end() || it->is_null()) ? nullptr : &*it;
  }

  // Keeps absent apart from empty: a missing key gives none, while "" gives an empty text. text()
  // gives up that difference for fields where it does not matter.
  std::optional<QString> optionalText(const char* key) const {
    const Json* v = find(key);
    if (!v) return std::nullopt;
    if (!v->is_string()) fail(key, "text", *v);
    return QString::fromStdString(v->get_ref<const std::string&>());
  }

  QString text(const char* key) const { return optionalText(key).value_or(QString()); }

  bool flag(const char* key) const {
    const Json* v = find(key);
    if (!v) return false;
    if (!v->is_boolean()) fail(key, "true or false", *v);
    return v->get<bool>();
  }

  QStringList textList(const char* key) const {
    const Json* v = find(key);
    if (!v) return {};
    if (!v->is_array()) fail(key, "a list of texts", *v);
    QStringList list;
    for (const Json& element : *v) {
      // One element of another type, null included, fails the whole list; elements are not
      // skipped.
      if (!element.is_string()) fail(key, "a list of texts", element);
      list << QString::fromStdString(element.get_ref<const std::string&>());
    }
    return list;
  }

  std::optional<Timestamp> time(const char* key) const {
    const Json* v = find(key);
    if (!v) return std::nullopt;
    try {
      // dt() knows neither record nor key, so its error is caught and thrown again through fail(),
      // which puts both in front of the message.
      return dt(*v);
    } catch (const FormatError& e) {
      fail(key, e.what());
    }
  }

  // A missing time becomes the moment of reading, so decoding the same JSON twice can give two
  // different values.
  Timestamp timeOrNow(const char* key) const { return time(key).value_or(Timestamp::now()); }

  std::optional<QDate> date(const char* key) const;

  [[noreturn]] void fail(const char* key, const std::string& expected, const Json& found) const {
    fail(key, "expected " + expected + ", found " + describe(found));
  }

  // Builds messages such as: note JSON: "pinned": expected true or false, found string. A null key
  // leaves the key part out, for problems with the record as a whole.
  [[noreturn]] void fail(const char* key, const std::string& problem) const {
    std::string message = std::string(record_) + " JSON";
    if (key) message += std::string(": \"") + key + '"';
    throw FormatError(message + ": " + problem);
  }

private:
  const char* record_;
  const Json& json_;
};

// The pieces of an ISO 8601 text, as written (no zone applied yet).
struct IsoParts {
  QDate date;
  QTime time;
  int micros = 0;
  // None and 0 are different: "Z" gives 0 and is UTC, while a text without a zone gives none and
  // is read in the local zone.
  std::optional<int> offsetSeconds; // none = local time
};

// Reads ISO 8601 by hand (a regular expression cost about 6 µs a timestamp, on every row of every list read).
// Accepted: [+-]YYYY to YYYYYY, "-"?, MM, "-"?, DD, then optionally [ T]HH, optionally ":"?MM, optionally
// ":"?SS, optionally [.,] and one or more fraction digits (the first six count), then an optional zone
// ("Z"/"z" or [+-]HH with optional ":"?MM, each optionally after one space). One final line feed is tolerated.
// Works on UTF-16 (QString) and on UTF-8 bytes straight from JSON alike: every accepted character is ASCII.
template <typename Char> class IsoScanner {
public:
  explicit IsoScanner(std::basic_string_view<Char> text) : text_(text) {
    if (!text_.empty() && text_.back() == Char('\n')) text_.remove_suffix(1);
  }

  std::optional<IsoParts> parse() {
    // A sign moves the start of the year by one; afterwards only character 0 is looked at for the
    // minus.
    const qsizetype start = (peek() == u'+' || peek() == u'-') ? 1 : 0;
    qsizetype digits = 0;
    while (isDigit(start + digits))
      ++digits;
    // A year of up to six digits may run straight into the month: the longest year that leaves a readable
    // rest wins.
    for (qsizetype yearDigits = std::min<qsizetype>(digits, 6); yearDigits >= 4; --yearDigits) {
      // Each attempt sets the position anew, because a failed afterYear() leaves it wherever
      // scanning stopped.
      pos_ = start + yearDigits;
      const int year = number(start, yearDigits) * (peek(0) == u'-' ? -1 : 1);
      if (auto parts = afterYear(year)) return parts;
    }
    return std::nullopt;
  }

private:
  // Past the end this gives a zero character, which matches nothing the scanner looks for, so
  // callers can peek and skip without a bounds check.
  char16_t peek(qsizetype at) const { return at < size() ? char16_t(text_[at]) : u'\0'; }
  char16_t peek() const { return peek(pos_); }
  qsizetype size() const { return static_cast<qsizetype>(text_.size()); }
  bool isDigit(qsizetype at) const { return at < size() && text_[at] >= Char('0') && text_[at] <= Char('9'); }
  bool skip(char16_t c) {
    if (peek() != c) return false;
    ++pos_;
    return true;
  }
  // Does no checking of its own: the caller has already seen that these are digits, and asks for
  // six at most, so the value stays within 999999 and cannot overflow an int.
  int number(qsizetype from, qsizetype count) const {
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i)
      value = value * 10 + (text_[i] - Char('0'));
    return value;
  }
  // Two digits at the position, consumed; none (and nothing consumed) otherwise.
  std::optional<int> twoDigits() {
    if (!isDigit(pos_) || !isDigit(pos_ + 1)) return std::nullopt;
    pos_ += 2;
    return number(pos_ - 2, 2);
  }
  // An optional separator followed by two digits, consumed together or not at all.
  std::optional<int> field(char16_t separator) {
    const qsizetype mark = pos_;
    skip(separator);
    if (auto value = twoDigits()) return value;
    // Gives the separator back when no two digits follow, so an optional field that is missing
    // leaves the position where the next part, such as the zone, begins.
    pos_ = mark;
    return std::nullopt;
  }
  bool atEnd() const { return pos_ == size(); }

  // Reads everything after the year and succeeds only if the whole text is used up. The parts
  // nest: seconds need minutes, and a fraction needs seconds. A date alone gets midnight, and a
  // zone is accepted only after a time.
  std::optional<IsoParts> afterYear(int year) {
    const auto month = field(u'-');
    if (!month) return std::nullopt;
    const auto dayOfMonth = field(u'-');
    if (!dayOfMonth) return std::nullopt;
    IsoParts parts;
    parts.date = QDate(year, *month, *dayOfMonth);
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (!atEnd()) {
      if (!skip(u'T') && !skip(u' ')) return std::nullopt;
      const auto h = twoDigits();
      if (!h) return std::nullopt;
      hour = *h;
      if (const auto m = field(u':')) {
        minute = *m;
        if (const auto sec = field(u':')) {
          second = *sec;
          if (skip(u'.') || skip(u',')) {
            if (!readFraction(parts)) return std::nullopt;
          }
        }
      }
      // Whatever is left after the last time field must be a zone; this also turns away a stray
      // separator that field() gave back.
      if (!atEnd() && !readZone(parts)) return std::nullopt;
    }
    if (!atEnd()) return std::nullopt;
    parts.time = QTime(hour, minute, second);
    return parts;
  }

  bool readFraction(IsoParts& parts) {
    const qsizetype from = pos_;
    while (isDigit(pos_))
      ++pos_;
    const qsizetype count = pos_ - from;
    if (count == 0) return false;
    // Digits after the sixth are cut off, not rounded: "1234567" gives 123456. Fewer than six are
    // scaled up, so "123" becomes 123 and then 123000.
    int micros = number(from, std::min<qsizetype>(count, 6));
    for (qsizetype i = count; i < 6; ++i)
      micros *= 10;
    parts.micros = micros;
    return true;
  }

  bool readZone(IsoParts& parts) {
    skip(u' ');
    if (skip(u'Z') || skip(u'z')) {
      parts.offsetSeconds = 0;
      return atEnd();
    }
    // The sign is read before skip() consumes it. "-05:30" gives -(5 * 3600 + 30 * 60) = -19800
    // seconds.
    const int sign = peek() == u'-' ? -1 : 1;
    if (!skip(u'+') && !skip(u'-')) return false;
    const auto hours = twoDigits();
    if (!hours) return false;
    const int minutes = field(u':').value_or(0);
    parts.offsetSeconds = sign * (*hours * 3600 + minutes * 60);
    return atEnd();
  }

  std::basic_string_view<Char> text_;
  qsizetype pos_ = 0;
};

template <typename Char> std::optional<IsoParts> splitIso(std::basic_string_view<Char> text) {
  auto parts = IsoScanner<Char>(text).parse();
  // The scanner accepts any two digits, so values such as month 13, 30 February or second 60 are
  // turned away here.
  if (!parts || !parts->date.isValid() || !parts->time.isValid()) return std::nullopt;
  return parts;
}

std::optional<QDate> Reader::date(const char* key) const {
  const Json* v = find(key);
  if (!v) return std::nullopt;
  if (!v->is_string()) fail(key, "a date text", *v);
  // The calendar date as written: a due date is a plain date, never shifted between zones.
  const auto parts = splitIso(std::string_view(v->get_ref<const std::string&>()));
  if (!parts) fail(key, "not a date: " + v->get_ref<const std::string&>());
  // A time or zone in the text must still be readable, but is then dropped: "2025-03-14T23:30:00Z"
  // is 14 March in every zone.
  return parts->date;
}

// The width is a minimum: 7 at width 3 gives "007", and a longer number is written in full.
QString padded(qint64 value, int width) {
  return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

std::string utf8(const QString& text) {
  return text.toStdString();
}

// None is written as an explicit null, which keeps the key in the output.
Json optionalJson(const std::optional<QString>& text) {
  return text ? Json(utf8(*text)) : Json(nullptr);
}

} // namespace

QString kindName(ItemKind kind) {
  switch (kind) {
  case ItemKind::folder:
    return QStringLiteral("folder");
  case ItemKind::note:
    return QStringLiteral("note");
  case ItemKind::task:
    return QStringLiteral("task");
  }
  // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
  // when a new kind is not handled.
  return {};
}

ItemKind kindFromName(const QString& name) {
  // Compares against kindName(), so each spelling exists once; a new kind has to be added to this
  // list as well. The match is exact, including case.
  for (ItemKind kind : {ItemKind::folder, ItemKind::note, ItemKind::task}) {
    if (kindName(kind) == name) return kind;
  }
  throw FormatError("unknown item kind \"" + utf8(name) + '"');
}

QString priorityName(TaskPriority priority) {
  return priority == TaskPriority::high ? QStringLiteral("high") : QStringLiteral("normal");
}

QString newId() {
  std::array<quint32, 4> words{};
  QRandomGenerator::system()->fillRange(words.data(), words.size());
  std::array<unsigned char, 16> bytes{};
  std::memcpy(bytes.data(), words.data(), bytes.size());
  // Bytes 6 and 8 carry the UUID version and variant, and the other bits stay random. For example,
  // 0xAB in byte 6 becomes 0x4B, and 0xFF in byte 8 becomes 0xBF.
  bytes[6] = (bytes[6] & 0x0F) | 0x40;
  bytes[8] = (bytes[8] & 0x3F) | 0x80;
  QString id;
  id.reserve(36);
  for (int i = 0; i < 16; ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 hex digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) id += u'-';
    id += QStringLiteral("%1").arg(bytes[i], 2, 16, QLatin1Char('0'));
  }
  return id;
}

QString isoText(const Timestamp& time) {
  const QDateTime utc = time.toUtc();
  const QDate date = utc.date();
  const QTime clock = utc.time();
  const int year = date.year();
  // Years outside 0 to 9999 get a sign and six digits, the expanded form the scanner also reads:
  // 12025 is written "+012025" and -44 "-000044".
  const QString yearText = (year >= 0 && year <= 9999)
                               ? padded(year, 4)
                               : (year < 0 ? QStringLiteral("-") : QStringLiteral("+")) + padded(std::abs(year), 6);
  QString text = yearText + u'-' + padded(date.month(), 2) + u'-' + padded(date.day(), 2) + u'T' +
                 padded(clock.hour(), 2) + u':' + padded(clock.minute(), 2) + u':' + padded(clock.second(), 2) + u'.' +
                 padded(clock.msec(), 3);
  // The remainder follows the milliseconds directly: 123 and 456 give ".123456". It is padded to
  // three digits, as 7 must become "007" to keep its place value.
  if (time.microRemainder() != 0) text += padded(time.microRemainder(), 3);
  return text + u'Z';
}

Json iso(const std::optional<Timestamp>& time) {
  return time ? Json(utf8(isoText(*time))) : Json(nullptr);
}

namespace {

// `whole` units of `microsPerUnit` plus `micros` (0-999999), unless that is more than 64-bit microseconds can count,
// as six-digit years are.
std::optional<Timestamp> timestampFrom(qint64 whole, qint64 microsPerUnit, int micros) {
  // The limit is tested before multiplying, since signed overflow is undefined. Taking 999999 off
  // first leaves room for the fraction; with a million microseconds per unit the limit is
  // 9223372036853 seconds either way.
  const qint64 limit = (std::numeric_limits<qint64>::max() - 999'999) / microsPerUnit;
  if (whole > limit || whole < -limit) return std::nullopt;
  return Timestamp::fromMicros(whole * microsPerUnit + micros);
}

template <typename Char> std::optional<Timestamp> parseIso(std::basic_string_view<Char> text) {
  const auto parts = splitIso<Char>(text);
  if (!parts) return std::nullopt;
  if (parts->offsetSeconds) {
    // A fixed offset needs no time-zone lookup: plain arithmetic from the day number.
    constexpr qint64 kUnixEpochJulianDay = 2440588;
    // The offset is subtracted to reach UTC: 10:00 at +02:00 is 36000 - 7200 = 28800, or 08:00.
    // Before 1970 the seconds are negative and the fraction still counts forward:
    // 1969-12-31T23:59:59.5Z is -1 second plus 500000, so -500000 microseconds.
    const qint64 seconds = (parts->date.toJulianDay() - kUnixEpochJulianDay) * 86400 +
                           parts->time.msecsSinceStartOfDay() / 1000 - *parts->offsetSeconds;
    return timestampFrom(seconds, 1'000'000, parts->micros);
  }
  // Without an offset the zone rules for that date are needed, so Qt does the conversion. The time
  // holds whole seconds only, so adding the fraction afterwards does not count it twice.
  const QDateTime wall(parts->date, parts->time, Qt::LocalTime);
  if (!wall.isValid()) return std::nullopt;
  return timestampFrom(wall.toMSecsSinceEpoch(), 1000, parts->micros);
}

} // namespace

std::optional<Timestamp> parseIsoText(const QString& text) {
  // The view borrows the characters of `text` without copying them, and is used only during this
  // call.
  return parseIso(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), text.size()));
}

std::optional<Timestamp> dt(const Json& value) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_string()) throw FormatError("expected a date-time text, found " + describe(value));
  const auto time = parseIso(std::string_view(value.get_ref<const std::string&>()));
  if (!time) throw FormatError("not a date-time: " + value.get_ref<const std::string&>());
  return time;
}

Timestamp day(const Timestamp& time) {
  return Timestamp::fromLocal(time.localDate());
}

// --- Note ---

Note Note::create(std::optional<QString> folderId) {
  // The clock is read once, so a new note has exactly equal created and updated times.
  const Timestamp now = Timestamp::now();
  Note note;
  note.id = newId();
  note.folderId = std::move(folderId);
  note.createdAt = now;
  note.updatedAt = now;
  return note;
}

namespace {

// Every field but the document, whose type is checked; returns where the document is, if present.
const Json* readNoteFields(Note& note, const QString& id, const Json& json) {
  const Reader r("note", json);
  note.id = id;
  note.title = r.text("title");
  note.folderId = r.optionalText("folderId");
  note.pinned = r.flag("pinned");
  note.tags = r.textList("tags");
  const Json* doc = r.find("doc");
  if (doc && !doc->is_object()) r.fail("doc", "an object", *doc);
  note.createdAt = r.timeOrNow("createdAt");
  note.updatedAt = r.timeOrNow("updatedAt");
  note.trashedAt = r.time("trashedAt");
  return doc;
}

} // namespace

Note Note::fromJson(const QString& id, const Json& json) {
  Note note;
  if (const Json* doc = readNoteFields(note, id, json)) note.doc = *doc;
  return note;
}

Note Note::fromJson(const QString& id, Json&& json) {
  Note note;
  // The move comes after every field has been read, so a FormatError leaves the caller's JSON
  // whole. On success its "doc" has been moved from.
  if (readNoteFields(note, id, json)) note.doc = std::move(json["doc"]);
  return note;
}

// The keys are split around "doc" so that toJson() and toJsonText() share them. A key added to
// either half reaches both, and moving one changes the stored text.
Json Note::fieldsBeforeDoc() const {
  Json tagList = Json::array();
  for (const QString& tag : tags)
    tagList.push_back(utf8(tag));
  Json json = Json::object();
  json["title"] = utf8(title);
  json["folderId"] = optionalJson(folderId);
  json["pinned"] = pinned;
  json["tags"] = std::move(tagList);
  return json;
}

Json Note::fieldsAfterDoc() const {
  Json json = Json::object();
  json["createdAt"] = iso(createdAt);
  json["updatedAt"] = iso(updatedAt);
  json["trashedAt"] = iso(trashedAt);
  return json;
}

Json Note::toJson() const {
  Json json = fieldsBeforeDoc();
  json["doc"] = doc;
  Json after = fieldsAfterDoc();
  // Ordered JSON appends new keys, so these land after "doc" in the order fieldsAfterDoc() set.
  for (auto& [key, value] : after.items())
    json[key] = std::move(value);
  return json;
}

std::string Note::toJsonText(std::string_view documentText) const {
  std::string text = fieldsBeforeDoc().dump();
  const std::string after = fieldsAfterDoc().dump();
  // Joins two objects around the document: the first loses its closing brace, the second its
  // opening one. Both halves always have keys, so the commas are valid. The document text goes in
  // unchecked and must be compact JSON, or the result differs from toJson().dump().
  text.pop_back(); // the closing brace
  text.reserve(text.size() + documentText.size() + after.size() + 8);
  text += R"(,"doc":)";
  text += documentText;
  text += ',';
  text.append(after, 1); // without the opening brace
  return text;
}

// The document format has its one home in core/document; a note only carries it.
Json Note::emptyDoc() {
  return emptyDocumentJson();
}

QString Note::plainText() const {
  return documentPlainText(doc);
}

void Note::appendDeltaLine(const Json& blockData, QString& out) {
  appendBlockLine(blockData, out);
}

// --- Task ---

Task Task::fromJson(const QString& id, const Json& json) {
  const Reader r("task", json);
  Task task;
  task.id = id;
  task.title = r.text("title");
  task.details = r.optionalText("details");
  task.due = r.date("due");
  // Kept as written and not checked here: a task with an unreadable time still loads, and only
  // remindTime() gives none for it.
  task.dueTime = r.optionalText("dueTime");
  // Anything but exactly "high" (other case, other type) is a normal task.
  const Json* priority = r.find("priority");
  task.priority = (priority && priority->is_string() && priority->get_ref<const std::string&>() == "high")
                      ? TaskPriority::high
                      : TaskPriority::normal;
  task.done = r.flag("done");
  task.doneAt = r.time("doneAt");
  task.noteId = r.optionalText("noteId");
  task.createdAt = r.timeOrNow("createdAt");
  task.updatedAt = r.timeOrNow("updatedAt");
  task.trashedAt = r.time("trashedAt");
  return task;
}

Json Task::toJson() const {
  Json json = Json::object();
  json["title"] = utf8(title);
  json["details"] = optionalJson(details);
  json["due"] = due ? Json(utf8(padded(due->year(), 4) + u'-' + padded(due->month(), 2) + u'-' + padded(due->day(), 2)))
                    : Json(nullptr);
  json["dueTime"] = optionalJson(dueTime);
  json["priority"] = utf8(priorityName(priority));
  json["done"] = done;
  json["doneAt"] = iso(doneAt);
  json["noteId"] = optionalJson(noteId);
  json["createdAt"] = iso(createdAt);
  json["updatedAt"] = iso(updatedAt);
  json["trashedAt"] = iso(trashedAt);
  return json;
}

std::optional<QDateTime> Task::remindAt() const {
  if (!due) return std::nullopt;
  const std::optional<QTime> time = remindTime();
  if (!time) return std::nullopt;
  // Combines date and clock time in the local zone at the moment of the call, so the same task
  // gives another instant after the device changes zone.
  return QDateTime(*due, *time, Qt::LocalTime);
}

std::optional<QTime> Task::remindTime() const {
  // Exactly "HH:mm": the text goes on into the notification, so nothing else may ride along after the minutes.
  const QString text = dueTime.value_or(QStringLiteral("09:00"));
  const auto digit = [&text](int i) { return text[i] >= u'0' && text[i] <= u'9' ? text[i].unicode() - u'0' : -1; };
  // The length is checked before any digit is read, because the lambda indexes the text without a
  // bounds check.
  if (text.size() != 5 || text[2] != u':') return std::nullopt;
  for (const int i : {0, 1, 3, 4})
    if (digit(i) < 0) return std::nullopt;
  const QTime time(digit(0) * 10 + digit(1), digit(3) * 10 + digit(4));
  // Four digits can still be no clock time: "24:00" and "12:60" get this far and are refused here.
  if (!time.isValid()) return std::nullopt;
  return time;
}

// Each line decides only when the two tasks differ in that key, otherwise the next one does. Tasks
// equal in every key give false both ways, as std::sort requires.
bool Task::listedBefore(const Task& a, const Task& b) {
  if (a.done != b.done) return !a.done;
  if (a.due && b.due && *a.due != *b.due) return *a.due < *b.due;
  if (a.due.has_value() != b.due.has_value()) return a.due.has_value();
  if (a.priority != b.priority) return a.priority == TaskPriority::high;
  return a.updatedAt > b.updatedAt;
}

bool Task::dueBy(QDate day) const {
  // Overdue tasks count too, as only the upper end is bounded.
  return due && !done && !trashedAt && *due <= day;
}

// --- Folder ---

Folder Folder::fromJson(const QString& id, const Json& json) {
  const Reader r("folder", json);
  Folder folder;
  folder.id = id;
  folder.name = r.text("name");
  folder.parentId = r.optionalText("parentId");
  if (const Json* order = r.find("order")) {
    constexpr auto kMax = std::numeric_limits<qint64>::max();
    // Unsigned comes first because the library's is_number_integer() is true for unsigned values
    // as well; there, a value above the signed maximum would not fit, while here it is held at the
    // maximum.
    if (order->is_number_unsigned()) {
      folder.order = static_cast<qint64>(std::min<quint64>(order->get<quint64>(), kMax));
    } else if (order->is_number_integer()) {
      folder.order = order->get<qint64>();
    } else if (order->is_number()) {
      // Any number is accepted: truncated toward zero, held within the 64-bit range.
      const double value = std::trunc(order->get<double>());
      // As a double this literal rounds to 2 to the power 63, one more than the largest qint64.
      // The comparison therefore includes equality, since converting that value would be
      // undefined. Smaller values are only truncated: -2.9 gives -2.
      constexpr double kLimit = 9223372036854775807.0;
      folder.order = value >= kLimit    ? kMax
                     : value <= -kLimit ? std::numeric_limits<qint64>::min()
                                        : static_cast<qint64>(value);
    } else {
      r.fail("order", "a number", *order);
    }
  }
  return folder;
}

Json Folder::toJson() const {
  // The id is not part of the JSON; as with notes and tasks, fromJson() takes it as a separate
  // argument.
  Json json = Json::object();
  json["name"] = utf8(name);
  json["parentId"] = optionalJson(parentId);
  json["order"] = order;
  return json;
}

} // namespace velmo
