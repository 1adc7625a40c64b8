/*
 * Declares the heartbeat side of a connection: plain doubles hold its timing and two timer handles
 * stand for its pending work. MessageHandler owns it through a shared pointer, calls handle for a
 * heartbeat package and updateTimeout after a received message, and passes disconnect and clean on
 * to it.
 */
#pragma once

#include <engine/core/Timers.hpp>
#include "libs/others/ObjectBase.hpp"

#include "libs/pomelo_client/pomelo_dependencies/classes/HandShakeHandler.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/SCHEDULER.hpp"

namespace pomelo {

// Answers the server's heartbeats at the handshake's interval and reports a silent server.
class HeartbeatHandler : public client::ObjectBase,
                         public std::enable_shared_from_this<HeartbeatHandler> {
 public:
  explicit HeartbeatHandler(Sender sender)
      : ObjectBase("HeartbeatHandler"), _sender(std::move(sender)) {}
  ~HeartbeatHandler() override;

  void handle();
  void updateTimeout();
  void upadateHeartbeatVars();
  void sendMessage(const Bytes& bytes);
  void disconnect();
  void clean();

  double interval() const { return _heartbeatInterval; }
  double timeout() const { return _heartbeatTimeout; }
  // The answer comes from the handle alone, without asking the engine's timers, so it is right
  // only while the handle is emptied when its timer is done.
  bool sendPending() const { return static_cast<bool>(_heartbeatId); }
  bool checkPending() const { return static_cast<bool>(_heartbeatTimeoutId); }

 private:
  void sendHeartbeat();
  void checkTimeout();
  static double now();

  Sender _sender;
  double _heartbeatInterval = 0;
  double _heartbeatTimeout = 0;
  double _nextHeartbeatTimeout = 0;
  double _gapThreshold = 1;
  engine::TimerHandle _heartbeatId;
  engine::TimerHandle _heartbeatTimeoutId;
  bool _onConnectCalled = false;
  SCHEDULER _scheduler;
};

}  // namespace pomelo
