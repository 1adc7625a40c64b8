#pragma once

#include "scripts/ServerPort.hpp"

namespace client {

// The server link of the app: the run's network facade, found at each use (it loads after the
// services that send through it).
class AppServerPort : public ServerPort {
 public:
  // Without the facade in the run the request is dropped with a console line.
  void request(const std::string& route, const nlohmann::json& msg, Callback callback) override;
  void setEmptyCallbacks() override;
  void justDisconnect() override;
};

}  // namespace client
