#pragma once

#include <engine/core/Liveness.hpp>
#include <functional>
#include <nlohmann/json.hpp>

#include "scripts/network/NetworkPorts.hpp"

// The update notice ("criticalUp": the mandatory one). Its button opens the platform's store;
// the mandatory notice then quits the app, the optional one closes.
class UpdateNotice {
 public:
  // linkUp: whether the link is up when the optional notice closes.
  UpdateNotice(NetworkPorts& ports, std::function<bool()> linkUp)
      : ports_(ports), linkUp_(std::move(linkUp)) {}

  // whenClosedOffline: run when the optional notice closes while the link is down.
  void show(const nlohmann::json& params, std::function<void()> whenClosedOffline);

 private:
  NetworkPorts& ports_;
  std::function<bool()> linkUp_;
  engine::Liveness liveness_;
};
