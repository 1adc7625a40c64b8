#pragma once

// What other modules need of the game server's link (the network facade), as one interface for
// every screen and service. The facade itself implements it; the app wires AppServerPort
// (network/AppServerPort.hpp: the run's facade, found at each use); tests start from
// NullServerPort.

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace client {

class ServerPort {
 public:
  using Callback = std::function<void(const nlohmann::json& reply)>;
  virtual ~ServerPort() = default;
  // Sent while the link is connected: the callback runs once with the decoded reply. While the
  // link is down the request is dropped and the callback never runs.
  virtual void request(const std::string& route, const nlohmann::json& msg, Callback callback) = 0;
  // Makes an empty listener set active (no event reaches a handler).
  virtual void setEmptyCallbacks() = 0;
  // Drops the link and leaves a fresh, unconnected client; no reconnection starts.
  virtual void justDisconnect() = 0;
};

// No link: nothing is sent (a console line says so) and no reply comes.
class NullServerPort : public ServerPort {
 public:
  void request(const std::string& route, const nlohmann::json& msg, Callback callback) override;
  void setEmptyCallbacks() override {}
  void justDisconnect() override {}
};

}  // namespace client
