#pragma once

#include <engine/core/Liveness.hpp>
#include <engine/core/Runtime.hpp>
#include <engine/core/Timers.hpp>
#include <functional>
#include <utility>

// One-shot timers of the network facade and its helpers, each tied to its owner's liveness.
namespace link_timers {

inline engine::TimerHandle after(const engine::Liveness& owner, double ms,
                                 std::function<void()> fn) {
  return engine::Runtime::current().timers().performWithDelay(
      ms, [fn = std::move(fn)](const engine::TimerEvent&) { fn(); }, 1, owner.lifetime());
}

inline void cancel(engine::TimerHandle h) {
  if (!h) return;
  if (auto* rt = engine::Runtime::currentOrNull()) rt->timers().cancel(h);
}

}  // namespace link_timers
