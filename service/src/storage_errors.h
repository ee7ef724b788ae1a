#pragma once

#include <stdexcept>
#include <string>

namespace velmo::service {

// The storage cannot answer now: a lock or a statement ran out of time, the database is unreachable or full of
// work. Nothing was changed, and the same request may succeed later.
class StorageUnavailable : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A change would take an account past one of its quotas; nothing of it was stored.
class QuotaExceeded : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

} // namespace velmo::service
