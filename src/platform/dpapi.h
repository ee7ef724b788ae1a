#pragma once

#include "platform/secret_protector.h"

namespace velmo {

// The Windows data-protection API for the current user: CryptProtectData / CryptUnprotectData from crypt32.dll,
// looked up once per process, with no entropy, no description and no UI. Compiled on Windows only.
class Dpapi : public SecretProtector {
public:
  // Throw std::runtime_error "DPAPI protect failed" / "DPAPI unprotect failed".
  std::string protect(std::string_view plain) override;
  std::string unprotect(std::string_view blob) override;
};

} // namespace velmo
