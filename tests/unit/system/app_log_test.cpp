/*
 * Checks the log by reading the file back as raw bytes: the shape of an entry, the size at which
 * old content is dropped, and what happens when nothing can be written. The tests share one log
 * file in the process-wide data directory, so each calls test::dataDir() before a path is asked
 * for, and those that depend on earlier content overwrite it first.
 */
#include "core/system/app_log.h"
#include "core/system/app_paths.h"
#include "test_data_dir.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <stdexcept>

namespace velmo {
namespace {

class SignInFailed : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A log that cannot be opened reads as empty, so a missing file fails the caller's comparison.
QByteArray readLog() {
  QFile f(AppLog::file());
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeLog(const QByteArray& bytes) {
  QFile f(AppLog::file());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

TEST(AppLog, EntryFormat) {
  test::dataDir();
  writeLog({});
  AppLog::error("signIn", "ApiException", "NETWORK: no route", "#0 frame\n#1 frame");
  const QString text = QString::fromUtf8(readLog());
  // The fraction may have three or six digits. Since the file was emptied first, the match also
  // shows that one call writes one entry.
  const QRegularExpression entry(
      R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})? \[signIn\] ApiException: NETWORK: no route\n#0 frame\n#1 frame\n$)");
  EXPECT_TRUE(entry.match(text).hasMatch()) << text.toStdString();
}

TEST(AppLog, ExceptionEntryNamesTheType) {
  test::dataDir();
  writeLog({});
  AppLog::error("signIn", SignInFailed("refused"));
  const QString firstLine = QString::fromUtf8(readLog()).section('\n', 0, 0);
  EXPECT_TRUE(firstLine.endsWith("[signIn] velmo::(anonymous namespace)::SignInFailed: refused"))
      << firstLine.toStdString();
}

TEST(AppLog, EmptiesOnlyPastTheLimit) {
  test::dataDir();
  const std::vector<std::pair<qint64, bool>> cases = {{AppLog::kMaxBytes, false}, {AppLog::kMaxBytes + 1, true}};
  for (const auto& [size, emptied] : cases) {
    // At exactly kMaxBytes the old bytes stay and the entry is appended; one byte more and they
    // are gone before it is written.
    writeLog(QByteArray(size, 'x'));
    AppLog::error("t", "E", "m", "s");
    const QByteArray log = readLog();
    EXPECT_EQ(log.startsWith('x'), !emptied) << size;
    EXPECT_TRUE(log.endsWith(" [t] E: m\ns\n")) << size;
    // The entry takes about 38 bytes, a time stamp of up to 26 and 12 for the rest, so 100 leaves
    // room.
    EXPECT_LT(log.size(), emptied ? 100 : size + 100) << size;
  }
}

TEST(AppLog, NeverFails) {
  test::dataDir();
  // The logs folder replaced by a plain file: neither the folder nor the log can be made.
  const QString logs = QDir(AppPaths::dataDir()).filePath("logs");
  QDir(logs).removeRecursively();
  {
    QFile blocker(logs);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  EXPECT_NO_THROW(AppLog::error("signIn", std::runtime_error("x")));
  QFile::remove(logs);
  AppLog::error("signIn", "E", "m", "s");
  EXPECT_TRUE(readLog().endsWith("E: m\ns\n")) << "the logs folder is recreated";
}

} // namespace
} // namespace velmo
