#pragma once

#include <cstddef>
#include <string>

class QByteArray;

namespace velmo {

// Overwrites memory in a way the optimiser may not drop.
void wipeMemory(void* data, std::size_t size);

// Overwrites a secret this code owns alone, then empties it.
void wipeSecret(QByteArray& secret);
void wipeSecret(std::string& secret);

// Wipes a local secret when the scope ends, on success and on every exception path.
template <typename Bytes> class WipeOnExit {
public:
  explicit WipeOnExit(Bytes& secret) : secret_(secret) {}
  ~WipeOnExit() { wipeSecret(secret_); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
  Bytes& secret_;
};

} // namespace velmo
