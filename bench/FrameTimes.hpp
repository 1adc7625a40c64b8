#pragma once

// What every frame benchmark shares: timing one call, the percentiles of the samples, and running
// the registered benchmarks on the offscreen video driver.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Milliseconds that one call of f takes.
template <class F>
double timedMs(F&& f) {
  const auto t0 = Clock::now();
  f();
  return ms(t0, Clock::now());
}

// The p-th percentile (0..1) of the samples by nearest rank below; 0 for none.
inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(std::clamp(p * (v.size() - 1), 0.0, v.size() - 1.0));
  return v[i];
}

// Runs the benchmarks registered in this executable with no window and no sound device.
inline void runBenchmarks(int& argc, char** argv) {
  ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}

}  // namespace bench
