// The route the lives dialog sends: lives for coins or an ad. It acts on the data handler's
// accounts (state["accounts"][uid]) for the player the link entered with.
#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "pictorio_server/RouteTable.hpp"
#include "pictorio_server/Server.hpp"

namespace pictorio::server {

using nlohmann::json;

namespace {

constexpr int kMaxLives = 5;

json failure(int code, const std::string& message) {
  return json{{"code", code}, {"error", message}};
}

json* accountOf(State& state, const std::string& uid) {
  if (uid.empty()) return nullptr;
  json& all = state.data["accounts"];
  if (!all.is_object()) return nullptr;
  auto it = all.find(uid);
  return it != all.end() && it->is_object() ? &*it : nullptr;
}

// The lives count of the account's lifeRecord text ({count, lastTime}).
int livesOf(const json& profile) {
  if (!profile.contains("life") || !profile["life"].is_string()) return 0;
  json life = json::parse(profile["life"].get<std::string>(), nullptr, false);
  return life.is_object() && life.contains("count") && life["count"].is_number()
             ? life["count"].get<int>()
             : 0;
}

void setLives(json& profile, int count) {
  json life = json::object();
  if (profile.contains("life") && profile["life"].is_string()) {
    json old = json::parse(profile["life"].get<std::string>(), nullptr, false);
    if (old.is_object()) life = old;
  }
  life["count"] = count;
  profile["life"] = life.dump();
}

}  // namespace

void registerDialogRoutes(RouteTable& table) {
  // The body is the refill's id as a bare string: "one" (100 coins, one life), "two" (500
  // coins, all lives), "three" (after an ad, one life). Too few coins: the string "NC".
  table.add("connector.gameHandler.reduceCoinsForLife", [](Request& req) -> std::optional<json> {
    json* a = accountOf(req.state, req.session ? req.session->uid() : std::string());
    if (!a) return failure(401, "no account on this link");
    if (!req.body.is_string()) return failure(400, "refill id expected");
    std::string id = req.body.get<std::string>();
    int price = id == "one" ? 100 : id == "two" ? 500 : id == "three" ? 0 : -1;
    if (price < 0) return failure(400, "unknown refill");
    json& p = (*a)["profile"];
    int coins = p.contains("coins") && p["coins"].is_number() ? p["coins"].get<int>() : 0;
    if (coins < price) return json("NC");
    int lives = id == "two" ? kMaxLives : std::min(kMaxLives, livesOf(p) + 1);
    p["coins"] = coins - price;
    setLives(p, lives);
    return json{{"coins", coins - price}, {"life", p["life"]}};
  });
}

}  // namespace pictorio::server
