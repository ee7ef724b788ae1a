#pragma once

// Timing for the screen and session benchmarks: wall time beside the process's processor time, which on a busy
// shared machine tells what the work itself cost apart from waiting for a core.

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace velmo::bench {

inline double processCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Sample {
  double wallMs = 0;
  double cpuMs = 0;
};

class Stopwatch {
public:
  Stopwatch() : cpu_(processCpuMs()) { timer_.start(); }
  Sample elapsed() const { return {static_cast<double>(timer_.nsecsElapsed()) / 1e6, processCpuMs() - cpu_}; }

private:
  QElapsedTimer timer_;
  double cpu_;
};

// The value below which `share` of the values fall (0.5 is the median).
inline double percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

// Prints "BENCH <name> <wall> ms" and "BENCH <name>_cpu <cpu> ms" at the given percentile of the samples.
inline void report(const std::string& name, const std::vector<Sample>& samples, double share) {
  std::vector<double> wall;
  std::vector<double> cpu;
  for (const Sample& sample : samples) {
    wall.push_back(sample.wallMs);
    cpu.push_back(sample.cpuMs);
  }
  std::printf("BENCH %s %.2f ms\nBENCH %s_cpu %.2f ms\n", name.c_str(), percentile(wall, share), name.c_str(),
              percentile(cpu, share));
  std::fflush(stdout);
}

} // namespace velmo::bench
