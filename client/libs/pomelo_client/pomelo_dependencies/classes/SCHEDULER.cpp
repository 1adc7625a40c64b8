/*
 * Starts engine timers and keeps the repeating ones in maps by id, either alone or under a group
 * name. Timers with an iteration count are handed back as bare handles and are not tracked, so the
 * stop methods do not reach them. Ids come from one counter per object.
 */
#include "libs/pomelo_client/pomelo_dependencies/classes/SCHEDULER.hpp"

#include <engine/core/Runtime.hpp>

namespace pomelo {
namespace {

// Converts seconds to the engine's milliseconds, so 1.5 becomes 1500. Without a runtime it gives
// an empty handle, which cancel skips.
engine::TimerHandle startTimer(SCHEDULER::Step step, double delaySeconds, int iterations) {
  auto* rt = engine::Runtime::currentOrNull();
  if (!rt) return {};
  return rt->timers().performWithDelay(
      delaySeconds * 1000.0, [step = std::move(step)](const engine::TimerEvent&) { step(); },
      iterations);
}

}  // namespace

SCHEDULER& SCHEDULER::instance() {
  static SCHEDULER scheduler;
  return scheduler;
}

void SCHEDULER::cancel(engine::TimerHandle timer) {
  if (auto* rt = engine::Runtime::currentOrNull(); rt && timer) rt->timers().cancel(timer);
}

SCHEDULER::Result SCHEDULER::scheduleGlobal(Step step, double delaySeconds,
                                            std::optional<int> iterations,
                                            const std::optional<std::string>& group) {
  // A given count wins over the group, which is then ignored; the caller must keep the handle to
  // stop the timer early.
  if (iterations) return startTimer(std::move(step), delaySeconds, *iterations);
  std::string id = getNewID();
  engine::TimerHandle timer = startTimer(std::move(step), delaySeconds, engine::Timers::kForever);
  if (group) {
    groups_[*group][id] = timer;
  } else {
    singles_[id] = timer;
  }
  return id;
}

engine::TimerHandle SCHEDULER::performWithDelay(Step step, double delaySeconds) {
  // The count of 1 takes the untracked branch, so the variant surely holds a handle and get does
  // not throw.
  return std::get<engine::TimerHandle>(scheduleGlobal(std::move(step), delaySeconds, 1));
}

// The group must be the one used when scheduling: an id stored in a group is not found without its
// name, and nothing is cancelled.
void SCHEDULER::unscheduleGlobal(const std::string& id, const std::optional<std::string>& group) {
  if (group) {
    auto g = groups_.find(*group);
    if (g == groups_.end()) return;
    auto t = g->second.find(id);
    if (t == g->second.end()) return;
    cancel(t->second);
    g->second.erase(t);
    // An emptied group is removed, so getGroupCount gives -1 for it and not 0.
    if (g->second.empty()) groups_.erase(g);
    return;
  }
  auto s = singles_.find(id);
  if (s == singles_.end()) return;
  cancel(s->second);
  singles_.erase(s);
}

void SCHEDULER::unscheduleGlobal(engine::TimerHandle timer) {
  cancel(timer);
}

int SCHEDULER::getGroupCount(const std::string& group) const {
  auto g = groups_.find(group);
  return g == groups_.end() ? -1 : static_cast<int>(g->second.size());
}

std::string SCHEDULER::getNewID() {
  // The ids are "0", "1" and so on; a direct call also uses one up.
  return std::to_string(_counter++);
}

void SCHEDULER::stopAllGroup() {
  for (auto& [name, timers] : groups_)
    for (auto& [id, timer] : timers)
      cancel(timer);
  groups_.clear();
}

void SCHEDULER::stopAllTimers() {
  stopAllGroup();
  for (auto& [id, timer] : singles_)
    cancel(timer);
  singles_.clear();
}

void SCHEDULER::killGroup(const std::string& group) {
  auto g = groups_.find(group);
  if (g == groups_.end()) return;
  for (auto& [id, timer] : g->second)
    cancel(timer);
  groups_.erase(g);
}

}  // namespace pomelo
