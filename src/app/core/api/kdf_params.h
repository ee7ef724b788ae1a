#pragma once

#include <nlohmann/json_fwd.hpp>

namespace velmo {

// Argon2id cost of a vault's password wrapping, as the vault record carries it.
struct KdfParams {
  int memoryKiB = 65536;
  int iterations = 3;
  int parallelism = 1;

  // The one value the program wraps with: 64 MiB, 3 passes, 1 lane.
  static KdfParams standard() { return {}; }

  // Reads "memoryKiB", "iterations", "parallelism" (integers; "alg" is ignored). Missing or non-integer
  // members throw std::invalid_argument.
  static KdfParams fromJson(const nlohmann::json& json);
  // {"alg":"argon2id","memoryKiB":..,"iterations":..,"parallelism":..}
  nlohmann::json toJson() const;

  friend bool operator==(const KdfParams&, const KdfParams&) = default;
};

} // namespace velmo
