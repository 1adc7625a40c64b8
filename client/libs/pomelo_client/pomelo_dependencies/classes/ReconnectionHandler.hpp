#pragma once

#include <engine/core/Timers.hpp>
#include <functional>
#include <memory>
#include "libs/others/ObjectBase.hpp"

namespace pomelo {

// The reconnect throttle: decides after how long a reconnect step runs, and holds back or drops
// steps that come too close together. A held-back step is always released by a timer.
class ReconnectionHandler : public client::ObjectBase,
                            public std::enable_shared_from_this<ReconnectionHandler> {
 public:
  using Step = std::function<void()>;
  static constexpr double kBaseDelay = 2000;
  static constexpr double kHoldWindow = 1000;
  static constexpr double kSpreadWindow = 20000;

  ReconnectionHandler() : ObjectBase("ReconnectionHandler") {}
  ~ReconnectionHandler() override;

  void call(Step step);
  static double getTimer();
  // Cancels every pending timer; nothing runs afterwards.
  void clean();

  double delay() const { return _delay; }
  bool callInProgress() const { return _callInProgress; }
  bool callNeeded() const { return static_cast<bool>(_callNeeded); }

 private:
  void run(Step step);
  void releaseHeld();
  engine::TimerHandle start(double ms, std::function<void()> fn);

  double _lastCalled = 0;
  bool _hasRun = false;
  double _delay = kBaseDelay;
  bool _callInProgress = false;
  Step _callNeeded;
  engine::TimerHandle _runTimer;
  engine::TimerHandle _heldTimer;
  engine::TimerHandle _releaseTimer;
  bool _cleaned = false;
};

}  // namespace pomelo
