#include "core/store/format_error.h"
#include "core/store/model.h"
#include "reliability/fuzz/fuzz_targets.h"

#include <cstdlib>

namespace velmo::fuzz {
namespace {

// A record that reads writes a form that reads back to the same form.
template <typename Record> void readAndRoundTrip(const Json& json) {
  const QString id = QStringLiteral("0b7e5a36-2f0e-4b8e-9d7c-2a4c1f3e5d60");
  try {
    const Json written = Record::fromJson(id, json).toJson();
    if (Record::fromJson(id, written).toJson() != written) std::abort();
  } catch (const FormatError&) {
    // The reader's one way of refusing.
  }
}

} // namespace

int itemJson(const std::uint8_t* data, std::size_t size) {
  const Json json = Json::parse(data, data + size, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return 0;
  readAndRoundTrip<Note>(json);
  readAndRoundTrip<Task>(json);
  readAndRoundTrip<Folder>(json);
  return 0;
}

} // namespace velmo::fuzz

VELMO_FUZZ_ENTRY(itemJson)
