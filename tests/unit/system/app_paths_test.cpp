/*
 * Checks how the data directory is chosen, which files and folders derive from it, who may read
 * them and how time stamps are spelled. The choice is tested as a pure function of an Environment
 * value over throwaway folders, while the other path tests use the one directory that
 * test::dataDir() sets for the whole process. Because that directory is shared, a test that
 * removes a folder in it relies on the next path call to bring it back.
 */
#include "core/system/app_log.h"
#include "core/system/app_paths.h"
#include "test_data_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

namespace velmo {
namespace {

enum class HostMarker { none, file, folder };

struct LocateCase {
  const char* name;
  HostMarker marker;
  // std::nullopt stands for a variable that is not set, which differs from one holding an unusable
  // value such as "rel".
  std::optional<QString> localAppData;
  std::optional<QString> xdgDataHome;
  QString expected; // relative to the case's root directory, or absolute
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the bytes
// of the struct.
void PrintTo(const LocateCase& c, std::ostream* os) {
  *os << c.name;
}

class Locate : public testing::TestWithParam<LocateCase> {};

TEST_P(Locate, ChoosesTheDataDirectory) {
  const LocateCase& c = GetParam();
  QTemporaryDir root;
  const QString host = root.filePath("host");
  QDir().mkpath(host);
  if (c.marker == HostMarker::file) {
    QFile f(host + "/portable");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  } else if (c.marker == HostMarker::folder) {
    QDir().mkpath(host + "/portable");
  }
  // The surroundings are passed in as values, so the real variables and home folder of the machine
  // have no influence.
  const AppPaths::Environment env{host, c.localAppData, c.xdgDataHome, root.filePath("home"), root.filePath("tmp")};
  // "host/VelmoNotesData" is resolved below the temporary root, while "/lad/VelmoNotes" is
  // compared as it stands.
  const QString expected = QDir::isAbsolutePath(c.expected) ? c.expected : root.filePath(c.expected);
  EXPECT_EQ(AppPaths::locate(env), expected);
  EXPECT_EQ(AppPaths::isPortableAt(host), c.marker == HostMarker::file);
}

// The cases fix the precedence: a portable marker file beats both variables, localAppData beats
// xdgDataHome, and the home folder comes last. A relative xdgDataHome counts as absent.
INSTANTIATE_TEST_SUITE_P(
    Rules, Locate,
    testing::Values(
        LocateCase{"portable_file", HostMarker::file, "/lad", "/xdg", "host/VelmoNotesData"},
        LocateCase{"portable_folder_does_not_count", HostMarker::folder, "/lad", std::nullopt, "/lad/VelmoNotes"},
        LocateCase{"local_app_data", HostMarker::none, "/lad", "/xdg", "/lad/VelmoNotes"},
        LocateCase{"xdg_data_home", HostMarker::none, std::nullopt, "/xdg", "/xdg/VelmoNotes"},
        LocateCase{"default_data_home", HostMarker::none, std::nullopt, std::nullopt, "home/.local/share/VelmoNotes"},
        LocateCase{"relative_xdg_ignored", HostMarker::none, std::nullopt, "rel", "home/.local/share/VelmoNotes"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppPaths, DerivedPathsLiveInTheDataDirectoryAndFoldersComeBack) {
  const QString data = test::dataDir();
  EXPECT_EQ(AppPaths::dbFile(), data + "/notes.db");
  EXPECT_EQ(AppPaths::settingsFile(), data + "/settings.json");
  // Asking for the path must not create the database, and no test in this binary may create it
  // either.
  EXPECT_FALSE(QFile::exists(AppPaths::dbFile()));
  // Both functions create their folder when called, so they go through the same steps: call,
  // delete, call again.
  for (const auto& folder : {&AppPaths::blobsDir, &AppPaths::logsDir}) {
    const QString path = folder();
    EXPECT_TRUE(QDir(path).exists());
    ASSERT_TRUE(QDir(path).removeRecursively());
    EXPECT_EQ(folder(), path);
    EXPECT_TRUE(QDir(path).exists()) << "recreated on next use";
  }
}

// A missing path gives false, so a file that was never created cannot pass as private.
bool ownerOnly(const QString& path) {
  constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                              QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
  return QFileInfo::exists(path) && (QFile::permissions(path) & others) == 0;
}

TEST(AppPaths, FoldersAndTheLogAreReadableByTheOwnerAlone) {
  const QString data = test::dataDir();
  // Writing an entry makes sure the log file exists before its permissions are read.
  AppLog::error(QStringLiteral("test"), std::runtime_error("an entry"));
  for (const QString& path : {data, AppPaths::blobsDir(), AppPaths::logsDir(), AppLog::file()})
    EXPECT_TRUE(ownerOnly(path)) << path.toStdString();

  // A folder left open by an earlier version is tightened when it is used again.
  QTemporaryDir root;
  const QString old = root.filePath("VelmoNotes");
  ASSERT_TRUE(QDir().mkpath(old));
  // The bits are added explicitly because the process umask may already have made the new folder
  // private; the assertion below confirms the open starting state.
  ASSERT_TRUE(QFile::setPermissions(old, QFile::permissions(old) | QFileDevice::ReadOther | QFileDevice::ExeOther));
  ASSERT_FALSE(ownerOnly(old));
  AppPaths::ensure(old);
  EXPECT_TRUE(ownerOnly(old));
}

TEST(AppPaths, DataDirectoryIsSetOnlyOnce) {
  const QString data = test::dataDir();
  // The directory is already set by the line above, so a second call throws and leaves the first
  // choice in place.
  EXPECT_THROW(AppPaths::initAt(data + "/other"), std::logic_error);
  EXPECT_EQ(AppPaths::dataDir(), data);
}

TEST(AppPaths, StampPadsEveryFieldButTheYear) {
  const std::vector<std::pair<QDateTime, QString>> cases = {
      {QDateTime(QDate(2025, 3, 14), QTime(9, 5, 7)), "2025-03-14_09-05-07"},
      {QDateTime(QDate(2026, 1, 5), QTime(7, 8, 9)), "2026-01-05_07-08-09"},
      {QDateTime(QDate(987, 12, 31), QTime(23, 59, 59)), "987-12-31_23-59-59"},
  };
  for (const auto& [time, text] : cases)
    EXPECT_EQ(AppPaths::stamp(time), text);
}

} // namespace
} // namespace velmo
