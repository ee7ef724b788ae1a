#pragma once

#include "core/crypto/secret_store.h"

#include <stdexcept>
#include <utility>

namespace velmo::test {

// The secrets of a test device, kept in memory so a test can look at exactly what was written.
class MemorySecretStore : public SecretStore {
public:
  MemorySecretStore() = default;
  explicit MemorySecretStore(SecretMap initial) : map(std::move(initial)) {}

  SecretMap read() const override { return map; }
  void write(const SecretMap& secrets) override {
    if (!secrets.is_object()) throw std::invalid_argument("secrets must be an object");
    map = secrets;
    ++writes;
  }
  void clear() override { map = SecretMap::object(); }

  SecretMap map = SecretMap::object();
  int writes = 0;
};

} // namespace velmo::test
