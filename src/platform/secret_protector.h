#pragma once

#include <QByteArray>

namespace velmo {

// Turns bytes into a form that only this user on this machine can turn back (DPAPI on Windows, a device key
// elsewhere). Both directions throw std::runtime_error on failure; messages never contain the bytes.
class SecretProtector {
public:
  virtual ~SecretProtector() = default;

  virtual QByteArray protect(const QByteArray& plain) = 0;
  virtual QByteArray unprotect(const QByteArray& blob) = 0;
};

} // namespace velmo
