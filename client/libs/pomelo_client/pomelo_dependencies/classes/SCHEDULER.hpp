#pragma once

#include <engine/core/Timers.hpp>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace pomelo {

// A small scheduler over the engine's timers: tracked repeating timers (single or grouped) and
// untracked counted ones. Delays are in seconds.
class SCHEDULER {
 public:
  using Step = std::function<void()>;
  using Result = std::variant<std::string, engine::TimerHandle>;

  // The module's own object; `new` makes another with its own counter and maps.
  static SCHEDULER& instance();

  // With iterations: an untracked engine timer. Without: a tracked repeating timer's id.
  Result scheduleGlobal(Step step, double delaySeconds, std::optional<int> iterations = {},
                        const std::optional<std::string>& group = {});
  engine::TimerHandle performWithDelay(Step step, double delaySeconds);
  void unscheduleGlobal(const std::string& id, const std::optional<std::string>& group = {});
  void unscheduleGlobal(engine::TimerHandle timer);
  int getGroupCount(const std::string& group) const;
  std::string getNewID();
  int getTotalTimers() const { return 2; }
  void stopAllGroup();
  void stopAllTimers();
  void killGroup(const std::string& group);

 private:
  static void cancel(engine::TimerHandle timer);
  std::map<std::string, std::map<std::string, engine::TimerHandle>> groups_;
  std::map<std::string, engine::TimerHandle> singles_;
  long long _counter = 0;
};

}  // namespace pomelo
