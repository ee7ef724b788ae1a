#pragma once

#include "storage.h"

#include <map>
#include <memory>
#include <string>

namespace velmo::service {

// One open live channel of a device, as the hub sees it.
class LiveChannel {
public:
  virtual ~LiveChannel() = default;
  virtual void send(std::string message) = 0;
  virtual void close() = 0;
};

// Knows which live channels are open for which account and device, and delivers events to them.
class LiveHub {
public:
  void add(AccountId account, const std::string& deviceId, const std::shared_ptr<LiveChannel>& channel);
  void remove(const LiveChannel* channel);
  void broadcast(AccountId account, const std::string& exceptDevice, const std::string& message);
  void closeDevice(const std::string& deviceId);
  void closeAll();
  std::size_t size() const { return channels_.size(); }

private:
  struct Entry {
    AccountId account;
    std::string deviceId;
    std::weak_ptr<LiveChannel> channel;
  };
  std::map<const LiveChannel*, Entry> channels_;
  std::multimap<AccountId, const LiveChannel*> byAccount_;
};

} // namespace velmo::service
