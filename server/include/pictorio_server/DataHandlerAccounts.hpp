#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace pictorio::server::data_handler {

// What one request of these routes sees: the server's state (accounts live under
// state["accounts"], keyed by user id), the user id the link entered with, and a way to push to
// another player's link (false when that player has none).
struct Context {
  nlohmann::json& state;
  std::string sessionUid;
  std::function<bool(const std::string& uid, const std::string& route, const nlohmann::json& body)>
      pushTo;
};

// The data handler's routes, the two friends relays and the three coin unlocks.
const std::vector<std::string>& routes();

// The reply to a request on one of routes(). A data-handler route whose key `sK` is not the
// account's answers {"sKMissMatch": true}.
nlohmann::json handle(const std::string& route, const nlohmann::json& body, Context& context);

}  // namespace pictorio::server::data_handler
