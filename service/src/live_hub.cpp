/*
 * Keeps two maps in step under one mutex: entries by channel address, and an index from account to
 * those addresses. Channels are held weakly, so the hub does not keep them alive, yet an entry
 * stays and counts towards the limit until remove is called. send and close run with the mutex
 * held, so an implementation calling back into the hub from them on the same thread would
 * deadlock.
 */
#include "live_hub.h"

#include <vector>

namespace velmo::service {

bool LiveHub::add(AccountId account, const std::string& deviceId, const std::shared_ptr<LiveChannel>& channel,
                  std::size_t limit) {
  const std::lock_guard lock(mutex_);
  if (byAccount_.count(account) >= limit) return false;
  channels_.insert_or_assign(channel.get(), Entry{account, deviceId, channel});
  byAccount_.emplace(account, channel.get());
  return true;
}

// The pointer serves only as a key and is not dereferenced; an unknown one is ignored.
void LiveHub::remove(const LiveChannel* channel) {
  const std::lock_guard lock(mutex_);
  const auto it = channels_.find(channel);
  if (it == channels_.end()) return;
  const auto [first, last] = byAccount_.equal_range(it->second.account);
  for (auto a = first; a != last; ++a) {
    if (a->second == channel) {
      byAccount_.erase(a);
      break;
    }
  }
  channels_.erase(it);
}

void LiveHub::broadcast(AccountId account, const std::string& exceptDevice, const std::string& message,
                        std::int64_t rev) {
  // The channels are released after the lock: the last reference may be among them.
  std::vector<std::shared_ptr<LiveChannel>> targets;
  const std::lock_guard lock(mutex_);
  const auto [first, last] = byAccount_.equal_range(account);
  for (auto a = first; a != last; ++a) {
    Entry& e = channels_.at(a->second);
    if (!exceptDevice.empty() && e.deviceId == exceptDevice) continue;
    if (rev > 0) {
      // After revision 7, a late 6 or a second 7 is skipped; events with rev 0 neither check nor
      // change the mark.
      if (rev <= e.toldRev) continue;
      e.toldRev = rev;
    }
    if (auto c = e.channel.lock()) {
      c->send(message);
      targets.push_back(std::move(c));
    }
  }
}

void LiveHub::closeDevice(const std::string& deviceId) {
  // Declared before the lock, so destroyed after it: a last reference released here runs the
  // channel's destructor with the mutex free.
  std::vector<std::shared_ptr<LiveChannel>> targets;
  const std::lock_guard lock(mutex_);
  for (const auto& [ptr, e] : channels_)
    if (e.deviceId == deviceId)
      if (auto c = e.channel.lock()) targets.push_back(std::move(c));
  for (const auto& c : targets)
    c->close();
}

void LiveHub::closeAll() {
  std::vector<std::shared_ptr<LiveChannel>> targets;
  const std::lock_guard lock(mutex_);
  for (const auto& [ptr, e] : channels_)
    if (auto c = e.channel.lock()) targets.push_back(std::move(c));
  for (const auto& c : targets)
    c->close();
}

std::size_t LiveHub::size() const {
  const std::lock_guard lock(mutex_);
  return channels_.size();
}

} // namespace velmo::service
