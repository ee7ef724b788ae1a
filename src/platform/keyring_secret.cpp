#include "platform/keyring_secret.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QWaitCondition>
#include <memory>
#include <qt6keychain/keychain.h>
#include <utility>

namespace velmo {
namespace {

// What a keyring job reported, shared between the waiting caller and the job's thread.
struct JobOutcome {
  QMutex mutex;
  QWaitCondition answered;
  bool finished = false;
  QKeychain::Error error = QKeychain::OtherError;
  QByteArray data;
};

// libsecret keeps one connection to the Secret Service per process, served by the thread that made the first
// call; a job started on any other thread later waits for answers that are never delivered. So every keyring
// job runs on this one thread, which lives as long as the process.
class KeyringThread {
public:
  static QThread& instance() {
    static KeyringThread holder;
    return holder.thread_;
  }

private:
  KeyringThread() {
    thread_.setObjectName(QStringLiteral("keyring"));
    thread_.start();
  }
  // The jobs are asynchronous, so the thread's event loop always comes round to the quit request.
  ~KeyringThread() {
    thread_.quit();
    thread_.wait();
  }

  QThread thread_;
};

// Runs the job on the keyring thread and waits at most `timeout` for its answer. The calling thread runs no
// event loop meanwhile, so no other work of the program can slip in between. The job deletes itself when it
// finishes; an unanswered one is abandoned and deletes itself whenever the keyring finally answers.
std::shared_ptr<JobOutcome> runBounded(QKeychain::Job* job, std::chrono::milliseconds timeout) {
  auto outcome = std::make_shared<JobOutcome>();
  job->setAutoDelete(true);
  job->moveToThread(&KeyringThread::instance());
  QObject::connect(job, &QKeychain::Job::finished, job, [outcome](QKeychain::Job* finished) {
    {
      const QMutexLocker lock(&outcome->mutex);
      outcome->error = finished->error();
      if (auto* reader = qobject_cast<QKeychain::ReadPasswordJob*>(finished)) {
        outcome->data = reader->binaryData();
      }
      outcome->finished = true;
    }
    outcome->answered.wakeAll();
  });
  QMetaObject::invokeMethod(job, &QKeychain::Job::start, Qt::QueuedConnection);

  const QMutexLocker lock(&outcome->mutex);
  const QDeadlineTimer deadline(timeout);
  while (!outcome->finished && outcome->answered.wait(&outcome->mutex, deadline)) {
  }
  return outcome;
}

} // namespace

KeyringSecret::KeyringSecret(QString service, QString key, std::chrono::milliseconds timeout)
    : service_(std::move(service)), key_(std::move(key)), timeout_(timeout) {}

bool KeyringSecret::sessionBusConfigured() {
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
    return true;
  }
  const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return !runtimeDir.isEmpty() && QFileInfo::exists(runtimeDir + QStringLiteral("/bus"));
}

KeyringSecret::ReadResult KeyringSecret::read() const {
  auto* job = new QKeychain::ReadPasswordJob(service_); // owned by the keyring thread from here on
  job->setKey(key_);
  const auto outcome = runBounded(job, timeout_);
  const QMutexLocker lock(&outcome->mutex);
  if (!outcome->finished) {
    return {Status::unavailable, {}};
  }
  switch (outcome->error) {
  case QKeychain::NoError:
    return {Status::found, outcome->data};
  case QKeychain::EntryNotFound:
    return {Status::missing, {}};
  default:
    return {Status::unavailable, {}};
  }
}

bool KeyringSecret::write(const QByteArray& data) const {
  auto* job = new QKeychain::WritePasswordJob(service_); // owned by the keyring thread from here on
  job->setKey(key_);
  job->setBinaryData(data);
  const auto outcome = runBounded(job, timeout_);
  const QMutexLocker lock(&outcome->mutex);
  return outcome->finished && outcome->error == QKeychain::NoError;
}

} // namespace velmo
