#include "core/desktop/single_instance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace velmo {
namespace {

QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "single-instance-test";
  static char* argv[] = {name, nullptr};
  static auto* instance = new QCoreApplication(argc, argv);
  return *instance;
}

// The running instance answers from a thread of its own, as a separate process would.
class RunningInstance {
public:
  explicit RunningInstance(const QString& path) : instance_(new SingleInstance(path)) {
    thread_.start();
    instance_->moveToThread(&thread_);
    QObject::connect(
        instance_, &SingleInstance::activationRequested, instance_, [this] { ++activations; }, Qt::DirectConnection);
    QMetaObject::invokeMethod(
        instance_, [this] { handedOver_ = instance_->handOverOrListen(); }, Qt::BlockingQueuedConnection);
  }
  ~RunningInstance() {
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
  EXPECT_EQ(a, SingleInstance::socketPathFor(QStringLiteral("/home/anna/.local/share/VelmoNotes/")));
  EXPECT_TRUE(QFileInfo(a).fileName().startsWith(QStringLiteral("velmonotes-")));
}

} // namespace
} // namespace velmo
