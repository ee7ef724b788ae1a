#pragma once

#include "platform/secret_protector.h"

#include <QByteArray>

namespace velmo {

// The Windows data-protection API for the current user: CryptProtectData / CryptUnprotectData from crypt32.dll,
// looked up once per process, with no entropy, no description and no UI. Compiled on Windows only.
class Dpapi : public SecretProtector {
public:
  // Throw std::runtime_error "DPAPI protect failed" / "DPAPI unprotect failed".
  QByteArray protect(const QByteArray& plain) override;
  QByteArray unprotect(const QByteArray& blob) override;
};

} // namespace velmo
