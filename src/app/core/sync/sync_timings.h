#pragma once

#include <chrono>

namespace velmo {

// Every wait of the sync engine and its live channel, so that tests can shrink them instead of sleeping.
struct SyncTimings {
  std::chrono::milliseconds debounce{1'500};  // after the last schedule()
  std::chrono::milliseconds periodic{90'000}; // background run while started
  // Live-channel keep-alive. A ping without a pong within pongLimit drops the channel and shows offline, so a service
  // that went silent without closing its connections (a cable pulled, a laptop back from sleep) is noticed in seconds.
  std::chrono::milliseconds ping{5'000};
  std::chrono::milliseconds pongLimit{3'000};
  std::chrono::milliseconds connectLimit{20'000}; // live-channel handshake
  std::chrono::milliseconds closeLimit{5'000};    // waiting for the live channel to close on stop
  // Reconnect waits are 1, 2, 4 … 60 of these units.
  std::chrono::milliseconds backoffUnit{1'000};
  // A blob the service refused waits this long before it is tried again, twice as long after each refusal.
  std::chrono::milliseconds blobRetryUnit{60'000};
};

} // namespace velmo
