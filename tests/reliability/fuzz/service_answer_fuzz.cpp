#include "core/api/api_records.h"
#include "reliability/fuzz/fuzz_targets.h"

namespace velmo::fuzz {

int serviceAnswer(const std::uint8_t* data, std::size_t size) {
  using Json = nlohmann::json;
  const Json json = Json::parse(data, data + size, nullptr, false);
  if (json.is_discarded()) return 0;
  // The client turns nlohmann's exceptions into its own error; anything else would escape it, and abort here.
  const auto read = [&json](auto fromJson) {
    try {
      fromJson(json);
    } catch (const Json::exception&) {
    }
  };
  read([](const Json& j) { return PullResult::fromJson(j); });
  read([](const Json& j) { return PushOutcome::fromJson(j); });
  read([](const Json& j) { return VaultInfo::fromJson(j); });
  read([](const Json& j) { return AuthResult::fromJson(j); });
  read([](const Json& j) { return NotesDevice::fromJson(j); });
  read([](const Json& j) { return HandoverPending::fromJson(j); });
  read([](const Json& j) { return HandoverState::fromJson(j); });
  return 0;
}

} // namespace velmo::fuzz

VELMO_FUZZ_ENTRY(serviceAnswer)
