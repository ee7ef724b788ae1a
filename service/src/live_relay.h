#pragma once

#include "http_message.h"
#include "live_hub.h"

#include <string>

namespace velmo::service {

// Carries a request's effects on live channels to every service process that shares the storage. Called from any
// thread.
class LiveRelay {
public:
  virtual ~LiveRelay() = default;
  virtual void publish(const LiveEvent& event) = 0;
  virtual void closeDevice(const std::string& deviceId) = 0;
};

// The process is alone with its storage: its own channels are all there are.
class LocalRelay final : public LiveRelay {
public:
  explicit LocalRelay(LiveHub& hub) : hub_(hub) {}
  void publish(const LiveEvent& event) override {
    hub_.broadcast(event.account, event.exceptDevice, event.message, event.rev);
  }
  void closeDevice(const std::string& deviceId) override { hub_.closeDevice(deviceId); }

private:
  LiveHub& hub_;
};

} // namespace velmo::service
