/*
 * Overwrites a QByteArray before emptying it; data() detaches a shared array, so the caller must
 * hold the only reference.
 */
#include "core/crypto/secret_wipe.h"

#include <QByteArray>

namespace velmo {

void wipeSecret(QByteArray& secret) {
  if (!secret.isEmpty()) {
    wipeMemory(secret.data(), static_cast<std::size_t>(secret.size()));
  }
  secret.clear();
}

} // namespace velmo
