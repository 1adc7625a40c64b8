#pragma once

#include "scripts/class/NetRequester.hpp"

// The network facade of the running app (service POMELO_NETWORKER), found at each use.
class FacadeRequester : public NetRequester {
 public:
  void request(const std::string& route, const nlohmann::json& msg, Callback callback) override;
  void setEmptyCallbacks() override;
  void justDisconnect() override;
};
