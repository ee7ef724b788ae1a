/*
 * Checks how notes, tasks and folders go from JSON text to objects and back, how ISO date-time
 * text maps to microsecond timestamps, and what is computed from the fields, such as plain text
 * and reminder times. Nearly every test is a table of inputs and expected results walked by a
 * loop, so a new rule usually means a new row. The round-trip and wrong-type tests share one
 * helper that parses, decodes and encodes again; a decoding failure leaves it as a FormatError.
 * The tests share no state and can run in any order.
 */
#include "core/store/format_error.h"
#include "core/store/model.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace velmo {
namespace {

// The id is a fixed argument because it is not part of the item's JSON, so it cannot affect the
// text that comes back. Exceptions from decoding pass through to the caller, which the wrong-type
// test depends on.
std::string encodeAgain(ItemKind kind, const std::string& text) {
  const Json json = Json::parse(text);
  switch (kind) {
  case ItemKind::note:
    return Note::fromJson("id", json).toJson().dump();
  case ItemKind::task:
    return Task::fromJson("id", json).toJson().dump();
  case ItemKind::folder:
    return Folder::fromJson("id", json).toJson().dump();
  }
  // Reached only if kind holds none of the three enumerators handled above; the empty string then
  // fails a comparison with real item text.
  return {};
}

TEST(ItemJson, DecodeThenEncodeGivesTheSameBytes) {
  // The comparison is on bytes, so key order, escapes and number spelling must survive as well as
  // values: 640.0 may not become 640, 1e+100 keeps its exponent form, and .123Z stays at three
  // digits while .123456Z keeps six. The folder order -9223372036854775808 is the lowest signed
  // 64-bit value, which a detour through double or a negated positive could spoil.
  const std::vector<std::pair<ItemKind, std::string>> cases = {
      {ItemKind::note,
       R"({"title":"Привет, мир 👋","folderId":null,"pinned":false,"tags":[],"doc":{"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[]}}]}},"createdAt":"2025-03-14T08:05:07.123Z","updatedAt":"2025-03-14T08:05:07.123456Z","trashedAt":null})"},
      {ItemKind::note,
       R"({"title":"t \"q\" \\ \n tab\t","folderId":"f1","pinned":true,"tags":["a","ß"],"doc":{"document":{"type":"page","children":[{"type":"heading","data":{"level":2,"delta":[{"insert":"Café","attributes":{"bold":true}}]}},{"type":"table","data":{"rowsLen":2,"colsLen":1,"width":120.5,"ratio":0.333,"neg":-3,"big":12345678901234,"exp":1e+100,"zero":0.0,"textDirection":"auto"},"children":[{"type":"image","data":{"url":"vn://blob/x","width":640.0,"align":"center"}}]}]}},"createdAt":"1999-12-31T23:59:59.000Z","updatedAt":"2025-01-01T00:00:00.000001Z","trashedAt":"2025-06-01T10:00:00.999Z"})"},
      {ItemKind::task,
       R"({"title":"Pay","details":"by card","due":"2025-03-09","dueTime":"18:30","priority":"high","done":true,"doneAt":"2025-03-08T07:00:00.500Z","noteId":"n1","createdAt":"2025-03-01T00:00:00.000Z","updatedAt":"2025-03-02T00:00:00.000Z","trashedAt":null})"},
      {ItemKind::task,
       R"({"title":"","details":null,"due":null,"dueTime":null,"priority":"normal","done":false,"doneAt":null,"noteId":null,"createdAt":"2025-03-01T00:00:00.000Z","updatedAt":"2025-03-02T00:00:00.000Z","trashedAt":"2025-03-03T00:00:00.000Z"})"},
      {ItemKind::folder, R"({"name":"Работа","parentId":null,"order":0})"},
      {ItemKind::folder, R"({"name":"x","parentId":"p","order":-9223372036854775808})"},
  };
  for (const auto& [kind, text] : cases) {
    EXPECT_EQ(encodeAgain(kind, text), text);
    if (kind == ItemKind::note) {
      // The editor's save hands the document over as text; the item text is the same.
      const Note note = Note::fromJson("id", Json::parse(text));
      EXPECT_EQ(note.toJsonText(note.doc.dump()), text);
    }
  }
}

// The text has to be valid JSON, because the failure wanted here is a wrong type or value found by
// the decoder, not a syntax error from the parser.
struct BadJson {
  ItemKind kind;
  std::string text;
  std::string problem; // part of the error message
};

