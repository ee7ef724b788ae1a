#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace velmo::service {

// When each device's last-seen time was last written, so that it is written at most once per interval rather than
// on every request. Shared by every thread of the process.
class TouchLedger {
public:
  explicit TouchLedger(std::int64_t intervalMs) : intervalMs_(intervalMs) {}

  // Whether the device is due a write at `nowMs`; if so, it counts as written now.
  bool due(const std::string& deviceId, std::int64_t nowMs) {
    const std::lock_guard lock(mutex_);
    auto& last = last_[deviceId];
    if (last != 0 && nowMs - last < intervalMs_) return false;
    last = nowMs;
    return true;
  }
  void forget(const std::string& deviceId) {
    const std::lock_guard lock(mutex_);
    last_.erase(deviceId);
  }

private:
  const std::int64_t intervalMs_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::int64_t> last_;
};

} // namespace velmo::service
