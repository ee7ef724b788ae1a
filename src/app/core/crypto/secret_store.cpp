/*
 * Builds the file-backed store with the platform's protector. The directory passes as UTF-16, so
 * its name does not depend on the narrow code page.
 */
#include "core/crypto/secret_store.h"

#include "core/crypto/file_secret_store.h"
#include "core/system/app_paths.h"
#include "platform/platform_secret_protector.h"

#include <QString>

namespace velmo {

std::unique_ptr<SecretStore> SecretStore::platform(const QString& dataDir) {
  return std::make_unique<FileSecretStore>(std::filesystem::path(dataDir.toStdU16String()),
                                           makePlatformSecretProtector());
}

std::unique_ptr<SecretStore> SecretStore::platform() {
  return platform(AppPaths::dataDir());
}

} // namespace velmo