TEST(ItemJson, WrongTypesFailTheReadNamingTheKey) {
  // Some rows pin the full wording and others just the quoted key, so the rest of those messages
  // can change freely. When the root itself has the wrong type there is no key to name, and the
  // message names the item kind instead: [1] read as a note gives "note JSON: expected an object,
  // found array".
  const std::vector<BadJson> cases = {
      {ItemKind::note, R"({"title":5})", R"("title": expected text, found number)"},
      {ItemKind::note, R"({"folderId":true})", R"("folderId")"},
      {ItemKind::note, R"({"pinned":"yes"})", R"("pinned": expected true or false, found string)"},
      {ItemKind::note, R"({"tags":["a",1]})", R"("tags")"},
      {ItemKind::note, R"({"tags":"a"})", R"("tags")"},
      {ItemKind::note, R"({"doc":[]})", R"("doc": expected an object, found array)"},
      {ItemKind::note, R"({"createdAt":1700000000})", R"("createdAt")"},
      {ItemKind::note, R"({"updatedAt":"yesterday"})", R"("updatedAt": not a date-time: yesterday)"},
      {ItemKind::note, R"([1])", "note JSON: expected an object, found array"},
      {ItemKind::task, R"({"due":20250309})", R"("due")"},
      {ItemKind::task, R"({"due":"09.03.2025"})", R"("due")"},
      {ItemKind::task, R"({"done":1})", R"("done")"},
      {ItemKind::task, R"({"dueTime":1830})", R"("dueTime")"},
      {ItemKind::task, R"({"trashedAt":{}})", R"("trashedAt")"},
      {ItemKind::folder, R"({"order":"1"})", R"("order": expected a number, found string)"},
      {ItemKind::folder, R"({"name":["x"]})", R"("name")"},
      {ItemKind::folder, "null", "folder JSON: expected an object"},
  };
  for (const auto& c : cases) {
    try {
      encodeAgain(c.kind, c.text);
      // Runs only when decoding did not throw. It is a non-fatal failure, so the remaining rows
      // are still checked; an exception of another type is not caught below and fails the whole
      // test.
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const FormatError& e) {
      EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
    }
  }
}

TEST(ItemJson, MissingKeysTakeDefaultsAndEveryKeyIsWritten) {
  // Taken before decoding, because missing createdAt and updatedAt default to the current time.
  // Read afterwards, it could be later than those values and the comparisons below would fail now
  // and then.
  const Timestamp before = Timestamp::now();
  const Note note = Note::fromJson("n", Json::parse(R"({"folderId":null,"unknown":1})"));
  EXPECT_EQ(note.id, "n");
  EXPECT_EQ(note.title, "");
  EXPECT_FALSE(note.pinned);
  EXPECT_TRUE(note.tags.isEmpty());
  EXPECT_EQ(note.doc, Note::emptyDoc());
  EXPECT_GE(note.createdAt, before);
  EXPECT_GE(note.updatedAt, before);
  const std::string written = note.toJson().dump();
  // rfind with position 0 can match only at the start, so a result of 0 means "begins with". The
  // whole text cannot be compared because the two timestamps change from run to run.
  EXPECT_EQ(written.rfind(R"({"title":"","folderId":null,"pinned":false,"tags":[],"doc":{"document":)", 0), 0u);
  // The closing brace in the pattern pins trashedAt as the last key of its object.
  EXPECT_NE(written.find(R"("trashedAt":null})"), std::string::npos);
  // Unknown keys are accepted on reading but dropped, so they do not survive a decode and encode.
  EXPECT_EQ(written.find("unknown"), std::string::npos);

  // The expected prefix stops at the opening quote of createdAt, whose value is the time of
  // decoding.
  EXPECT_EQ(
      Task::fromJson("t", Json::object())
          .toJson()
          .dump()
          .rfind(
              R"({"title":"","details":null,"due":null,"dueTime":null,"priority":"normal","done":false,"doneAt":null,)"
              R"("noteId":null,"createdAt":")",
              0),
      0u);
  // A folder has no timestamps, so its full default text can be compared.
  EXPECT_EQ(Folder::fromJson("f", Json::object()).toJson().dump(), R"({"name":"","parentId":null,"order":0})");
}

TEST(ItemJson, PriorityIsHighOnlyForExactlyHigh) {
  // Unlike the other keys tested for wrong types, priority does not fail the read: the number 7,
  // null and a differently cased "HIGH" all fall back to normal.
  const std::vector<std::pair<std::string, TaskPriority>> cases = {{R"({"priority":"high"})", TaskPriority::high},
                                                                   {R"({"priority":"HIGH"})", TaskPriority::normal},
                                                                   {R"({"priority":7})", TaskPriority::normal},
                                                                   {R"({"priority":null})", TaskPriority::normal},
                                                                   {R"({})", TaskPriority::normal}};
  for (const auto& [text, priority] : cases)
    EXPECT_EQ(Task::fromJson("t", Json::parse(text)).priority, priority) << text;
}

