#include "core/store/version_thinning.h"

#include <algorithm>
#include <numeric>
#include <set>
#include <utility>

namespace velmo {
namespace {

constexpr qint64 kHour = 3600LL * 1'000'000;
constexpr qint64 kDay = 24 * kHour;
// 1970-01-01 was a Thursday: three days on, weeks start on a Monday.
constexpr qint64 kWeekShift = 3 * kDay;

qint64 floorDiv(qint64 value, qint64 unit) {
  return value / unit - (value % unit < 0 ? 1 : 0);
}

// The tier of a version by its age and its bucket in that tier; none (tier 0) for the versions kept whatever.
std::pair<int, qint64> bucketOf(Timestamp taken, Timestamp now) {
  const qint64 age = now.micros() - taken.micros();
  const qint64 at = taken.micros();
  if (age < kDay) return {0, 0};
  if (age < 7 * kDay) return {1, floorDiv(at, kHour)};
  if (age < 90 * kDay) return {2, floorDiv(at, kDay)};
  return {3, floorDiv(at + kWeekShift, 7 * kDay)};
}

} // namespace

std::vector<std::size_t> versionsToThin(const std::vector<Timestamp>& takenAt, Timestamp now, std::size_t cap) {
  std::vector<std::size_t> newestFirst(takenAt.size());
  std::iota(newestFirst.begin(), newestFirst.end(), std::size_t{0});
  std::stable_sort(newestFirst.begin(), newestFirst.end(),
                   [&](std::size_t a, std::size_t b) { return takenAt[a] > takenAt[b]; });
  std::vector<std::size_t> thinned;
  std::set<std::pair<int, qint64>> filled;
  std::size_t kept = 0;
  for (const std::size_t index : newestFirst) {
    const auto bucket = bucketOf(takenAt[index], now);
    // The newest of a bucket comes first and fills it; a version of the last day fills none.
    const bool keep = (bucket.first == 0 || filled.insert(bucket).second) && kept < cap;
    if (keep) {
      ++kept;
    } else {
      thinned.push_back(index);
    }
  }
  std::sort(thinned.begin(), thinned.end());
  return thinned;
}

} // namespace velmo
