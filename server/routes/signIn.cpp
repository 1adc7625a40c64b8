// Sign-in routes of the stand-in: user-name choice for linked accounts. Names are unique per
// server instance; an account may ask again for the name it already holds.
#include <nlohmann/json.hpp>
#include <string>

#include "pictorio_server/RouteTable.hpp"

namespace pictorio::server {

using nlohmann::json;

namespace {

std::string text(const json& body, const char* key) {
  if (!body.is_object()) return {};
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

void registerSignInRoutes(RouteTable& table) {
  table.add("connector.gameHandler.usernameAuth", [](Request& req) -> std::optional<json> {
    const std::string name = text(req.body, "username");
    const std::string uid = text(req.body, "uid");
    if (name.empty() || uid.empty()) return json{{"code", 500}, {"error", "no username or uid"}};
    json& names = req.state.data["signIn"]["usernames"];
    if (!names.is_object()) names = json::object();
    auto it = names.find(name);
    if (it != names.end() && *it != uid) return json{{"valid", false}};
    // The account's earlier name is free again.
    for (auto n = names.begin(); n != names.end();) {
      if (*n == uid && n.key() != name) {
        n = names.erase(n);
      } else {
        ++n;
      }
    }
    names[name] = uid;
    json& accounts = req.state.data["accounts"];
    if (accounts.is_object() && accounts.contains(uid) && accounts[uid].is_object()) {
      accounts[uid]["username"] = name;
      if (accounts[uid]["profile"].is_object()) accounts[uid]["profile"]["nametoview"] = name;
    }
    return json{{"valid", true}};
  });
}

}  // namespace pictorio::server
