#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velmo {
namespace {

// The program cannot build its window when its data directory cannot exist; it says why and exits with 1.
TEST(HostProgram, exitsWithOneWhenTheWindowCannotBeBuilt) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
  // A data directory below a plain file can never be created.
  environment.insert(QStringLiteral("LOCALAPPDATA"), QStringLiteral("/dev/null/velmo"));
  QProcess host;
  host.setProcessEnvironment(environment);
  host.start(QStringLiteral(VELMO_HOST_BIN), {QStringLiteral("--some-argument")});
  ASSERT_TRUE(host.waitForFinished(60000));
  EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(host.exitCode(), 1);
  EXPECT_TRUE(host.readAllStandardError().contains("cannot prepare the data directory"));
}

} // namespace
} // namespace velmo
