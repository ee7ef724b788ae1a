/*
 * Routes messages and close requests to open channels. channels_ holds the entries and byAccount_
 * indexes the same pointers by account, so add and remove must change both together. Channels are
 * held weakly: one already destroyed is skipped, and its entry stays until remove is called. The
 * delivering methods collect strong pointers before calling out, so channels may be removed
 * meanwhile.
 */
#include "live_hub.h"

#include <vector>

namespace velmo::service {

void LiveHub::add(AccountId account, const std::string& deviceId, const std::shared_ptr<LiveChannel>& channel) {
  channels_.insert_or_assign(channel.get(), Entry{account, deviceId, channel});
  byAccount_.emplace(account, channel.get());
}

void LiveHub::remove(const LiveChannel* channel) {
  const auto it = channels_.find(channel);
  if (it == channels_.end()) return;
  const auto [first, last] = byAccount_.equal_range(it->second.account);
  // An account may have several channels, so the row with this very pointer is searched for.
  for (auto a = first; a != last; ++a) {
    if (a->second == channel) {
      byAccount_.erase(a);
      break;
    }
  }
  channels_.erase(it);
}

void LiveHub::broadcast(AccountId account, const std::string& exceptDevice, const std::string& message) {
  // Collected first: sending may fail and remove channels while we walk.
  std::vector<std::shared_ptr<LiveChannel>> targets;
  const auto [first, last] = byAccount_.equal_range(account);
  for (auto a = first; a != last; ++a) {
    const Entry& e = channels_.at(a->second);
    // An empty exceptDevice skips nobody.
    if (!exceptDevice.empty() && e.deviceId == exceptDevice) continue;
    if (auto c = e.channel.lock()) targets.push_back(std::move(c));
  }
  for (const auto& c : targets)
    c->send(message);
}

void LiveHub::closeDevice(const std::string& deviceId) {
  std::vector<std::shared_ptr<LiveChannel>> targets;
  // There is no index by device, so this walks all entries.
  for (const auto& [ptr, e] : channels_)
    if (e.deviceId == deviceId)
      if (auto c = e.channel.lock()) targets.push_back(std::move(c));
  for (const auto& c : targets)
    c->close();
}

void LiveHub::closeAll() {
  std::vector<std::shared_ptr<LiveChannel>> targets;
  for (const auto& [ptr, e] : channels_)
    if (auto c = e.channel.lock()) targets.push_back(std::move(c));
  for (const auto& c : targets)
    c->close();
}

} // namespace velmo::service
