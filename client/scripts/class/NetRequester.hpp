#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

// What the data-handler client and the coin unlocks need of the network facade. The facade
// satisfies it: a request is sent while the link is connected and its callback runs once with
// the decoded reply; while the link is down the request is dropped and the callback never runs.
class NetRequester {
 public:
  using Callback = std::function<void(const nlohmann::json& reply)>;
  virtual ~NetRequester() = default;

  virtual void request(const std::string& route, const nlohmann::json& msg, Callback callback) = 0;
  // Makes an empty listener set active (no event reaches a handler).
  virtual void setEmptyCallbacks() = 0;
  // Drops the link and leaves a fresh, unconnected client; no reconnection starts.
  virtual void justDisconnect() = 0;
};
