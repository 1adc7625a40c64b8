/*
 * Draws share one generator, seeded once per process at the first call, while the time comes from
 * whichever runtime is live.
 */
#include "scripts/RandomClock.hpp"

#include <engine/core/Runtime.hpp>
#include <random>

namespace client {

int AppRandomClock::random(int lo, int hi) {
  static std::mt19937 gen{std::random_device{}()};
  // The distribution needs lo <= hi, so a reversed range draws nothing: (5, 2) gives 5.
  if (hi <= lo) return lo;
  return std::uniform_int_distribution<int>(lo, hi)(gen);
}

double AppRandomClock::now() {
  auto* rt = engine::Runtime::currentOrNull();
  return rt ? rt->epochSeconds() : 0.0;
}

}  // namespace client
