/*
 * Tests which start on a socket path becomes the listener, and where that path lies. From
 * handOverOrListen, false means the caller now listens and true means a running instance took the
 * request. Fixture tests work in a fresh temporary folder each, and the two-start test keeps its
 * first instance on another thread, so that it can answer while the test thread is busy with the
 * second start. Environment changes last for one scope, so later tests see the old values.
 */
#include "core/desktop/single_instance.h"
#include "support/test_application.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo {
namespace {

QCoreApplication& app() {
  return test::testApplication();
}

// The running instance answers from a thread of its own, as a separate process would.
class RunningInstance {
public:
  explicit RunningInstance(const QString& path) : instance_(new SingleInstance(path)) {
    thread_.start();
    instance_->moveToThread(&thread_);
    // The direct connection runs the counter on the thread that emits the signal while the test
    // thread reads it, hence the atomic.
    QObject::connect(
        instance_, &SingleInstance::activationRequested, instance_, [this] { ++activations; }, Qt::DirectConnection);
    // Blocks until the call has finished on the other thread, so handedOver_ is settled before the
    // constructor returns and can be read without a lock. It must come after moveToThread, as a
    // blocking call to an object of the calling thread would deadlock.
    QMetaObject::invokeMethod(
        instance_, [this] { handedOver_ = instance_->handOverOrListen(); }, Qt::BlockingQueuedConnection);
  }
  ~RunningInstance() {
    // The instance is deleted on the thread it lives in, which needs that thread's event loop
    // still running. Only then may the loop quit, and wait() must return before thread_ is
    // destroyed.
    QMetaObject::invokeMethod(
        instance_, [this] { delete instance_; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
  }
  bool handedOver() const { return handedOver_; }
  std::atomic<int> activations = 0;

private:
  QThread thread_;
  SingleInstance* instance_;
  // Starts as true so that a listen call that never ran fails the test's first assertion.
  bool handedOver_ = true;
};

class SingleInstanceTest : public ::testing::Test {
protected:
  void SetUp() override {
    app();
    ASSERT_TRUE(dir.isValid());
    path = dir.filePath(QStringLiteral("velmonotes.sock"));
  }
  QTemporaryDir dir;
  QString path;
};

TEST_F(SingleInstanceTest, ASecondStartHandsOverToTheRunningOne) {
  RunningInstance first(path);
  ASSERT_FALSE(first.handedOver()) << "the first start listens";
  SingleInstance second(path);
  EXPECT_TRUE(second.handOverOrListen());
  EXPECT_FALSE(second.isListening());
  // The running instance reads the request on its own thread, a moment after the second start has sent it.
  const QDeadlineTimer deadline(5000);
  while (first.activations.load() == 0 && !deadline.hasExpired())
    QThread::msleep(2);
  EXPECT_EQ(first.activations.load(), 1);
}

TEST_F(SingleInstanceTest, ASocketLeftByACrashedInstanceIsTakenOver) {
  // A plain file stands in for the dead socket: the path is taken, but nobody answers behind it.
  QFile leftover(path);
  ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
  leftover.close();
  SingleInstance instance(path);
  EXPECT_FALSE(instance.handOverOrListen());
  EXPECT_TRUE(instance.isListening());
}

TEST_F(SingleInstanceTest, EachDataFolderHasItsOwnSocketInTheRuntimeFolder) {
  const QString a = SingleInstance::socketPathFor(QStringLiteral("/home/anna/.local/share/VelmoNotes"));
  const QString b = SingleInstance::socketPathFor(QStringLiteral("/media/stick/VelmoNotes/data"));
  EXPECT_NE(a, b);
  // A trailing slash must not give the same folder a second socket, or two starts on it would miss
  // each other.
  EXPECT_EQ(a, SingleInstance::socketPathFor(QStringLiteral("/home/anna/.local/share/VelmoNotes/")));
  EXPECT_TRUE(QFileInfo(a).fileName().startsWith(QStringLiteral("velmonotes-")));
}

// Sets environment variables for one scope and puts the old values back.
class EnvironmentScope {
public:
  EnvironmentScope(const char* name, const std::optional<QByteArray>& value) : name_(name) {
    if (qEnvironmentVariableIsSet(name)) old_ = qgetenv(name);
    if (value) {
      qputenv(name, *value);
    } else {
      qunsetenv(name);
    }
  }
  ~EnvironmentScope() {
    if (old_) {
      qputenv(name_, *old_);
    } else {
      qunsetenv(name_);
    }
  }
  EnvironmentScope(const EnvironmentScope&) = delete;
  EnvironmentScope& operator=(const EnvironmentScope&) = delete;

private:
  const char* name_;
  // Empty if the variable was unset before, which is kept apart from being set to an empty value.
  std::optional<QByteArray> old_;
};

TEST_F(SingleInstanceTest, WithoutAUsableRuntimeFolderTheSocketGoesIntoTheOwnerOnlyDataFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a folder that belongs to another user needs root";
  // No XDG_RUNTIME_DIR, and the fallback runtime folder in the temporary folder was made by another user first:
  // a socket at a fixed place in the shared temporary folder could be squatted to make every start quit.
  QTemporaryDir sharedTemp;
  ASSERT_TRUE(sharedTemp.isValid());
  const passwd* user = ::getpwuid(::geteuid());
  ASSERT_NE(user, nullptr);
  const QByteArray squatted = QFile::encodeName(sharedTemp.filePath(QStringLiteral("runtime-") + user->pw_name));
  // Mode 0700 leaves the foreign owner as the only thing wrong with this folder.
  ASSERT_EQ(::mkdir(squatted.constData(), 0700), 0);
  ASSERT_EQ(::chown(squatted.constData(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(sharedTemp.path().toLocal8Bit().constData(), 01777), 0);
  // Changed only after both temporary folders exist, so neither is created under the new TMPDIR.
  const EnvironmentScope noRuntime("XDG_RUNTIME_DIR", std::nullopt);
  const EnvironmentScope temp("TMPDIR", QFile::encodeName(sharedTemp.path()));

  const QString data = dir.filePath(QStringLiteral("data"));
  ASSERT_TRUE(QDir().mkpath(data));
  const QString socket = SingleInstance::socketPathFor(data);
  EXPECT_TRUE(socket.startsWith(data + u'/')) << socket.toStdString();
  EXPECT_FALSE(socket.startsWith(sharedTemp.path())) << socket.toStdString();
  SingleInstance instance(socket);
  EXPECT_FALSE(instance.handOverOrListen());
  EXPECT_TRUE(instance.isListening());
}

} // namespace
} // namespace velmo
