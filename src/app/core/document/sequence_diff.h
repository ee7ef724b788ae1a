#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace velmo {

// Pairs (index in a, index in b) of a longest common subsequence found by Myers' O(ND) diff, in order. Common
// leading and trailing runs are paired first; when the middle needs more than `maxEdits` edits the rest stays
// unpaired, so that a wholly rewritten sequence costs no quadratic time or memory.
template <typename Equal>
std::vector<std::pair<std::size_t, std::size_t>> commonSubsequence(std::size_t n, std::size_t m, Equal equal,
                                                                   std::size_t maxEdits = 1000) {
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  std::size_t head = 0;
  while (head < n && head < m && equal(head, head))
    pairs.emplace_back(head, head), ++head;
  std::size_t tail = 0;
  while (tail < n - head && tail < m - head && equal(n - 1 - tail, m - 1 - tail))
    ++tail;
  const auto a0 = static_cast<long>(head);
  const auto b0 = static_cast<long>(head);
  const auto na = static_cast<long>(n - head - tail);
  const auto nb = static_cast<long>(m - head - tail);

  if (na > 0 && nb > 0) {
    const long limit = std::min(static_cast<long>(maxEdits), na + nb);
    const long offset = limit + 1;
    std::vector<long> v(static_cast<std::size_t>(2 * offset + 1), 0);
    // Row d keeps the furthest reaches before step d for diagonals -(d+1) … d+1 only, so memory grows with the
    // square of the edits made, not with the sequences' length.
    std::vector<std::vector<long>> trace;
    long found = -1;
    for (long d = 0; d <= limit && found < 0; ++d) {
      trace.emplace_back(v.begin() + (offset - d - 1), v.begin() + (offset + d + 2));
      for (long k = -d; k <= d; k += 2) {
        long x =
            (k == -d || (k != d && v[offset + k - 1] < v[offset + k + 1])) ? v[offset + k + 1] : v[offset + k - 1] + 1;
        long y = x - k;
        while (x < na && y < nb && equal(static_cast<std::size_t>(a0 + x), static_cast<std::size_t>(b0 + y)))
          ++x, ++y;
        v[offset + k] = x;
        if (x >= na && y >= nb) {
          found = d;
          break;
        }
      }
    }
    if (found >= 0) {
      // Walk the trace back from the end, collecting the diagonal (equal) steps.
      std::vector<std::pair<std::size_t, std::size_t>> middle;
      long x = na;
      long y = nb;
      for (long d = found; d > 0; --d) {
        const std::vector<long>& row = trace[static_cast<std::size_t>(d)];
        const auto before = [&](long diagonal) { return row[static_cast<std::size_t>(diagonal + d + 1)]; };
        const long k = x - y;
        const bool down = k == -d || (k != d && before(k - 1) < before(k + 1));
        const long prevK = down ? k + 1 : k - 1;
        const long prevX = before(prevK);
        const long prevY = prevX - prevK;
        const long startX = down ? prevX : prevX + 1;
        while (x > startX)
          --x, --y, middle.emplace_back(static_cast<std::size_t>(a0 + x), static_cast<std::size_t>(b0 + y));
        x = prevX;
        y = prevY;
      }
      while (x > 0 && y > 0)
        --x, --y, middle.emplace_back(static_cast<std::size_t>(a0 + x), static_cast<std::size_t>(b0 + y));
      pairs.insert(pairs.end(), middle.rbegin(), middle.rend());
    }
  }
  for (std::size_t i = tail; i > 0; --i)
    pairs.emplace_back(n - i, m - i);
  return pairs;
}

} // namespace velmo