TEST(ItemJson, FolderOrderTakesAnyNumberTruncated) {
  // Fractions are cut toward zero, so -2.9 gives -2 and not -3. Numbers outside the signed 64-bit
  // range are clamped to its ends: 18446744073709551615 gives the maximum and -1e300 the minimum.
  // A plain cast from double would be undefined behaviour for such values.
  const std::vector<std::pair<std::string, qint64>> cases = {
      {R"({"order":2.9})", 2},
      {R"({"order":-2.9})", -2},
      {R"({"order":7})", 7},
      {R"({"order":18446744073709551615})", std::numeric_limits<qint64>::max()},
      {R"({"order":-1e300})", std::numeric_limits<qint64>::min()}};
  for (const auto& [text, order] : cases)
    EXPECT_EQ(Folder::fromJson("f", Json::parse(text)).order, order) << text;
}

TEST(NewId, IsARandomVersion4Uuid) {
  // The third group must start with 4, the version, and the fourth with 8, 9, a or b, the variant
  // bits. The anchors also rule out the braces that QUuid writes by default, and uppercase hex
  // digits do not match.
  const QRegularExpression shape("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  QSet<QString> seen;
  for (int i = 0; i < 200; ++i) {
    const QString id = newId();
    EXPECT_TRUE(shape.match(id).hasMatch()) << id.toStdString();
    seen.insert(id);
  }
  // A set drops duplicates, so a size of 200 means no id came up twice.
  EXPECT_EQ(seen.size(), 200);
}

TEST(Timestamps, WriteUtcWithMicrosecondsOnlyWhenPresent) {
  // Milliseconds times 1000 leave the last three microsecond digits at zero, which is the case
  // written with three fraction digits. Adding 456 gives .123456 and adding 1 gives .123001, with
  // the inner zeros kept.
  const qint64 base = QDateTime(QDate(2025, 3, 14), QTime(8, 5, 7, 123), Qt::UTC).toMSecsSinceEpoch() * 1000;
  // The value -1 is one microsecond before 1970. Splitting it into milliseconds must round down,
  // to -1 ms plus 999 µs; division toward zero would give 0 ms and the wrong second. The year 33
  // checks that years are padded to four digits.
  const std::vector<std::pair<qint64, QString>> cases = {
      {base, "2025-03-14T08:05:07.123Z"},
      {base + 456, "2025-03-14T08:05:07.123456Z"},
      {base + 1, "2025-03-14T08:05:07.123001Z"},
      {-1, "1969-12-31T23:59:59.999999Z"},
      {QDateTime(QDate(33, 1, 2), QTime(3, 4, 5), Qt::UTC).toMSecsSinceEpoch() * 1000, "0033-01-02T03:04:05.000Z"},
  };
  for (const auto& [micros, text] : cases) {
    EXPECT_EQ(isoText(Timestamp::fromMicros(micros)), text);
    // Reading the text back must give the same microsecond count, so writing loses nothing.
    EXPECT_EQ(dt(Json(text.toStdString())), Timestamp::fromMicros(micros)) << text.toStdString();
  }
  // A missing time is written as JSON null, and null reads back as no value rather than as an
  // error.
  EXPECT_EQ(iso(std::nullopt), Json(nullptr));
  EXPECT_EQ(dt(Json(nullptr)), std::nullopt);
}

TEST(Timestamps, ReadZonesFractionsAndLocalTime) {
  // The date is fixed at 14 March 2025; extra is the microseconds beyond the milliseconds, so (8,
  // 5, 7, 123, 456) stands for 08:05:07.123456.
  const auto utc = [](int h, int m, int s, int ms, int extra = 0) {
    return Timestamp::fromDateTime(QDateTime(QDate(2025, 3, 14), QTime(h, m, s, ms), Qt::UTC), extra);
  };
  // An offset is subtracted to reach UTC: 10:05:07.5 at +02:00 is 08:05:07.5, and 03:35:07 at
  // -0430 is 08:05:07. Digits after the sixth are cut, not rounded, so .1234567 gives 456 extra
  // microseconds and not 457. Text without a zone is local time, and its expected value is built
  // with fromLocal so the rows hold in whatever time zone the test runs.
  const std::vector<std::pair<QString, Timestamp>> cases = {
      {"2025-03-14T08:05:07Z", utc(8, 5, 7, 0)},
      {"2025-03-14T10:05:07.5+02:00", utc(8, 5, 7, 500)},
      {"2025-03-14T03:35:07-0430", utc(8, 5, 7, 0)},
      {"2025-03-14T08:05:07.1234567Z", utc(8, 5, 7, 123, 456)},
      {"2025-03-14 08:05:07.000001z", utc(8, 5, 7, 0, 1)},
      {"20250314T080507Z", utc(8, 5, 7, 0)},
      {"2025-03-14T09:30:00", Timestamp::fromLocal(QDate(2025, 3, 14), QTime(9, 30))},
      {"2025-03-14", Timestamp::fromLocal(QDate(2025, 3, 14))},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(parseIsoText(text), expected) << text.toStdString();
  // Month 13, 30 February and hour 25 are refused instead of rolling over into the next year,
  // month or day. A date ending in a bare T is refused too, although the date alone is accepted.
  for (const QString bad : {"", "2025-13-01", "2025-02-30T00:00:00Z", "2025-03-14T25:00:00Z", "now", "2025-03-14T"}) {
    EXPECT_EQ(parseIsoText(bad), std::nullopt) << bad.toStdString();
  }
}

TEST(Timestamps, ReadShortAndExtendedForms) {
  const auto utc = [](QDate date, int h, int m, int s, int ms = 0) {
    return Timestamp::fromDateTime(QDateTime(date, QTime(h, m, s, ms), Qt::UTC));
  };
  const QDate pi(2025, 3, 14);
  // Minutes and seconds may be left out, a comma may start the fraction, and a space may precede
  // the zone. A fraction needs seconds before it and at least one digit after it, and a zone needs
  // a time. Lowercase z is accepted elsewhere, but lowercase t is not, and digits must be ASCII.
  // The ten digits 2025031408 split as year 202503, month 14, day 08. Year 200000 still fits in
  // 64-bit microseconds; 999999 does not and must give no value instead of wrapping around.
  const std::vector<std::pair<QString, std::optional<Timestamp>>> cases = {
      {"+012025-03-14T08:05:07Z", utc(QDate(12025, 3, 14), 8, 5, 7)},
      {"12025-03-14T08:05:07Z", utc(QDate(12025, 3, 14), 8, 5, 7)},
      {"2025-03-14T08:05Z", utc(pi, 8, 5, 0)},
      {"2025-03-14T08Z", utc(pi, 8, 0, 0)},
      {"2025-03-14T0805+0100", utc(pi, 7, 5, 0)},
      {"2025-03-14T08:05:07,25 Z", utc(pi, 8, 5, 7, 250)},
      {"2025-03-14T08:05:07 -01", utc(pi, 9, 5, 7)},
      // Eight digits and more read as the longest year that leaves a month and a day: here month 14.
      {"2025031408", std::nullopt},
      {"2025-03-14T08:05.5Z", std::nullopt},
      {"2025-03-14T08:05:07.Z", std::nullopt},
      {"2025-03-14Z", std::nullopt},
      {"2025-03-14t08:05:07Z", std::nullopt},
      {"2025-03-14T08:05:07+1", std::nullopt},
      {"2025-3-14", std::nullopt},
      {"2025-03-14T08:05:07ZZ", std::nullopt},
      {"١٩٧٠-01-01", std::nullopt},
      // Six-digit years past about 292000 are more microseconds than 64 bits hold.
      {"+200000-01-01T00:00:00Z", utc(QDate(200000, 1, 1), 0, 0, 0)},
      {"999999-12-31T23:59:59Z", std::nullopt},
      {"-999999-01-01T00:00:00+01:00", std::nullopt},
      {"999999-12-31T23:59:59", std::nullopt},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(parseIsoText(text), expected) << text.toStdString();
}

TEST(Timestamps, DayIsLocalMidnight) {
  // The extra 77 microseconds check that the part below a millisecond is cleared along with the
  // time of day.
  const Timestamp afternoon = Timestamp::fromLocal(QDate(2025, 7, 1), QTime(15, 30, 12)).addMicros(77);
  EXPECT_EQ(day(afternoon), Timestamp::fromLocal(QDate(2025, 7, 1)));
}

// The argument is pasted in as raw JSON and must be the text of a whole array of blocks, brackets
// included.
Json docOf(const std::string& children) {
  return Json::parse(R"({"document":{"type":"page","children":)" + children + "}}");
}

TEST(Note, PlainTextJoinsBlockTexts) {
  // In the third row the runs "a" and "b" join into one line, the nested "c" gets its own line
  // after its parent, and the divider and image add none. An insert that is not text and the stray
  // 5 are skipped, leaving "d". The fourth row shows that the whole result is trimmed at both
  // ends. A document of the wrong shape gives empty text, not an error.
  const std::vector<std::pair<Json, QString>> cases = {
      {Note::emptyDoc(), ""},
      {docOf(R"([{"type":"paragraph","data":{"delta":[{"insert":"Hello"}]}},)"
             R"({"type":"paragraph","data":{"delta":[{"insert":"World"}]}}])"),
       "Hello\nWorld"},
      {docOf(R"([{"type":"bulleted_list","data":{"delta":[{"insert":"a","attributes":{"bold":true}},{"insert":"b"}]},)"
             R"("children":[{"type":"bulleted_list","data":{"delta":[{"insert":"c"}]}}]},)"
             R"({"type":"divider","data":{}},{"type":"image","data":{"url":"vn://blob/x"}},)"
             R"({"type":"paragraph","data":{"delta":[{"insert":{"mention":1}},{"insert":""},5,{"insert":"d"}]}}])"),
       "ab\nc\nd"},
      {docOf(R"([{"type":"paragraph","data":{"delta":[]}},{"type":"paragraph","data":{"delta":[{"insert":"  x  "}]}},)"
             R"({"type":"paragraph","data":{"delta":[]}}])"),
       "x"},
      {Json::parse(R"({"document":"not a node"})"), ""},
      {Json::object(), ""},
  };
  for (const auto& [doc, text] : cases) {
    Note note;
    note.doc = doc;
    EXPECT_EQ(note.plainText(), text) << doc.dump();
  }
}

TEST(Task, RemindAtUsesDueDateAndTime) {
  // Read once, so the due date and the expected reminder stay on the same day even if midnight
  // passes during the test.
  const QDate today = QDate::currentDate();
  // A due date without a time reminds at 09:00 local time, and a time without a date gives no
  // reminder. A time that cannot be read also gives none; it does not fall back to 09:00.
  const std::vector<std::tuple<std::optional<QDate>, std::optional<QString>, std::optional<QDateTime>>> cases = {
      {today, std::nullopt, QDateTime(today, QTime(9, 0))},
      {today, "18:30", QDateTime(today, QTime(18, 30))},
      {std::nullopt, "18:30", std::nullopt},
      {today, "late", std::nullopt},
      {today, "25:00", std::nullopt},
      // Exactly "HH:mm": anything after the minutes, or a differently written number, is not a due time.
      {today, "00:00", QDateTime(today, QTime(0, 0))},
      {today, "23:59", QDateTime(today, QTime(23, 59))},
      {today, "09:00:<b>x</b>", std::nullopt},
      {today, "09:00:00", std::nullopt},
      {today, "09:00 ", std::nullopt},
      {today, " 9:00", std::nullopt},
      {today, "9:00", std::nullopt},
      {today, "+9:00", std::nullopt},
      {today, "09:5", std::nullopt},
      {today, "24:00", std::nullopt},
      {today, "09:60", std::nullopt},
      {today, "", std::nullopt},
  };
  for (const auto& [due, time, expected] : cases) {
    Task task;
    task.due = due;
    task.dueTime = time;
    EXPECT_EQ(task.remindAt(), expected) << time.value_or("-").toStdString();
  }
}

TEST(Task, DueByCountsOpenTasksDueOnOrBeforeTheDay) {
  const QDate today = QDate::currentDate();
  struct Case {
    std::optional<QDate> due;
    bool done;
    bool trashed;
    bool expected;
  };
  // An overdue task counts, as does one due on the day itself, but not one due the day after.
  // Being done or in the trash takes a task out whatever its date, and so does having no due date.
  const std::vector<Case> cases = {
      {today.addDays(-1), false, false, true}, {today, false, false, true}, {today.addDays(1), false, false, false},
      {std::nullopt, false, false, false},     {today, true, false, false}, {today.addDays(-1), false, true, false},
  };
  for (const auto& c : cases) {
    Task task;
    task.due = c.due;
    task.done = c.done;
    // A task counts as trashed when trashedAt holds a value; there is no separate flag to set.
    if (c.trashed) task.trashedAt = Timestamp::now();
    EXPECT_EQ(task.dueBy(Timestamp::fromLocal(today, QTime(23, 59))), c.expected);
  }
}

} // namespace
} // namespace velmo
