/*
 * Checks how AppSettings turns its JSON file into values and back. The load cases put an optional
 * file into a temporary directory, call load() with a system locale and compare the getters, the
 * signal count and whether the file exists. The save tests go through the setters, compare the
 * bytes on disk, and mostly load a second object from the same path, so both directions are held
 * to the same file form. A signal spy is attached before the step under test, because a signal
 * sent earlier would be missed.
 */
#include "core/settings/app_settings.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

namespace velmo {
namespace {

// The file and system locale are the input, the fields after them what the getters must give. No
// file and an empty file are different inputs: under en_US the first gives "en", the second "ru".
struct LoadCase {
  const char* name;
  std::optional<QByteArray> file; // none = no settings file
  QString systemLocale;
  QString locale;
  bool reminders;
  bool spellcheck;
  std::optional<QString> server;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LoadCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const LoadCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingsLoad : public testing::TestWithParam<LoadCase> {};

TEST_P(SettingsLoad, AppliesTheFileOrFallsBack) {
  const LoadCase& c = GetParam();
  QTemporaryDir dir;
  const QString path = dir.filePath("settings.json");
  if (c.file) {
    // The file closes at the end of this block, which flushes the bytes before load() opens the
    // same path.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(*c.file);
  }
  AppSettings settings(path);
  QSignalSpy spy(&settings, &AppSettings::changed);
  settings.load(c.systemLocale);
  EXPECT_EQ(settings.locale(), c.locale);
  EXPECT_EQ(settings.reminders(), c.reminders);
  EXPECT_EQ(settings.spellcheck(), c.spellcheck);
  EXPECT_EQ(settings.server(), c.server);
  EXPECT_EQ(spy.count(), 0);
  EXPECT_EQ(QFile::exists(path), c.file.has_value()) << "loading never writes";
}

const QString kRu = "ru";
const QString kEn = "en";

// A null value is skipped, while a value of the wrong type ends the loading: with "reminders":"no"
// the locale before it is taken, but "spellcheck":false after it is not, so spellcheck stays true.
// The case names become test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsLoad,
    testing::Values(
        LoadCase{"first_start_ru_RU", std::nullopt, "ru_RU", kRu, true, true, std::nullopt},
        LoadCase{"first_start_ru_dash", std::nullopt, "ru-RU", kRu, true, true, std::nullopt},
        LoadCase{"first_start_en_US", std::nullopt, "en_US", kEn, true, true, std::nullopt},
        LoadCase{"first_start_de_DE", std::nullopt, "de_DE", kEn, true, true, std::nullopt},
        LoadCase{"first_start_uk_UA", std::nullopt, "uk_UA", kEn, true, true, std::nullopt},
        LoadCase{"full_file", R"({"locale":"en","reminders":false,"spellcheck":false,"server":"https://x.test"})",
                 "ru_RU", kEn, false, false, QString("https://x.test")},
        LoadCase{"no_locale_key_keeps_russian", R"({"reminders":false})", "en_US", kRu, false, true, std::nullopt},
        LoadCase{"nulls_keep_values", R"({"locale":null,"reminders":null,"spellcheck":null,"server":null})", "en_US",
                 kRu, true, true, std::nullopt},
        LoadCase{"reminders_as_text_stops_after_locale",
                 R"({"locale":"en","reminders":"no","spellcheck":false,"server":"https://x.test"})", "ru_RU", kEn, true,
                 true, std::nullopt},
        LoadCase{"server_wrong_type_keeps_earlier_keys", R"({"locale":"en","spellcheck":false,"server":5})", "ru_RU",
                 kEn, true, false, std::nullopt},
        LoadCase{"undecodable_file", "{not json", "en_US", kRu, true, true, std::nullopt},
        LoadCase{"array_not_object", "[1,2]", "en_US", kRu, true, true, std::nullopt},
        LoadCase{"empty_file", "", "en_US", kRu, true, true, std::nullopt},
        LoadCase{"capital_locale_kept_verbatim", R"({"locale":"EN"})", "ru_RU", "EN", true, true, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that cannot be opened reads as empty bytes, so a comparison with expected text fails
// instead of stopping the test.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(SettingsSave, WritesTheExactFileForm) {
  QTemporaryDir dir;
  const QString path = dir.filePath("settings.json");
  AppSettings settings(path);
  settings.setLocale("en");
  // The defaults are written out even though they were not set here; the server is left out while
  // it has no value.
  EXPECT_EQ(readAll(path), QByteArray("{\n  \"locale\": \"en\",\n  \"reminders\": true,\n  \"spellcheck\": true\n}"));

  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(R"({"locale":"en","reminders":true,"spellcheck":false,"server":"http://127.0.0.1:1/ü"})");
  // Without the close the second object could read a file whose bytes are still in the buffer.
  f.close();
  AppSettings reloaded(path);
  // The system locale differs from the file's "en", so the "en" expected below can only come from
  // the file.
  reloaded.load("ru_RU");
  reloaded.setReminders(false);
  // The change of one value must carry the loaded others along. The letter ü goes out as its UTF-8
  // bytes c3 bc rather than as an escape, and the slashes stay unescaped.
  EXPECT_EQ(readAll(path), QByteArray("{\n  \"locale\": \"en\",\n  \"reminders\": false,\n  \"spellcheck\": false,\n"
                                      "  \"server\": \"http://127.0.0.1:1/\xc3\xbc\"\n}"));
}

// Web pictures stay off until the user turns them on; the key is written only then and read back.
TEST(SettingsSave, WebPicturesAreOffByDefaultAndSurviveAReload) {
  QTemporaryDir dir;
  const QString path = dir.filePath("settings.json");
  AppSettings settings(path);
  EXPECT_FALSE(settings.loadWebPictures());
  QSignalSpy spy(&settings, &AppSettings::changed);
  settings.setLoadWebPictures(false); // unchanged: nothing written
  EXPECT_EQ(spy.count(), 0);
  EXPECT_FALSE(QFile::exists(path));

  settings.setLoadWebPictures(true);
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(readAll(path), QByteArray("{\n  \"locale\": \"ru\",\n  \"reminders\": true,\n  \"spellcheck\": true,\n"
                                      "  \"loadWebPictures\": true\n}"));
  AppSettings reloaded(path);
  reloaded.load("en_US");
  EXPECT_TRUE(reloaded.loadWebPictures());

  // Back at the default the key disappears from the file instead of being written as false.
  settings.setLoadWebPictures(false);
  EXPECT_FALSE(readAll(path).contains("loadWebPictures"));
}

// The text size is kept within 90-150 %, written only when it is not 100 % and read back; a wrong type stops
// loading like any other key.
TEST(SettingsSave, TextSizeIsClampedWrittenOnlyWhenChangedAndReadBack) {
  QTemporaryDir dir;
  const QString path = dir.filePath("settings.json");
  AppSettings settings(path);
  EXPECT_EQ(settings.textSize(), 100);
  // The limit applies before saving, so 400 becomes 150 both in the getter and in the file.
  settings.setTextSize(400);
  EXPECT_EQ(settings.textSize(), 150);
  EXPECT_EQ(readAll(path), QByteArray("{\n  \"locale\": \"ru\",\n  \"reminders\": true,\n  \"spellcheck\": true,\n"
                                      "  \"textSize\": 150\n}"));
  settings.setTextSize(10);
  EXPECT_EQ(settings.textSize(), 90);

  // Loading applies the same limit as the setter: 130 is kept, 300 becomes 150, and text leaves
  // the default of 100.
  for (const auto& [file, expected] : std::vector<std::pair<QByteArray, int>>{
           {R"({"locale":"en","textSize":130})", 130},
           {R"({"locale":"en","textSize":300})", 150},
           {R"({"locale":"en","textSize":"big"})", 100},
       }) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(file);
    f.close();
    AppSettings reloaded(path);
    reloaded.load("ru_RU");
    EXPECT_EQ(reloaded.textSize(), expected) << file.constData();
    // The locale is taken even in the case where the text size has the wrong type, since it is
    // read before loading stops.
    EXPECT_EQ(reloaded.locale(), QStringLiteral("en"));
  }
  // This object still holds 90, so 100 is a change and the whole file is written anew over what
  // the loop left there.
  settings.setTextSize(100);
  EXPECT_FALSE(readAll(path).contains("textSize"));
}

// The setters differ on an unchanged value: setLocale() does nothing, while setReminders() saves
// and notifies. Code that listens to changed() therefore cannot take a notice as proof that a
// value differs.
TEST(SettingsSave, NotifiesOnEverySaveButNotOnAnUnchangedLocale) {
  QTemporaryDir dir;
  const QString path = dir.filePath("settings.json");
  AppSettings settings(path);
  QSignalSpy spy(&settings, &AppSettings::changed);

  settings.setLocale("ru"); // already the value: no write, no notice
  EXPECT_EQ(spy.count(), 0);
  EXPECT_FALSE(QFile::exists(path));

  settings.setReminders(true); // unchanged, still saved
  EXPECT_EQ(spy.count(), 1);
  EXPECT_TRUE(QFile::exists(path));

  settings.setLocale("en");
  EXPECT_EQ(spy.count(), 2);
  EXPECT_TRUE(settings.isEn());
}

TEST(SettingsSave, FailedWriteStillNotifiesAndKeepsTheValue) {
  QTemporaryDir dir;
  // The folder in this path is not created by the test, which is what makes the write fail.
  AppSettings settings(dir.filePath("missing-folder/settings.json"));
  QSignalSpy spy(&settings, &AppSettings::changed);
  settings.setLocale("en");
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(settings.locale(), "en");
}

} // namespace
} // namespace velmo
