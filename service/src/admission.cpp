/*
 * Counts open connections and in-flight body bytes against limits and hands each grant out as a
 * move-only slot that gives its share back when destroyed or assigned over. A slot that was
 * refused, moved from or released has a null counts_, which makes release do nothing, so a grant
 * is returned once.
 */
#include "admission.h"

#include <utility>

namespace velmo::service {

Admission::Admission(AdmissionLimits limits) : counts_(std::make_shared<Counts>()) {
  counts_->limits = limits;
}

Admission::ConnectionSlot& Admission::ConnectionSlot::operator=(ConnectionSlot&& other) noexcept {
  if (this != &other) {
    release();
    counts_ = std::move(other.counts_);
    peer_ = other.peer_;
    refusal_ = other.refusal_;
  }
  return *this;
}

Admission::ConnectionSlot::~ConnectionSlot() {
  release();
}

void Admission::ConnectionSlot::release() {
  if (!counts_) return;
  {
    const std::lock_guard lock(counts_->peersMutex);
    const auto it = counts_->perPeer.find(peer_);
    // A peer's entry goes with its last connection, so the map holds only addresses with something
    // open.
    if (it != counts_->perPeer.end() && --it->second == 0) counts_->perPeer.erase(it);
    --counts_->open;
  }
  // Reset only after the lock is gone: this may be the last reference, and it would destroy the
  // mutex while it is held.
  counts_.reset();
}

Admission::BodyBytes& Admission::BodyBytes::operator=(BodyBytes&& other) noexcept {
  if (this != &other) {
    release();
    counts_ = std::move(other.counts_);
    bytes_ = other.bytes_;
  }
  return *this;
}

Admission::BodyBytes::~BodyBytes() {
  release();
}

void Admission::BodyBytes::release() {
  if (!counts_) return;
  counts_->bodyBytes -= bytes_;
  counts_.reset();
}

Admission::ConnectionSlot Admission::admitConnection(const boost::asio::ip::address& peer) {
  ConnectionSlot slot;
  const std::lock_guard lock(counts_->peersMutex);
  // The process limit is tested first, so a refusal here adds no empty entry for the peer to the
  // map.
  if (counts_->open.load() >= counts_->limits.connections) {
    slot.refusal_ = 503;
    return slot;
  }
  std::size_t& fromPeer = counts_->perPeer[peer];
  if (counts_->limits.connectionsPerPeer > 0 && fromPeer >= counts_->limits.connectionsPerPeer) {
    slot.refusal_ = 429;
    return slot;
  }
  ++fromPeer;
  ++counts_->open;
  slot.counts_ = counts_;
  slot.peer_ = peer;
  return slot;
}

Admission::BodyBytes Admission::reserveBody(std::size_t bytes) {
  BodyBytes body;
  std::size_t current = counts_->bodyBytes.load();
  // A failed exchange reloads current, so the limit is checked again against what other threads
  // have reserved meanwhile.
  do {
    if (current + bytes > counts_->limits.bodyBytesInFlight) return body;
  } while (!counts_->bodyBytes.compare_exchange_weak(current, current + bytes));
  body.counts_ = counts_;
  body.bytes_ = bytes;
  return body;
}

std::size_t Admission::openConnections() const {
  return counts_->open.load();
}

std::size_t Admission::bodyBytesInFlight() const {
  return counts_->bodyBytes.load();
}

} // namespace velmo::service
