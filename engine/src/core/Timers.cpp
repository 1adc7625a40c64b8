#include "engine/core/Timers.hpp"

#include <vector>

#include "engine/core/Runtime.hpp"

namespace engine {

TimerHandle Timers::performWithDelay(double delayMs, Callback fn, int iterations,
                                     std::weak_ptr<const Lifetime> owner) {
  Entry e;
  e.delay = delayMs < 0 ? 0 : delayMs;
  e.due = runtime_.now() + e.delay;
  e.remaining = iterations <= 0 ? kForever : iterations;
  e.tied = !owner.expired();
  e.owner = std::move(owner);
  e.fn = std::make_shared<Callback>(std::move(fn));
  std::uint64_t id = nextId_++;
  timers_.emplace(id, std::move(e));
  return TimerHandle{id};
}

bool Timers::cancel(TimerHandle handle) {
  return timers_.erase(handle.id) > 0;
}

void Timers::cancelAll() {
  timers_.clear();
}

bool Timers::pending(TimerHandle handle) const {
  return timers_.count(handle.id) > 0;
}

void Timers::fireDue(double nowMs) {
  // Collect first: callbacks may add or cancel timers. Ids grow, so map order is creation order.
  std::vector<std::uint64_t> due;
  for (const auto& [id, e] : timers_) {
    if (e.due <= nowMs + 1e-6) due.push_back(id);
  }
  for (std::uint64_t id : due) {
    auto it = timers_.find(id);
    if (it == timers_.end()) continue;  // cancelled by an earlier callback
    Entry& e = it->second;
    if (e.tied) {
      auto owner = e.owner.lock();
      if (!owner || !owner->alive()) {
        timers_.erase(it);
        continue;
      }
    }
    ++e.count;
    TimerEvent ev{TimerHandle{id}, e.count, nowMs};
    auto fn = e.fn;  // keep the callback alive even if the timer is cancelled inside it
    if (e.remaining > 0 && --e.remaining == 0) {
      timers_.erase(it);
    } else {
      e.due += e.delay > 0 ? e.delay : 1;
      if (e.due <= nowMs) e.due = nowMs + (e.delay > 0 ? e.delay : 1);
    }
    runtime_.guard("timer", [&] { (*fn)(ev); });
  }
}

}  // namespace engine
