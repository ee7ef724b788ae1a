/*
 * Sets exact permissions on a path, skipping the change when the path is missing or already has
 * them.
 */
#include "core/system/owner_only.h"

#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace velmo {
namespace {

void restrict(const QString& path, QFileDevice::Permissions permissions) {
  if (!QFileInfo::exists(path) || QFile::permissions(path) == permissions) return;
  if (!QFile::setPermissions(path, permissions))
    throw std::runtime_error("cannot make " + path.toStdString() + " private to its owner");
}

} // namespace

void OwnerOnly::restrictFolder(const QString& path) {
  // The User flags accompany the Owner ones because QFile::permissions reports both, and restrict
  // compares the whole set for equality.
  restrict(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser |
                     QFileDevice::WriteUser | QFileDevice::ExeUser);
}

void OwnerOnly::restrictFile(const QString& path) {
  restrict(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
}

} // namespace velmo
