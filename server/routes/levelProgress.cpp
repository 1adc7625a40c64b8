// The level task on the stand-in: games played, won, drawn and guessed count towards the level
// a player is on; when the count reaches the level's target the level goes up. A test route
// puts a player at any level with any coins, so the map can be seen anywhere.
#include <algorithm>
#include <optional>
#include <string>

#include "pictorio_server/RouteTable.hpp"
#include "pictorio_server/Server.hpp"

namespace pictorio::server {

using nlohmann::json;

namespace {

constexpr const char* kLevelRoute = "connector.dataBaseHandler.getLevelDetails";
constexpr const char* kSkipRoute = "connector.dataBaseHandler.fetchCoinsToSkipLevel";
constexpr const char* kSetRoute = "connector.testHandler.setProgress";

int intOf(const json& obj, const char* key, int fallback) {
  if (!obj.is_object()) return fallback;
  auto it = obj.find(key);
  return it != obj.end() && it->is_number_integer() ? it->get<int>() : fallback;
}

// Tasks a level needs: a few games early on, more later; the last level asks 300 (trophies on
// the real server).
int targetOf(int level) {
  if (level >= 50) return 300;
  if (level > 30) return 5;
  if (level > 10) return 3;
  return 2;
}

// Everything that counts towards a task.
int doneSoFar(const json& account) {
  const json& s = account.value("stats", json::object());
  return intOf(s, "gamesCount", 0) + intOf(s, "gamewonCount", 0) + intOf(s, "guessCount", 0) +
         intOf(s, "drawCount", 0);
}

json* accountOf(State& state, const std::string& uid) {
  json& all = state.data["accounts"];
  if (uid.empty() || !all.is_object() || !all.contains(uid)) return nullptr;
  return &all[uid];
}

void startLevel(json& a, int level) {
  a["profile"]["level"] = level;
  a["ld"] = 0;
  a["tc"] = targetOf(level);
  a["taskBase"] = doneSoFar(a);
}

// Brings the account's level and task count up to date with its counters.
void advance(json& a) {
  json& p = a["profile"];
  int level = intOf(p, "level", 1);
  if (!a.contains("taskBase")) a["taskBase"] = doneSoFar(a) - intOf(a, "ld", 0);
  for (int guard = 0; guard < 60 && level <= 50; ++guard) {
    const int target = targetOf(level);
    const int done = doneSoFar(a) - intOf(a, "taskBase", 0);
    a["tc"] = target;
    if (done < target || level >= 50) {
      a["ld"] = std::clamp(done, 0, target);
      if (level == 50 && done >= target) startLevel(a, 51);
      return;
    }
    a["taskBase"] = intOf(a, "taskBase", 0) + target;
    level += 1;
    p["level"] = level;
    a["ld"] = 0;
  }
}

std::string uidIn(const json& body) {
  return body.is_object() && body.contains("uid") && body["uid"].is_string()
             ? body["uid"].get<std::string>()
             : std::string();
}

bool refused(const std::optional<json>& reply) {
  return !reply || !reply->is_object() || reply->contains("sKMissMatch") ||
         reply->contains("error");
}

}  // namespace

void registerLevelProgressRoutes(RouteTable& table) {
  if (RouteHandler plain = table.find(kLevelRoute)) {
    table.add(kLevelRoute, [plain](Request& req) -> std::optional<json> {
      std::optional<json> reply = plain(req);  // the key check
      if (refused(reply)) return reply;
      json* a = accountOf(req.state, uidIn(req.body));
      if (!a) return reply;
      advance(*a);
      return json{{"level", (*a)["profile"]["level"]}, {"ld", (*a)["ld"]}, {"tc", (*a)["tc"]}};
    });
  }
  if (RouteHandler plain = table.find(kSkipRoute)) {
    table.add(kSkipRoute, [plain](Request& req) -> std::optional<json> {
      std::optional<json> reply = plain(req);
      if (refused(reply) || !reply->contains("level")) return reply;
      if (json* a = accountOf(req.state, uidIn(req.body))) {
        startLevel(*a, intOf((*a)["profile"], "level", 1));
      }
      return reply;
    });
  }
  // Test and local play only: {level, coins, ld, treasureOpened, treasureCount, nextPrize} for
  // the link's own account; absent fields stay as they are.
  table.add(kSetRoute, [](Request& req) -> std::optional<json> {
    json* a = accountOf(req.state, req.session ? req.session->uid() : std::string());
    if (!a || !req.body.is_object()) return json{{"error", "no account"}};
    const json& b = req.body;
    if (b.contains("level") && b["level"].is_number_integer()) {
      startLevel(*a, std::clamp(b["level"].get<int>(), 1, 51));
    }
    if (b.contains("ld") && b["ld"].is_number_integer()) {
      (*a)["taskBase"] = doneSoFar(*a) - std::max(0, b["ld"].get<int>());
    }
    if (b.contains("coins") && b["coins"].is_number_integer()) {
      (*a)["profile"]["coins"] = std::max(0, b["coins"].get<int>());
    }
    if (b.contains("treasureOpened") && b["treasureOpened"].is_number_integer()) {
      (*a)["profile"]["treasureOpened"] = std::clamp(b["treasureOpened"].get<int>(), 0, 20);
    }
    if (b.contains("treasureCount") && b["treasureCount"].is_number_integer()) {
      (*a)["rewards"]["treasureCount"] = std::max(0, b["treasureCount"].get<int>());
    }
    if (b.contains("nextPrize") && b["nextPrize"].is_string()) (*a)["nextPrize"] = b["nextPrize"];
    advance(*a);
    return json{{"level", (*a)["profile"]["level"]},
                {"ld", (*a)["ld"]},
                {"tc", (*a)["tc"]},
                {"coins", (*a)["profile"]["coins"]}};
  });
}

}  // namespace pictorio::server
