#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "engine/core/Lifetime.hpp"

namespace engine {

class Runtime;

struct TimerHandle {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const TimerHandle&) const = default;
};

struct TimerEvent {
  TimerHandle source;
  int count = 0;    // how many times this timer has fired, this call included
  double time = 0;  // runtime clock in ms
};

// The game's timer queue, polled once per loop pass on the loop's thread.
class Timers {
 public:
  using Callback = std::function<void(const TimerEvent&)>;
  static constexpr int kForever = -1;

  explicit Timers(Runtime& runtime) : runtime_(runtime) {}

  // Fires after delayMs, `iterations` times (kForever or 0: until cancelled). A timer tied to an
  // owner is dropped once the owner is no longer alive.
  TimerHandle performWithDelay(double delayMs, Callback fn, int iterations = 1,
                               std::weak_ptr<const Lifetime> owner = {});
  // Returns true when the timer was pending.
  bool cancel(TimerHandle handle);
  void cancelAll();
  bool pending(TimerHandle handle) const;
  std::size_t size() const { return timers_.size(); }

  // Runs every due timer; called by the runtime's loop.
  void fireDue(double nowMs);

 private:
  struct Entry {
    double delay = 0;
    double due = 0;
    int remaining = 1;  // <0 forever
    int count = 0;
    bool tied = false;
    std::weak_ptr<const Lifetime> owner;
    std::shared_ptr<Callback> fn;
  };
  Runtime& runtime_;
  std::uint64_t nextId_ = 1;
  std::map<std::uint64_t, Entry> timers_;
};

}  // namespace engine
