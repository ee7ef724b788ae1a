#pragma once

#include <QByteArray>
#include <string>

namespace velmo {

// Overwrites a secret this code owns alone, then empties it.
void wipeSecret(QByteArray& secret);
void wipeSecret(std::string& secret);

// Wipes a local secret when the scope ends, on success and on every exception path.
class WipeOnExit {
public:
  explicit WipeOnExit(QByteArray& secret) : m_secret(secret) {}
  ~WipeOnExit() { wipeSecret(m_secret); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
  QByteArray& m_secret;
};

} // namespace velmo
