#pragma once

#include <functional>
#include <optional>
#include <random>

namespace testsupport {

// One round of a kill -9 test. A forked child runs `writer(start, report)` for ever, calling
// report(n) each time step n is durable; once the first report has come, the child runs on for
// a random while of up to `maxPauseUs`, then gets SIGKILL. Answers the last step the child
// reported, or nothing when it reported none or ended by itself (the test then fails).
std::optional<long> killWriterAtRandom(
    long start,
    const std::function<void(long start, const std::function<void(long)>& report)>& writer,
    std::mt19937& rng, int maxPauseUs);

}  // namespace testsupport
