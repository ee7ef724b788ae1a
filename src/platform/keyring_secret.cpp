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

// Runs the job on a thread of its own and waits at most `timeout` for its answer. The calling thread runs no
// event loop meanwhile, so no other work of the program can slip in between. The job deletes itself when it
// finishes. An answered job's thread is joined and deleted here; an unanswered one is abandoned and deletes
// itself (through the application's event loop) whenever the keyring finally answers.
std::shared_ptr<JobOutcome> runBounded(QKeychain::Job* job, std::chrono::milliseconds timeout) {
  auto outcome = std::make_shared<JobOutcome>();
  auto* thread = new QThread;
  QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  job->setAutoDelete(true);
  job->moveToThread(thread);
  QObject::connect(job, &QKeychain::Job::finished, job, [outcome, thread](QKeychain::Job* finished) {
    {
      const QMutexLocker lock(&outcome->mutex);
      outcome->error = finished->error();
      if (auto* reader = qobject_cast<QKeychain::ReadPasswordJob*>(finished)) {
        outcome->data = reader->binaryData();
      }
      outcome->finished = true;
    }
    outcome->answered.wakeAll();
    thread->quit();
  });
  thread->start();
  QMetaObject::invokeMethod(job, &QKeychain::Job::start, Qt::QueuedConnection);

  bool answered = false;
  {
    const QMutexLocker lock(&outcome->mutex);
    const QDeadlineTimer deadline(timeout);
    while (!outcome->finished && outcome->answered.wait(&outcome->mutex, deadline)) {
    }
    answered = outcome->finished;
  }
  if (answered) {
    // This thread runs no event loop here, so the posted deleteLater cannot run first; deleting the QThread
    // also drops that posted event.
    thread->wait();
    delete thread;
  }
  return outcome;
}

} // namespace

KeyringSecret::KeyringSecret(QString service, QString key, std::chrono::milliseconds timeout)
    : m_service(std::move(service)), m_key(std::move(key)), m_timeout(timeout) {}

bool KeyringSecret::sessionBusConfigured() {
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
    return true;
  }
  const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return !runtimeDir.isEmpty() && QFileInfo::exists(runtimeDir + QStringLiteral("/bus"));
}

KeyringSecret::ReadResult KeyringSecret::read() const {
  auto* job = new QKeychain::ReadPasswordJob(m_service); // owned by runBounded's thread from here on
  job->setKey(m_key);
  const auto outcome = runBounded(job, m_timeout);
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
  auto* job = new QKeychain::WritePasswordJob(m_service); // owned by runBounded's thread from here on
  job->setKey(m_key);
  job->setBinaryData(data);
  const auto outcome = runBounded(job, m_timeout);
  const QMutexLocker lock(&outcome->mutex);
  return outcome->finished && outcome->error == QKeychain::NoError;
}

} // namespace velmo
