#include "core/crypto/secret_wipe.h"

// Free of Qt and of libsodium on Windows, so that the secret file store builds with nothing but the system.
#ifdef _WIN32
#include <windows.h>
#else
#include <sodium.h>
#endif

namespace velmo {

void wipeMemory(void* data, std::size_t size) {
#ifdef _WIN32
  SecureZeroMemory(data, size);
#else
  sodium_memzero(data, size);
#endif
}

void wipeSecret(std::string& secret) {
  if (!secret.empty()) {
    wipeMemory(secret.data(), secret.size());
  }
  secret.clear();
}

} // namespace velmo
