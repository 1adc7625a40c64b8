/*
 * Spaces out reconnect steps with three timers: one runs the accepted step, and two release a step
 * that was held back. Call drops, holds or schedules a step, run executes it and notes the time,
 * and releaseHeld feeds a held step back into call. Clean cancels the timers and is final.
 */
#include "libs/pomelo_client/pomelo_dependencies/classes/ReconnectionHandler.hpp"

#include <algorithm>
#include <cmath>
#include <engine/core/Runtime.hpp>

namespace pomelo {

ReconnectionHandler::~ReconnectionHandler() {
  clean();
}

double ReconnectionHandler::getTimer() {
  auto* rt = engine::Runtime::currentOrNull();
  return rt ? rt->now() : 0;
}

engine::TimerHandle ReconnectionHandler::start(double ms, std::function<void()> fn) {
  auto* rt = engine::Runtime::currentOrNull();
  if (!rt) return {};
  std::weak_ptr<ReconnectionHandler> weak = weak_from_this();
  return rt->timers().performWithDelay(ms, [weak, fn = std::move(fn)](const engine::TimerEvent&) {
    if (auto self = weak.lock(); self && !self->_cleaned) fn();
  });
}

void ReconnectionHandler::call(Step step) {
  if (_cleaned || !step) return;
  // A step is already scheduled, so this one is dropped and not held.
  if (_callInProgress) return;
  const double now = getTimer();
  const double since = now - _lastCalled;
  if (_hasRun && since < kHoldWindow && !_callNeeded) {
    _callNeeded = std::move(step);
    // Released once the window has passed, so a held-back step is never lost.
    _releaseTimer = start(kHoldWindow - since, [this] {
      _releaseTimer = {};
      releaseHeld();
    });
    return;
  }
  if (_hasRun && since < kSpreadWindow) {
    // The shorter the gap since the last run, the longer the wait: 5000 ms gives 20000 / 5000 *
    // 1000 = 4000 ms. From 10000 ms on, the base delay of 2000 wins. The inner max prevents a
    // division by zero.
    _delay = std::max(kBaseDelay, std::round(kSpreadWindow / std::max(since, 1.0) * 1000));
  } else {
    _delay = kBaseDelay;
  }
  _callInProgress = true;
  _runTimer = start(_delay, [this, step = std::move(step)] {
    _runTimer = {};
    run(step);
  });
}

void ReconnectionHandler::run(Step step) {
  // Cleared before the step runs, so a call made inside the step is held for later and not
  // dropped.
  _callInProgress = false;
  _lastCalled = getTimer();
  _hasRun = true;
  step();
  if (_cleaned || !_callNeeded) return;
  _heldTimer = start(_delay, [this] {
    _heldTimer = {};
    releaseHeld();
  });
}

void ReconnectionHandler::releaseHeld() {
  // While a run is scheduled the step stays held; the run releases it afterwards.
  if (!_callNeeded || _callInProgress) return;
  Step step = std::move(_callNeeded);
  // A moved-from function has no defined content, so it is emptied explicitly; otherwise call
  // could not hold the step again.
  _callNeeded = nullptr;
  call(std::move(step));
}

void ReconnectionHandler::clean() {
  if (auto* rt = engine::Runtime::currentOrNull()) {
    for (auto t : {_runTimer, _heldTimer, _releaseTimer})
      if (t) rt->timers().cancel(t);
  }
  _runTimer = _heldTimer = _releaseTimer = {};
  _callNeeded = nullptr;
  _callInProgress = false;
  _cleaned = true;
}

}  // namespace pomelo
