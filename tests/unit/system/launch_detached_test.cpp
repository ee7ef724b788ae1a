/*
 * Checks that a coroutine started without an awaiting caller reports an escaped exception to the
 * log, and that a Liveness watch notices the end of its owner. The coroutine test turns the event
 * loop until the task has run, then reads the log file, which it empties before each case.
 */
#include "core/system/app_log.h"
#include "core/system/launch_detached.h"
#include "core/system/liveness.h"
#include "support/await_task.h"
#include "test_data_dir.h"

#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <qcoro/qcorotimer.h>
#include <stdexcept>

namespace velmo {
namespace {

QByteArray readLog() {
  QFile f(AppLog::file());
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void emptyLog() {
  QFile f(AppLog::file());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
}

// Suspends once on a timer, so the failure happens after the starter has returned.
QCoro::Task<int> failLater(QString message, bool* finished) {
  // The timer is a local of the coroutine, so it lives in the coroutine frame and survives the
  // suspension.
  QTimer timer;
  timer.start(1);
  co_await timer;
  *finished = true;
  // The flag is set before this throw, since nothing after it would run. An empty message means
  // success.
  if (!message.isEmpty()) throw std::runtime_error(message.toStdString());
  co_return 1;
}

TEST(LaunchDetached, LogsAnEscapedExceptionWithItsTagAndNothingElse) {
  test::dataDir();
  test::ensureQtApp();
  struct Case {
    const char* failure;
    bool logged;
  };
  for (const Case c : {Case{"the service went away", true}, Case{"", false}}) {
    emptyLog();
    bool finished = false;
    // The message is copied into the coroutine, but `finished` is reached by pointer and must stay
    // alive until the spin below ends.
    launchDetached(QStringLiteral("pollHandover"), failLater(QString::fromUtf8(c.failure), &finished));
    EXPECT_FALSE(finished) << "the starter does not wait";
    ASSERT_TRUE(test::spinUntil([&] { return finished; }));
    const QByteArray log = readLog();
    EXPECT_EQ(log.contains("[pollHandover] std::runtime_error: the service went away"), c.logged) << log.toStdString();
    EXPECT_EQ(log.isEmpty(), !c.logged) << log.toStdString();
  }
}

TEST(Liveness, WatchTurnsFalseWhenTheOwnerIsDestroyed) {
  auto owner = std::make_unique<Liveness>();
  const Liveness::Watch alive = owner->watch();
  EXPECT_TRUE(alive);
  // The watch outlives its owner here and must still be readable.
  owner.reset();
  EXPECT_FALSE(alive);
}

} // namespace
} // namespace velmo
