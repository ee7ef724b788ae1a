#pragma once

#include "storage.h"

#include <string_view>
#include <vector>

namespace velmo::service {

// Reads and checks the body of a push ({"changes":[...]}); throws ApiError for anything malformed, so a
// batch is taken whole or not at all. Pushes are the service's bulk input, so the changes are read straight from the
// parsed value without copying it first.
std::vector<ItemChange> parsePushRequest(std::string_view body, std::size_t maxChanges);

} // namespace velmo::service
