/*
 * Keeps a link alive and notices when it has gone silent. handle() schedules one heartbeat after
 * the interval; sendHeartbeat() sends it, sets a deadline and starts a timer for checkTimeout(),
 * which either waits on or raises a private error. The next handle() call cancels that timer and
 * starts the cycle again, while updateTimeout() only moves the deadline. Intervals are kept in
 * seconds, but now() and the deadline are in milliseconds.
 */
#include "libs/pomelo_client/pomelo_dependencies/classes/HeartbeatHandler.hpp"

#include <cmath>
#include <engine/core/Runtime.hpp>

#include "libs/others/EventEmitter.hpp"
#include "libs/others/JsonFields.hpp"
#include "libs/pomelo_client/pomelo_dependencies/PomeloNames.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/Dictionary.hpp"
#include "libs/pomelo_client/pomelo_dependencies/protocols/Package.hpp"

namespace pomelo {

using nlohmann::json;

HeartbeatHandler::~HeartbeatHandler() {
  disconnect();
}

double HeartbeatHandler::now() {
  auto* rt = engine::Runtime::currentOrNull();
  // Without a runtime the clock reads 0.
  return rt ? rt->now() : 0;
}

// Reads the timings from the stored handshake reply, first from "sys" and then from "user", which
// wins when it has a heartbeat. A timeout counts only beside a heartbeat in the same record.
void HeartbeatHandler::upadateHeartbeatVars() {
  const json& data = Dictionary::instance().getData();
  // Numbers may come as numeric text ("3"); zero, negative or non-numeric values are absent.
  const auto positive = [](std::optional<double> v) {
    return v && std::isfinite(*v) && *v > 0 ? v : std::nullopt;
  };
  const auto numberField = [](const json& record, const char* key) {
    return client::fields::number(record, key);
  };
  // Read in place: the stored reply holds the whole dictionary and protobuf definitions.
  static const json kNone;
  const json& sys = data.contains("sys") ? data["sys"] : kNone;
  const json& user = data.contains("user") ? data["user"] : kNone;
  if (auto hb = positive(numberField(sys, "heartbeat"))) {
    _heartbeatInterval = *hb;
    auto to = positive(numberField(sys, "timeout"));
    // Without a timeout, a "sys" heartbeat of 3 gives 9 seconds; the same value under "user" gives
    // 15.
    _heartbeatTimeout = to ? *to : 3 * *hb;
  }
  if (auto hb = positive(numberField(user, "heartbeat"))) {
    _heartbeatInterval = *hb;
    auto to = positive(numberField(user, "timeout"));
    _heartbeatTimeout = to ? *to : 5 * *hb;
  }
  // The timings are read only once, on the first handle(), so a later handshake reply does not
  // change them for this handler.
  _onConnectCalled = true;
}

void HeartbeatHandler::handle() {
  if (!_onConnectCalled) upadateHeartbeatVars();
  // The server gave no usable interval, so heartbeats stay off.
  if (_heartbeatInterval == 0) return;
  // A heartbeat is already waiting; a second timer would double the rate.
  if (_heartbeatId) return;
  // The server has been heard from, so the watch started by the last heartbeat is no longer
  // needed.
  if (_heartbeatTimeoutId) {
    _scheduler.unscheduleGlobal(_heartbeatTimeoutId);
    _heartbeatTimeoutId = {};
  }
  std::weak_ptr<HeartbeatHandler> weak = weak_from_this();
  _heartbeatId = _scheduler.performWithDelay(
      [weak] {
        if (auto self = weak.lock()) self->sendHeartbeat();
      },
      _heartbeatInterval);
}

void HeartbeatHandler::sendHeartbeat() {
  // The timer has fired, so its id is cleared; otherwise handle() would think a heartbeat is still
  // waiting.
  _heartbeatId = {};
  if (auto package = Package::encode(Package::TYPE_HEARTBEAT)) sendMessage(*package);
  _nextHeartbeatTimeout = now() + _heartbeatTimeout * 1000;
  std::weak_ptr<HeartbeatHandler> weak = weak_from_this();
  _heartbeatTimeoutId = _scheduler.performWithDelay(
      [weak] {
        if (auto self = weak.lock()) self->checkTimeout();
      },
      _heartbeatTimeout);
}

// Compares the deadline with the clock, because updateTimeout() may have moved it since the timer
// was set. If it now lies 4 seconds ahead and the threshold is smaller, the check is repeated in 4
// seconds.
void HeartbeatHandler::checkTimeout() {
  _heartbeatTimeoutId = {};
  const double gap = _gapThreshold * 1000;
  // Whole milliseconds: frame steps must not leave r a hair above the threshold.
  const double r = std::round(_nextHeartbeatTimeout - now());
  std::weak_ptr<HeartbeatHandler> weak = weak_from_this();
  auto again = [weak] {
    if (auto self = weak.lock()) self->checkTimeout();
  };
  if (r >= gap) {
    _heartbeatTimeoutId = _scheduler.performWithDelay(again, r / 1000);
  } else if (r > -gap) {
    // Close to the deadline on either side, one more short wait is granted. With a threshold of
    // 0.1 seconds and r at 0, the next check comes 100 ms later, finds r at -100 and times out
    // unless the deadline has moved.
    _heartbeatTimeoutId = _scheduler.performWithDelay(again, (std::fabs(r) + gap) / 1000);
  } else {
    // The timers stop before the error is raised, since its listeners may tear the connection
    // down.
    disconnect();
    EventEmitter::instance().emit(PomeloNames::ON::PRIVATE_ERROR, "Time out error");
  }
}

void HeartbeatHandler::updateTimeout() {
  // The running timer is left alone, so frequent calls cost no rescheduling; a zero timeout means
  // no timings have been read.
  if (_heartbeatTimeout != 0) _nextHeartbeatTimeout = now() + _heartbeatTimeout * 1000;
}

void HeartbeatHandler::sendMessage(const Bytes& bytes) {
  if (_sender) _sender(bytes);
}

void HeartbeatHandler::disconnect() {
  _scheduler.unscheduleGlobal(_heartbeatId);
  _scheduler.unscheduleGlobal(_heartbeatTimeoutId);
  _heartbeatId = {};
  _heartbeatTimeoutId = {};
}

void HeartbeatHandler::clean() {
  disconnect();
  _sender = nullptr;
  // A zero interval, with the flag below stopping a fresh read of the timings, makes handle()
  // return at once.
  _heartbeatInterval = 0;
  _heartbeatTimeout = 0;
  _onConnectCalled = true;  // a cleaned handler stays off
}

}  // namespace pomelo
