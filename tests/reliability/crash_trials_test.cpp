// Crash trials: a child process edits notes and syncs against the real service without pause; it (or the service)
// is killed with SIGKILL at random moments and restarted, and after every kill what is on disk is held against the
// child's journal and the service. The number of trials is VELMO_CRASH_TRIALS (10 by default), the random seed
// VELMO_SEED (printed on failure).

#include "integration/support/test_account.h"
#include "integration/support/test_service.h"
#include "reliability/trial_oracle.h"
#include "support/await_task.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

namespace velmo::test {
namespace {

int envNumber(const char* name, int fallback) {
  bool ok = false;
  const int value = qEnvironmentVariableIntValue(name, &ok);
  return ok ? value : fallback;
}

quint32 seedFromEnv() {
  bool ok = false;
  const uint seed = qEnvironmentVariable("VELMO_SEED").toUInt(&ok);
  return ok ? seed : std::random_device()();
}

class CrashTrials : public ::testing::Test {
protected:
  void SetUp() override {
    ensureQtApp();
    service_ = std::make_unique<TestService>(QStringLiteral(VELMO_SERVICE_BIN));
    user_ = QStringLiteral("crash-") + newId();
    checker_ = signInDevice(service_->baseUrl(), user_, QStringLiteral("Checker"));
  }

  QString dbFile() const { return QDir(dir_.path()).filePath(QStringLiteral("notes.db")); }
  QString journalFile() const { return QDir(dir_.path()).filePath(QStringLiteral("journal")); }

  QStringList childArgs(quint32 seed) const {
    return {QStringLiteral("--service"), service_->baseUrl().toString(),
            QStringLiteral("--dir"),     dir_.path(),
            QStringLiteral("--user"),    user_,
            QStringLiteral("--key"),     QString::fromLatin1(key_.keyBytes().toBase64()),
            QStringLiteral("--seed"),    QString::number(seed)};
  }

  // Starts the editing child and returns once it is signed in and editing.
  void startChild(QProcess& child, quint32 seed) {
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(VELMO_CRASH_CHILD), childArgs(seed));
    ASSERT_TRUE(child.waitForStarted(10'000));
    QByteArray out;
    while (!out.contains("ready\n") && child.state() == QProcess::Running) {
      child.waitForReadyRead(100);
      out += child.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("ready\n")) << "the child ended before it was ready";
  }

  static void killChild(QProcess& child) {
    child.kill();
    child.waitForFinished(10'000);
  }

  // What the journal, the full-text index and the service say of the device the child left.
  QStringList checkAfterKill() {
    const DeviceSnapshot device = DeviceSnapshot::read(dbFile());
    QStringList faults = checkJournal(readJournal(journalFile()), device);
    faults += checkFullText(device);
    faults += checkCleanRows(device, readService(*checker_.api, key_));
    return faults;
  }

  // One sync run of a restarted child, then device and service must agree.
  QStringList checkNextRunConverges() {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args = childArgs(0);
    args << QStringLiteral("--converge");
    child.start(QStringLiteral(VELMO_CRASH_CHILD), args);
    if (!child.waitForFinished(60'000) || child.exitCode() != 0)
      return {QStringLiteral("the converging run failed (exit code %1)").arg(child.exitCode())};
    const DeviceSnapshot device = DeviceSnapshot::read(dbFile());
    QStringList faults = checkConverged(device, readService(*checker_.api, key_));
    faults += checkFullText(device);
    rebaseJournal(journalFile(), device);
    return faults;
  }

  std::unique_ptr<TestService> service_;
  QTemporaryDir dir_;
  QString user_;
  VaultCrypto key_ = VaultCrypto::generate();
  TestDevice checker_;
};

TEST_F(CrashTrials, ClientKilledAtRandomMomentsLosesNothingAndConverges) {
  const int trials = envNumber("VELMO_CRASH_TRIALS", 10);
  const quint32 seed = seedFromEnv();
  SCOPED_TRACE(QStringLiteral("VELMO_SEED=%1").arg(seed).toStdString());
  std::mt19937 random(seed);
  for (int trial = 0; trial < trials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    QProcess child;
    startChild(child, random());
    spinFor(std::chrono::milliseconds(std::uniform_int_distribution<int>(20, 1500)(random)));
    killChild(child);
    const QStringList afterKill = checkAfterKill();
    EXPECT_TRUE(afterKill.isEmpty()) << afterKill.join(QLatin1Char('\n')).toStdString();
    const QStringList afterRun = checkNextRunConverges();
    ASSERT_TRUE(afterRun.isEmpty()) << afterRun.join(QLatin1Char('\n')).toStdString();
  }
}

TEST_F(CrashTrials, ServiceKilledAtRandomMomentsLosesNothingTheClientWasToldAndConverges) {
  const int trials = envNumber("VELMO_CRASH_TRIALS", 10);
  const quint32 seed = seedFromEnv();
  SCOPED_TRACE(QStringLiteral("VELMO_SEED=%1").arg(seed).toStdString());
  std::mt19937 random(seed);
  const auto pause = [&random](int from, int to) {
    spinFor(std::chrono::milliseconds(std::uniform_int_distribution<int>(from, to)(random)));
  };
  for (int trial = 0; trial < trials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    QProcess child;
    startChild(child, random());
    pause(20, 800);
    service_->crash();
    pause(0, 400); // the child keeps editing offline meanwhile
    service_->start();
    pause(100, 800);
    killChild(child);
    const QStringList afterKill = checkAfterKill();
    EXPECT_TRUE(afterKill.isEmpty()) << afterKill.join(QLatin1Char('\n')).toStdString();
    const QStringList afterRun = checkNextRunConverges();
    ASSERT_TRUE(afterRun.isEmpty()) << afterRun.join(QLatin1Char('\n')).toStdString();
  }
}

} // namespace
} // namespace velmo::test
