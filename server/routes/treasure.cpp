// "connector.gameHandler.GiveTreasure" on the stand-in: a level chest, the free chest after a
// video, a free box or one bought for 800 coins, each with one prize the account keeps. Prizes
// take turns (coins, hearts, avatar, drawing tool, title, ad-free) unless a test has set the
// next one (connector.testHandler.setProgress {nextPrize}).
#include <array>
#include <optional>
#include <string>

#include "pictorio_server/RouteTable.hpp"
#include "pictorio_server/Server.hpp"

namespace pictorio::server {

using nlohmann::json;

namespace {

constexpr int kTreasurePrice = 800;
constexpr std::array<const char*, 6> kTurns{"CN", "LF", "AV", "DT", "TT", "AG"};
constexpr std::array<const char*, 19> kAvatars{"a1",  "a2",  "a3",  "a4",  "a5",  "a6",  "a7",
                                               "a8",  "a9",  "a10", "a11", "a12", "a13", "a14",
                                               "a15", "a16", "a17", "a18", "a19"};
constexpr std::array<const char*, 8> kTools{"DD", "D5", "D4", "D6", "DE", "D7", "D8", "D9"};
constexpr std::array<const char*, 10> kTitles{"tb", "tc", "td", "te", "tf",
                                              "tg", "th", "ti", "tj", "tk"};

// Only a JSON true counts: 1, "true" or a missing field are all false.
bool flag(const json& body, const char* key) {
  return body.is_object() && body.contains(key) && body[key] == true;
}

int intOf(const json& obj, const char* key, int fallback) {
  if (!obj.is_object()) return fallback;
  auto it = obj.find(key);
  return it != obj.end() && it->is_number_integer() ? it->get<int>() : fallback;
}

// Owned ids are kept as JSON texts of arrays, as the data handler stores them.
json owned(const json& p, const char* key) {
  // Takes a plain array as well as its text. Text that does not parse gives a discarded value
  // instead of an exception, and so ends as an empty list.
  json v = p.value(key, json());
  if (v.is_array()) return v;
  if (v.is_string()) {
    json parsed = json::parse(v.get<std::string>(), nullptr, false);
    if (parsed.is_array()) return parsed;
  }
  return json::array();
}

bool has(const json& list, const std::string& id) {
  for (const json& v : list)
    if (v == id) return true;
  return false;
}

// Goes by the table's order, not by the order of winning: with a1 and a3 owned the next is a2. No
// value means the player has them all.
template <std::size_t N>
std::optional<std::string> firstMissing(const json& list, const std::array<const char*, N>& ids) {
  for (const char* id : ids)
    if (!has(list, id)) return std::string(id);
  return std::nullopt;
}

// Picks the prize, writes it into the account and builds the reply. Any price must already be
// taken, because the coin totals told here are read from the profile as it stands.
json prize(json& a) {
  json& p = a["profile"];
  std::string kind;
  if (a.contains("nextPrize") && a["nextPrize"].is_string()) {
    kind = a["nextPrize"].get<std::string>();
    // A set prize serves once. The counter below still goes up, so the turn it replaced is
    // skipped.
    a.erase("nextPrize");
  } else {
    const int n = intOf(a, "treasureGiven", 0);
    // The count wraps around the table: 0 gives CN, 3 gives DT, and 6 is CN again.
    kind = kTurns[static_cast<std::size_t>(n) % kTurns.size()];
  }
  a["treasureGiven"] = intOf(a, "treasureGiven", 0) + 1;
  json reply = {{"msg", kind}};
  // Changing the kind is enough: the CN check after the branches then pays coins and replaces the
  // reply begun above.
  auto fallBackToCoins = [&] { kind = "CN"; };
  if (kind == "AV") {
    json list = owned(p, "avatar");
    if (auto id = firstMissing(list, kAvatars)) {
      list.push_back(*id);
      p["avatar"] = list.dump();
      reply["giftId"] = *id;
      reply["avatar"] = {{"avatarDetails", list}};
    } else {
      fallBackToCoins();
    }
  } else if (kind == "DT") {
    json list = owned(p, "drawingTools");
    if (auto id = firstMissing(list, kTools)) {
      list.push_back(*id);
      p["drawingTools"] = list.dump();
      reply["giftId"] = *id;
      reply["dt"] = {{"tools", list}};
    } else {
      fallBackToCoins();
    }
  } else if (kind == "TT") {
    json list = owned(p, "title");
    if (auto id = firstMissing(list, kTitles)) {
      list.push_back(*id);
      p["title"] = list.dump();
      reply["giftId"] = *id;
      reply["allTitles"] = list;
    } else {
      fallBackToCoins();
    }
  } else if (kind == "LF") {
    // Stored as text, the form the lives poll reads. That poll treats time 0 as now, so no old
    // waiting time is paid out on top.
    p["life"] = json{{"count", 5}, {"lastTime", 0}}.dump();
    reply["lives"] = 5;
  } else if (kind == "AG") {
    p["adGift"] = true;
  } else {
    // A kind that no branch knows, such as an odd nextPrize, is paid in coins.
    kind = "CN";
  }
  if (kind == "CN") {
    // The counter has already gone up, so a first chest gives 100 * (1 + 1 % 5) = 200. The amount
    // runs from 100 to 500, and the next two coin turns, at counts 7 and 13, give 300 and 400.
    const int won = 100 * (1 + intOf(a, "treasureGiven", 1) % 5);
    p["coins"] = intOf(p, "coins", 0) + won;
    reply = {{"msg", "CN"}, {"giftId", won}, {"coins", p["coins"]}};
  } else {
    // Other prizes leave the coins alone, but a bought box has lowered them, so the new total goes
    // along.
    reply["totalCoins"] = p["coins"];
  }
  reply["rewards"] = a["rewards"];
  return reply;
}

}  // namespace

void registerTreasureRoutes(RouteTable& table) {
  table.add("connector.gameHandler.GiveTreasure", [](Request& req) -> std::optional<json> {
    json& all = req.state.data["accounts"];
    const std::string uid = req.session ? req.session->uid() : std::string();
    if (uid.empty() || !all.is_object() || !all.contains(uid)) {
      return json{{"error", "no account"}};
    }
    json& a = all[uid];
    json& p = a["profile"];
    const bool purchase = flag(req.body, "isPurchase"), reward = flag(req.body, "isReward");
    // A stored box comes first, whatever the other flags say. Otherwise isPurchase alone costs
    // coins, neither flag means a level chest, and isReward changes no count or coins before the
    // prize.
    if (flag(req.body, "usePurchasedTres")) {
      json& r = a["rewards"];
      const int boxes = intOf(r, "treasureCount", 0);
      // "N" means no prize: neither the account's turn counter nor a set nextPrize is used up. The
      // same holds for too few coins below.
      if (boxes <= 0) return json{{"msg", "N"}};
      r["treasureCount"] = boxes - 1;
    } else if (purchase && !reward) {
      const int coins = intOf(p, "coins", 0);
      if (coins < kTreasurePrice) return json{{"msg", "N"}};
      // Taken before the prize is given, so a coin prize adds to the reduced sum: 1000 coins
      // become 200, and a win of 200 makes 400.
      p["coins"] = coins - kTreasurePrice;
    } else if (!purchase && !reward) {
      p["treasureOpened"] = intOf(p, "treasureOpened", 0) + 1;  // a level chest
    }
    return prize(a);
  });
}

}  // namespace pictorio::server
