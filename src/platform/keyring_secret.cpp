#include "platform/keyring_secret.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <memory>
#include <qt6keychain/keychain.h>
#include <utility>

namespace velmo {
namespace {

// Starts the job and waits for its answer for at most `timeout`. A job that does not answer in time is left
// to delete itself whenever it finishes; false means it did not answer.
bool runBounded(std::unique_ptr<QKeychain::Job>& job, std::chrono::milliseconds timeout) {
  if (!QCoreApplication::instance()) {
    return false;
  }
  QEventLoop loop;
  bool finished = false;
  QObject::connect(job.get(), &QKeychain::Job::finished, &loop, [&] {
    finished = true;
    loop.quit();
  });
  QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
  job->start();
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (!finished) {
    job->setAutoDelete(true);
    job.release();
  }
  return finished;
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
  auto owned = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
  QKeychain::ReadPasswordJob* job = owned.get();
  job->setAutoDelete(false);
  job->setKey(m_key);
  std::unique_ptr<QKeychain::Job> base = std::move(owned);
  if (!runBounded(base, m_timeout)) {
    return {Status::unavailable, {}};
  }
  switch (job->error()) {
  case QKeychain::NoError:
    return {Status::found, job->binaryData()};
  case QKeychain::EntryNotFound:
    return {Status::missing, {}};
  default:
    return {Status::unavailable, {}};
  }
}

bool KeyringSecret::write(const QByteArray& data) const {
  std::unique_ptr<QKeychain::Job> job;
  {
    auto writer = std::make_unique<QKeychain::WritePasswordJob>(m_service);
    writer->setAutoDelete(false);
    writer->setKey(m_key);
    writer->setBinaryData(data);
    job = std::move(writer);
  }
  return runBounded(job, m_timeout) && job->error() == QKeychain::NoError;
}

} // namespace velmo
