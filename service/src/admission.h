#pragma once

#include <atomic>
#include <boost/asio/ip/address.hpp>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>

namespace velmo::service {

struct AdmissionLimits {
  std::size_t connections = 30'000;       // open connections of the process, live channels included
  std::size_t connectionsPerPeer = 1'000; // from one address (0: no limit; behind a proxy all come from it)
  std::size_t bodyBytesInFlight = std::size_t{256} << 20; // request bodies being read or served at once
};

// What the process lets in: connections (per process and per peer address) and the bytes of request bodies held
// at once. Shared by every I/O thread; what is taken is given back when its slot goes. The counts are shared with the
// slots, so a slot may outlive this object (as connections do while the I/O context is torn down).
class Admission {
  struct Counts;

public:
  explicit Admission(AdmissionLimits limits);

  class ConnectionSlot {
  public:
    ConnectionSlot() = default;
    ConnectionSlot(ConnectionSlot&& other) noexcept = default;
    ConnectionSlot& operator=(ConnectionSlot&& other) noexcept;
    ~ConnectionSlot();
    bool held() const { return counts_ != nullptr; }
    // Why it is not held: 503 when the process is full, 429 when the peer holds its most.
    int refusalStatus() const { return refusal_; }

  private:
    friend class Admission;
    void release();
    std::shared_ptr<Counts> counts_;
    boost::asio::ip::address peer_;
    int refusal_ = 0;
  };

  class BodyBytes {
  public:
    BodyBytes() = default;
    BodyBytes(BodyBytes&& other) noexcept = default;
    BodyBytes& operator=(BodyBytes&& other) noexcept;
    ~BodyBytes();
    bool held() const { return counts_ != nullptr; }

  private:
    friend class Admission;
    void release();
    std::shared_ptr<Counts> counts_;
    std::size_t bytes_ = 0;
  };

  ConnectionSlot admitConnection(const boost::asio::ip::address& peer);
  // Room for a body of up to `bytes`; not held when the bodies in flight would pass their limit.
  BodyBytes reserveBody(std::size_t bytes);

  std::size_t openConnections() const;
  std::size_t bodyBytesInFlight() const;

private:
  struct Counts {
    AdmissionLimits limits;
    std::atomic<std::size_t> open{0};
    std::atomic<std::size_t> bodyBytes{0};
    std::mutex peersMutex;
    std::map<boost::asio::ip::address, std::size_t> perPeer;
  };
  std::shared_ptr<Counts> counts_;
};

} // namespace velmo::service
