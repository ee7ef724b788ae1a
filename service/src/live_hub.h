#pragma once

#include "storage.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace velmo::service {

// One open live channel of a device, as the hub sees it. Both calls may come from any thread and must return at
// once (the channel does its writing on its own executor).
class LiveChannel {
public:
  virtual ~LiveChannel() = default;
  virtual void send(std::string message) = 0;
  virtual void close() = 0;
};

// Knows which live channels are open for which account and device, and delivers events to them. Used from every
// I/O thread: events are handed to the channels under one lock, so all channels see them in the same order.
class LiveHub {
public:
  // False (and the channel not added) when the account already holds `limit` channels.
  bool add(AccountId account, const std::string& deviceId, const std::shared_ptr<LiveChannel>& channel,
           std::size_t limit);
  void remove(const LiveChannel* channel);
  // `rev`: the revision a "sync" event announces, or 0; a channel already told of a later revision is skipped.
  void broadcast(AccountId account, const std::string& exceptDevice, const std::string& message, std::int64_t rev = 0);
  void closeDevice(const std::string& deviceId);
  void closeAll();
  std::size_t size() const;

private:
  struct Entry {
    AccountId account;
    std::string deviceId;
    std::weak_ptr<LiveChannel> channel;
    std::int64_t toldRev = 0;
  };
  mutable std::mutex mutex_;
  std::map<const LiveChannel*, Entry> channels_;
  std::multimap<AccountId, const LiveChannel*> byAccount_;
};

} // namespace velmo::service
