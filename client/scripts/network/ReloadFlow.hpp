#pragma once

#include <cstdint>
#include <engine/core/Liveness.hpp>
#include <engine/core/Timers.hpp>
#include <nlohmann/json.hpp>
#include <string>

#include "scripts/network/NetworkPorts.hpp"

class ReconnectionClass;

// What the reload flow needs of the link it brings back; the network facade implements it.
class ReloadLink {
 public:
  virtual ~ReloadLink() = default;
  virtual bool isConnected() const = 0;
  // The drop from outside: ends a reconnection in progress, then drops the link.
  virtual void justDisconnect() = 0;
  // The drop alone, leaving the reconnection loop running.
  virtual void dropLink() = 0;
  // Straight to the binding, past the drop rule.
  virtual void requestPastDropRule(const std::string& route, const nlohmann::json& msg,
                                   NetBinding::Reply cb) = 0;
  // The push dispatcher as the current listener set.
  virtual void installPushDispatcher() = 0;
  // The current listener set and the one saved before it, and putting both back.
  virtual NetListenerSet currentListeners() const = 0;
  virtual NetListenerSet savedListeners() const = 0;
  virtual void restoreListeners(NetListenerSet current, NetListenerSet saved) = 0;
  // Raises a key of the current listener set.
  virtual void raise(const std::string& key, const nlohmann::json& data) = 0;
};

// Reload after a lost link or a resume: the connection-lost dialog, the reconnection loop and
// the server's answer on whether the game goes on.
class ReloadFlow {
 public:
  // How long the reconnect request may stay unanswered before the loop tries again.
  static constexpr double kReconnectReplyTimeoutMs = 20000;

  ReloadFlow(NetworkPorts& ports, ReloadLink& link) : ports_(ports), link_(link) {}
  ReloadFlow(const ReloadFlow&) = delete;
  ReloadFlow& operator=(const ReloadFlow&) = delete;

  void reload();
  // See PomeloNetworker::rejoinKeepingListeners.
  void rejoinKeepingListeners();
  // The link was dropped from outside: a pending reconnect answer or its timeout does nothing.
  void endPending();

 private:
  ReconnectionClass* loop();
  void reloadSucceeded(std::uint64_t generation);
  void onReconnectReply(const nlohmann::json& reply, std::uint64_t generation);
  void finishGoToMenu();

  NetworkPorts& ports_;
  ReloadLink& link_;
  std::uint64_t generation_ = 0;
  engine::TimerHandle replyTimer_;
  engine::Liveness liveness_;
};
