#pragma once

#include "core/store/timestamp.h"

#include <cstddef>
#include <vector>

namespace velmo {

// Which versions of one note are no longer kept: every version of the last 24 hours stays; older than that, the
// newest of each hour up to 7 days, of each day up to 90 days, and of each week beyond; of what stays, the newest
// `cap`. Hours, days and weeks (from Monday) are counted in UTC, so that every device of an account thins the same
// versions away. Returns indexes into `takenAt` (any order), ascending.
std::vector<std::size_t> versionsToThin(const std::vector<Timestamp>& takenAt, Timestamp now, std::size_t cap = 500);

} // namespace velmo
