/*
 * Chooses the secret protector at compile time: Dpapi on Windows, otherwise a DeviceKeyProtector
 * given the default key file path.
 */
#include "platform/platform_secret_protector.h"

#ifdef _WIN32
#include "platform/dpapi.h"
#else
#include "platform/device_key_file.h"
#include "platform/device_key_protector.h"
#endif

namespace velmo {

std::unique_ptr<SecretProtector> makePlatformSecretProtector() {
#ifdef _WIN32
  return std::make_unique<Dpapi>();
#else
  DeviceKeyProtector::Options options;
  options.keyFilePath = DeviceKeyFile::defaultPath();
  return std::make_unique<DeviceKeyProtector>(options);
#endif
}

} // namespace velmo
