#pragma once

#include <memory>
#include <nlohmann/json.hpp>

namespace client {

// Where the drawer's canvas and toolbar send each drawMessage: one notify of
// "connector.gameHandler.draw". Tests and benches hand in a recording one.
class drawSender {
 public:
  static constexpr const char* kRoute = "connector.gameHandler.draw";
  virtual ~drawSender() = default;
  virtual void send(const nlohmann::json& message) = 0;
};

// The app's sender: the network facade's notify, which drops it while the link is down.
std::shared_ptr<drawSender> networkDrawSender();

}  // namespace client
