// The routes the dialogs send: lives for coins or an ad, and the block, unfriend and unblock
// changes of the friend lists. They act on the data handler's accounts (state["accounts"][uid],
// whose friend lists hold user ids) for the player the link entered with.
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

std::string textOf(const json& body, const char* key) {
  if (!body.is_object()) return {};
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

json* accountOf(State& state, const std::string& uid) {
  if (uid.empty()) return nullptr;
  json& all = state.data["accounts"];
  if (!all.is_object()) return nullptr;
  auto it = all.find(uid);
  return it != all.end() && it->is_object() ? &*it : nullptr;
}

json& listOf(json& account, const char* list) {
  json& f = account["friends"];
  if (!f.is_object()) f = json::object();
  json& l = f[list];
  if (!l.is_array()) l = json::array();
  return l;
}

bool dropFrom(json& account, const char* list, const std::string& uid) {
  json& l = listOf(account, list);
  auto before = l.size();
  l.erase(std::remove(l.begin(), l.end(), json(uid)), l.end());
  return l.size() != before;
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

// A friendRecord of another player, as much of it as the server knows.
json recordOf(State& state, const std::string& uid) {
  json* a = accountOf(state, uid);
  if (!a || !(*a)["profile"].is_object()) return json{{"uid", uid}};
  const json& p = (*a)["profile"];
  return json{{"uid", uid},
              {"nametoview", p.value("nametoview", "")},
              {"currentAvatar", p.value("currentAvatar", "a20")},
              {"currentTitle", p.value("currentTitle", "tl")},
              {"picture", a->value("picture", "")},
              {"trophies", p.value("trophies", 0)},
              {"isInParty", false}};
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

  table.add("connector.friendsHandler.blockFriend", [](Request& req) -> std::optional<json> {
    std::string other = textOf(req.body, "f_UID");
    json* a = accountOf(req.state, req.session ? req.session->uid() : std::string());
    if (!a) return failure(401, "no account on this link");
    if (other.empty()) return failure(400, "f_UID required");
    dropFrom(*a, "friends", other);
    dropFrom(*a, "blocked", other);
    listOf(*a, "blocked").push_back(other);
    if (json* b = accountOf(req.state, other)) dropFrom(*b, "friends", req.session->uid());
    return recordOf(req.state, other);
  });

  table.add("connector.friendsHandler.unFriend", [](Request& req) -> std::optional<json> {
    std::string other = textOf(req.body, "f_UID");
    json* a = accountOf(req.state, req.session ? req.session->uid() : std::string());
    if (!a) return failure(401, "no account on this link");
    if (other.empty()) return failure(400, "f_UID required");
    dropFrom(*a, "friends", other);
    if (json* b = accountOf(req.state, other)) dropFrom(*b, "friends", req.session->uid());
    return json{{"f_UID", other}};
  });

  table.add("connector.friendsHandler.removeBlockFriend", [](Request& req) -> std::optional<json> {
    std::string other = textOf(req.body, "f_UID");
    json* a = accountOf(req.state, req.session ? req.session->uid() : std::string());
    if (!a) return failure(401, "no account on this link");
    if (other.empty()) return failure(400, "f_UID required");
    dropFrom(*a, "blocked", other);
    return json{{"f_UID", other}};
  });
}

}  // namespace pictorio::server
