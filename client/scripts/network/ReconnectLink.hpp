#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

// What the reconnection loop needs of the link; the network facade implements it.
class ReconnectLink {
 public:
  using Status = std::function<void(const std::string&)>;
  virtual ~ReconnectLink() = default;
  // The default listener set (join, loss, status), connecting at once when connectNow.
  virtual void defaultCallbacks(bool connectNow, std::function<void(const nlohmann::json&)> onJoin,
                                std::function<void()> onLoss, Status status) = 0;
  // The drop alone, leaving the reconnection loop running.
  virtual void dropLink() = 0;
};
