#include "core/crypto/secret_store.h"

#include "core/crypto/file_secret_store.h"
#include "core/system/app_paths.h"

#ifdef _WIN32
#include "core/crypto/dpapi.h"
#else
#include "platform/device_key_file.h"
#include "platform/device_key_protector.h"
#endif

namespace velmo {

std::unique_ptr<SecretStore> SecretStore::platform(const QString& dataDir) {
#ifdef _WIN32
  return std::make_unique<FileSecretStore>(dataDir, std::make_unique<Dpapi>());
#else
  DeviceKeyProtector::Options options;
  options.keyFilePath = DeviceKeyFile::defaultPath();
  return std::make_unique<FileSecretStore>(dataDir, std::make_unique<DeviceKeyProtector>(options));
#endif
}

std::unique_ptr<SecretStore> SecretStore::platform() {
  return platform(AppPaths::dataDir());
}

} // namespace velmo
