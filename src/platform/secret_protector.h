#pragma once

#include <string>
#include <string_view>

namespace velmo {

// Turns bytes into a form that only this user on this machine can turn back (DPAPI on Windows, a device key
// elsewhere). Both directions throw std::runtime_error on failure; messages never contain the bytes.
// Bytes travel in std::string so that the Windows implementation and the file store on it need no Qt.
class SecretProtector {
public:
  virtual ~SecretProtector() = default;

  virtual std::string protect(std::string_view plain) = 0;
  virtual std::string unprotect(std::string_view blob) = 0;
};

} // namespace velmo
