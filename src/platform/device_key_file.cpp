/*
 * Keeps a fixed-size key in a single file. Loading treats every problem as an absent key, while
 * saving throws, so a caller cannot mistake an unsaved key for a stored one. A save goes through a
 * sibling temporary file that is flushed, synced and then renamed onto the target.
 */
#include "platform/device_key_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>

namespace velmo {
namespace {

constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerDir = kOwnerFile | QFileDevice::ExeOwner;

std::runtime_error keyFileError(const QString& what, const QString& path) {
  return std::runtime_error(("cannot " + what + " the device key file " + path).toStdString());
}

} // namespace

DeviceKeyFile::DeviceKeyFile(QString path) : path_(std::move(path)) {}

QString DeviceKeyFile::defaultPath() {
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return QDir(config).filePath(QStringLiteral("VelmoNotes/device.key"));
}

std::optional<QByteArray> DeviceKeyFile::load() const {
  QFile file(path_);
  if (!file.open(QIODevice::ReadOnly)) {
    return std::nullopt;
  }
  // Asking for one byte more than a key exposes an oversized file: 40 bytes on disk read as 33 and
  // are refused, not cut to 32.
  QByteArray key = file.read(kKeyBytes + 1);
  if (key.size() != kKeyBytes) {
    return std::nullopt;
  }
  return key;
}

void DeviceKeyFile::save(const QByteArray& key) const {
  if (key.size() != kKeyBytes) {
    throw std::invalid_argument("device key must be 32 bytes");
  }
  const QString dir = QFileInfo(path_).absolutePath();
  if (!QFileInfo::exists(dir)) {
    if (!QDir().mkpath(dir)) {
      throw keyFileError(QStringLiteral("create the folder of"), path_);
    }
    // Only a folder created here gets this mode; an existing one keeps its permissions.
    QFile::setPermissions(dir, kOwnerDir);
  }
  // Written beside the target and renamed over it, so a crash never leaves a half-written key.
  const QString temporary = path_ + QStringLiteral(".tmp");
  // A leftover from an interrupted save would make the NewOnly open below fail.
  QFile::remove(temporary);
  QFile file(temporary);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerFile)) {
    throw keyFileError(QStringLiteral("create"), temporary);
  }
  // The data must reach the disk before the rename, or a power loss could leave the final name on
  // incomplete content.
  const bool written = file.write(key) == key.size() && file.flush() && ::fsync(file.handle()) == 0;
  file.close();
  if (!written) {
    QFile::remove(temporary);
    throw keyFileError(QStringLiteral("write"), temporary);
  }
  std::error_code error;
  std::filesystem::rename(temporary.toStdString(), path_.toStdString(), error);
  if (error) {
    QFile::remove(temporary);
    throw keyFileError(QStringLiteral("replace"), path_);
  }
}

} // namespace velmo
