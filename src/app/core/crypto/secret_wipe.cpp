#include "core/crypto/secret_wipe.h"

#include <sodium.h>

namespace velmo {

void wipeSecret(QByteArray& secret) {
  if (!secret.isEmpty()) {
    sodium_memzero(secret.data(), static_cast<size_t>(secret.size()));
  }
  secret.clear();
}

void wipeSecret(std::string& secret) {
  if (!secret.empty()) {
    sodium_memzero(secret.data(), secret.size());
  }
  secret.clear();
}

} // namespace velmo
