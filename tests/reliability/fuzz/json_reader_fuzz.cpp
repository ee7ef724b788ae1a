#include "core/store/json_reader.h"
#include "reliability/fuzz/fuzz_targets.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::fuzz {
namespace {

// The same kind of value everywhere: an unsigned 1 equals a signed 1 and dumps the same, but is not the same value.
bool sameKinds(const Json& a, const Json& b) {
  if (a.type() != b.type() || a.size() != b.size()) return false;
  if (a.is_object()) {
    for (auto it = a.begin(), other = b.begin(); it != a.end(); ++it, ++other) {
      if (it.key() != other.key() || !sameKinds(it.value(), other.value())) return false;
    }
  } else if (a.is_array()) {
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!sameKinds(a[i], b[i])) return false;
    }
  }
  return true;
}

struct Outcome {
  std::optional<Json> value;
  int errorId = 0; // the library's exception id when the text was refused
  std::string message;
};

template <typename Read> Outcome outcomeOf(Read read) {
  Outcome outcome;
  try {
    outcome.value = read();
  } catch (const Json::exception& e) {
    outcome.errorId = e.id;
    outcome.message = e.what();
  }
  return outcome;
}

} // namespace

int jsonReader(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Outcome fast = outcomeOf([&] { return parseJson(text); });
  const Outcome library = outcomeOf([&] { return Json::parse(text); });
  if (fast.value.has_value() != library.value.has_value()) std::abort();
  if (!library.value) {
    if (fast.errorId != library.errorId || fast.message != library.message) std::abort();
    return 0;
  }
  // == hides 1 against 1.0 and -0.0 against 0.0; the dump shows both, the kinds show signed against unsigned.
  if (*fast.value != *library.value || fast.value->dump() != library.value->dump() ||
      !sameKinds(*fast.value, *library.value)) {
    std::abort();
  }
  return 0;
}

} // namespace velmo::fuzz

VELMO_FUZZ_ENTRY(jsonReader)
