#pragma once

#include <memory>

namespace velmo {

// Tells a suspended coroutine whether the object it works for still exists when it resumes:
//
//   const Liveness::Watch alive = liveness_.watch();
//   co_await api_.pull(...);
//   if (!alive) co_return; // the object was destroyed meanwhile; touch none of it
//
// Declare it as the object's last data member. Members are destroyed in reverse order, so the watch reports the
// object gone before any other member is destroyed (a QPointer only turns null in ~QObject, after the members).
class Liveness {
public:
  class Watch {
  public:
    explicit operator bool() const { return *alive_; }

  private:
    friend class Liveness;
    explicit Watch(std::shared_ptr<const bool> alive) : alive_(std::move(alive)) {}
    std::shared_ptr<const bool> alive_;
  };

  Liveness() = default;
  ~Liveness() { *alive_ = false; }
  Liveness(const Liveness&) = delete;
  Liveness& operator=(const Liveness&) = delete;

  Watch watch() const { return Watch(alive_); }

private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmo
