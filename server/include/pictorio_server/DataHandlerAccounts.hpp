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

// The data handler's routes, the friends handler's routes and the three coin unlocks.
const std::vector<std::string>& routes();

// An account of the state by user id, or null.
nlohmann::json* findAccount(nlohmann::json& state, const std::string& uid);
// The friendRecord of an account as other players see it.
nlohmann::json publicRecord(const nlohmann::json& account);
// The link's player when the body's key is that player's account key; else null.
nlohmann::json* keyedAccount(const nlohmann::json& body, Context& context);

// The friends handler (server/routes/friendsHandler.cpp): relays, requests, search,
// suggestions, block and unfriend, and the scripted players who answer them.
namespace friends {
const std::vector<std::string>& routes();
// Nothing for a route that is not one of routes().
std::optional<nlohmann::json> handle(const std::string& route, const nlohmann::json& body,
                                     Context& context);
}  // namespace friends

// The reply to a request on one of routes(). A data-handler route whose key `sK` is not the
// account's answers {"sKMissMatch": true}.
nlohmann::json handle(const std::string& route, const nlohmann::json& body, Context& context);

}  // namespace pictorio::server::data_handler
