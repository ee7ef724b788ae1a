/*
 * Converts key-derivation costs to and from JSON, with fromJson passing its three members through
 * one checked integer reader.
 */
#include "core/api/kdf_params.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace velmo {
namespace {

int integerMember(const nlohmann::json& json, const char* name) {
  const auto it = json.find(name);
  if (it == json.end() || !it->is_number_integer()) {
    throw std::invalid_argument(std::string("kdf member \"") + name + "\" is not an integer");
  }
  // Read as 64 bits so the range test sees the value before narrowing: 2147483648 throws instead
  // of being cast to a negative int.
  const auto value = it->get<std::int64_t>();
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
    throw std::invalid_argument(std::string("kdf member \"") + name + "\" is out of range");
  }
  return static_cast<int>(value);
}

} // namespace

KdfParams KdfParams::fromJson(const nlohmann::json& json) {
  if (!json.is_object()) {
    throw std::invalid_argument("kdf is not a JSON object");
  }
  // The order must match the field declarations in KdfParams. Braces evaluate left to right, so
  // the first bad member is the one named.
  return {integerMember(json, "memoryKiB"), integerMember(json, "iterations"), integerMember(json, "parallelism")};
}

nlohmann::json KdfParams::toJson() const {
  nlohmann::json json = nlohmann::json::object();
  json["alg"] = "argon2id";
  json["memoryKiB"] = memoryKiB;
  json["iterations"] = iterations;
  json["parallelism"] = parallelism;
  return json;
}

} // namespace velmo
