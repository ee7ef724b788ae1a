#include "core/crypto/file_secret_store.h"

#include "core/crypto/secret_wipe.h"
#include "platform/secret_protector.h"

#include <QDir>
#include <QFile>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace velmo {
namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool syncToDisk(QFile& file) {
  if (!file.flush()) {
    return false;
  }
#ifdef _WIN32
  // QFile may hold a native handle only (no C runtime descriptor); then flush() is as far as it goes.
  const int fd = file.handle();
  return fd < 0 || _commit(fd) == 0;
#else
  return ::fsync(file.handle()) == 0;
#endif
}

// Writes bytes to path (replacing an earlier file there) and makes sure they reached the disk.
void writeDurably(const QString& path, const QByteArray& bytes) {
  QFile::remove(path);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, kOwnerOnly)) {
    throw std::runtime_error("cannot create " + path.toStdString() + ": " + file.errorString().toStdString());
  }
  if (file.write(bytes) != bytes.size() || !syncToDisk(file)) {
    const std::string reason = file.errorString().toStdString();
    file.close();
    QFile::remove(path);
    throw std::runtime_error("cannot write " + path.toStdString() + ": " + reason);
  }
  file.close();
}

} // namespace

FileSecretStore::FileSecretStore(QString dataDir, std::unique_ptr<SecretProtector> protector)
    : m_dataDir(std::move(dataDir)), m_protector(std::move(protector)) {}

FileSecretStore::~FileSecretStore() = default;

QString FileSecretStore::filePath() const {
  return QDir(m_dataDir).filePath(QString::fromLatin1(kFileName));
}

SecretMap FileSecretStore::read() const {
  try {
    QFile file(filePath());
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
      return SecretMap::object();
    }
    QByteArray plain = m_protector->unprotect(file.readAll());
    const WipeOnExit wipePlain(plain);
    SecretMap secrets = SecretMap::parse(plain.cbegin(), plain.cend(), nullptr, false);
    return secrets.is_object() ? secrets : SecretMap::object();
  } catch (...) {
    // A foreign, damaged or unreadable file means "nothing stored": the session then signs in again.
    return SecretMap::object();
  }
}

void FileSecretStore::write(const SecretMap& secrets) {
  if (!secrets.is_object()) {
    throw std::invalid_argument("secrets must be a JSON object");
  }
  std::string text = secrets.dump();
  QByteArray plain(text.data(), static_cast<qsizetype>(text.size()));
  wipeSecret(text);
  QByteArray blob;
  try {
    blob = m_protector->protect(plain);
  } catch (...) {
    wipeSecret(plain);
    throw;
  }
  wipeSecret(plain);

  if (!QDir().mkpath(m_dataDir)) {
    throw std::runtime_error("cannot create the data directory " + m_dataDir.toStdString());
  }
  const QString target = filePath();
  const QString temporary = target + QStringLiteral(".tmp");
  writeDurably(temporary, blob);
  std::error_code error;
  std::filesystem::rename(temporary.toStdU16String(), target.toStdU16String(), error);
  if (error) {
    QFile::remove(temporary);
    throw std::runtime_error("cannot replace " + target.toStdString() + ": " + error.message());
  }
}

void FileSecretStore::clear() {
  const QString target = filePath();
  if (QFile::exists(target) && !QFile::remove(target)) {
    throw std::runtime_error("cannot delete " + target.toStdString());
  }
}

} // namespace velmo
