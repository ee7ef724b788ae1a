#pragma once

// The tests' session without a network, for the benchmarks.
#include "support/offline_session.h"

namespace velmo::bench {
using test::offlineSession;
} // namespace velmo::bench
