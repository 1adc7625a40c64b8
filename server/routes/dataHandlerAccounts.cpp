// In-memory accounts of the data handler. The stand-in keeps the game's rules only as far as the
// client's flows need them: prices, owned lists, levels, friends and the offline chat backlog.
#include <chrono>
#include <map>
#include <random>

#include "pictorio_server/DataHandlerAccounts.hpp"

namespace pictorio::server::data_handler {

using nlohmann::json;

namespace {

constexpr const char* kDb = "connector.dataBaseHandler.";
// The one reply for a failed key check, whether the account is unknown, the key is absent or the
// key is wrong.
const json kMismatch = {{"sKMissMatch", true}};

// Each pair is the highest level of a band and its price, in rising order, so the first match
// wins: level 7 fails the 5 band and costs 2000. Past level 50 it returns 0, which means no price
// rather than free, so the caller must test the level itself.
int skipPrice(int level) {
  static const int upTo[][2] = {{5, 1000},  {10, 2000}, {15, 2500}, {20, 3000},
                                {25, 3500}, {30, 4000}, {35, 5000}, {40, 6000},
                                {43, 7000}, {46, 8000}, {50, 10000}};
  for (const auto& r : upTo) {
    if (level <= r[0]) return r[1];
  }
  return 0;
}

// An id that is not in the table costs 0. That covers starting items such as the avatar a20, the
// title tl and the tool D1.
int priceIn(const std::map<std::string, int>& prices, const std::string& id) {
  auto it = prices.find(id);
  return it == prices.end() ? 0 : it->second;
}
int avatarPrice(const std::string& id) {
  static const std::map<std::string, int> prices = {
      {"a1", 900},   {"a4", 900},   {"a6", 900},   {"a10", 900}, {"a16", 900},
      {"a19", 900},  {"a3", 1200},  {"a7", 1200},  {"a8", 1200}, {"a12", 1200},
      {"a13", 1200}, {"a17", 1200}, {"a2", 1500},  {"a5", 1500}, {"a9", 1500},
      {"a11", 1500}, {"a14", 1500}, {"a15", 1500}, {"a18", 1500}};
  return priceIn(prices, id);
}
int titlePrice(const std::string& id) {
  static const std::map<std::string, int> prices = {
      {"tb", 1000}, {"tc", 2000}, {"td", 2500}, {"te", 3000}, {"tf", 3500},
      {"tg", 4000}, {"th", 5000}, {"ti", 6000}, {"tj", 8000}, {"tk", 10000}};
  return priceIn(prices, id);
}
int toolPrice(const std::string& id) {
  static const std::map<std::string, int> prices = {{"D4", 1500}, {"D5", 1000}, {"D6", 1500},
                                                    {"D7", 2000}, {"D8", 3000}, {"D9", 3000},
                                                    {"DD", 1500}, {"DE", 1500}};
  return priceIn(prices, id);
}

// A missing key, a value of another type and a non-object all read as an empty string, so callers
// need only one emptiness test.
std::string str(const json& obj, const char* key) {
  if (!obj.is_object()) return {};
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Owned lists are kept in the profile as JSON text, while request bodies may hold real arrays;
// both are accepted. Text that does not parse to an array counts as an empty list.
json listOf(const json& value) {
  if (value.is_array()) return value;
  if (!value.is_string()) return json::array();
  json v = json::parse(value.get<std::string>(), nullptr, false);
  return v.is_array() ? v : json::array();
}

// Any JSON number is accepted, and a fraction is cut off: 3.9 reads as 3.
int intOf(const json& obj, const char* key, int fallback) {
  if (!obj.is_object()) return fallback;
  auto it = obj.find(key);
  return it != obj.end() && it->is_number() ? it->get<int>() : fallback;
}

double nowSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Builds 32 hex digits, one draw each, from a generator that is seeded once and shared by later
// calls.
std::string newKey() {
  static std::mt19937_64 rng(std::random_device{}());
  static const char* hex = "0123456789abcdef";
  std::string k;
  for (int i = 0; i < 32; ++i)
    k += hex[rng() % 16];
  return k;
}

// Creates the accounts object on first use and replaces a value of any other type. The state
// itself must already be an object or null, which handle() sees to.
json& accounts(json& state) {
  json& a = state["accounts"];
  if (!a.is_object()) a = json::object();
  return a;
}

// The pointer leads into the state, so writes through it change the stored account. It is null for
// an empty or unknown uid and stays valid until that account is removed, even if others are added.
json* account(json& state, const std::string& uid) {
  if (uid.empty()) return nullptr;
  json& a = accounts(state);
  auto it = a.find(uid);
  return it == a.end() ? nullptr : &*it;
}

// Builds the record without storing it; the caller puts it under its uid. life, title, avatar and
// drawingTools are JSON text inside the record, so code that changes a list has to parse it and
// dump it again. The friends lists and the backlog are real JSON values here and become text only
// in the start reply.
json newAccount(const std::string& uid) {
  return json{
      {"uid", uid},
      {"sK", newKey()},
      {"profile",
       {{"level", 1},
        {"trophies", 0},
        {"coins", 1000},
        {"life", json{{"count", 5}, {"lastTime", 0}}.dump()},
        {"title", "[]"},
        {"avatar", "[]"},
        {"drawingTools", R"(["D1","D2","D3","DA","DB","DC","DF","DG"])"},
        {"currentTitle", "tl"},
        {"currentAvatar", "a20"},
        {"treasureOpened", 0},
        {"adGift", false}}},
      {"stats",
       {{"gamesCount", 0},
        {"gamewonCount", 0},
        {"guessCount", 0},
        {"drawCount", 0},
        {"friendsCount", 0},
        {"appreciationsCount", 0}}},
      {"rewards",
       {{"hintCount", 3}, {"swapWordCount", 3}, {"extendTimeCount", 3}, {"treasureCount", 0}}},
      {"isBanned", 0},
      {"friends",
       {{"friends", json::array()},
        {"pending", json::array()},
        {"blocked", json::array()},
        {"removed", json::array()}}},
      {"backlog", json::object()},
      {"ld", 0},
      {"tc", 2},
  };
}

// The record must have a profile and a uid, because operator[] on a const json may not be used
// with a missing key. The other fields fall back to defaults, so a linked account without a name
// yet still gives a full record.
json friendRecord(const json& a) {
  const json& p = a["profile"];
  return json{{"uid", a["uid"]},
              {"nametoview", p.value("nametoview", "")},
              {"currentAvatar", p.value("currentAvatar", "a20")},
              {"currentTitle", p.value("currentTitle", "tl")},
              {"picture", a.value("picture", "")},
              {"trophies", p.value("trophies", 0)},
              {"isInParty", false}};
}

using Handler = std::function<json(const json& body, Context& ctx)>;
using KeyedHandler = std::function<json(const json& body, Context& ctx, json& account)>;

// The account of a keyed route is the body's uid, or the link's user for routes without one.
enum class Who { BodyUid, Session };

// Wraps a handler so that it runs only after the sK in the body matches the chosen account's. The
// handler receives that account by reference, so its edits stay in the state. It may also take the
// body to be an object, since a key could not have been read from anything else.
Handler keyed(Who who, KeyedHandler handler) {
  return [who, handler](const json& body, Context& ctx) {
    std::string uid = who == Who::BodyUid ? str(body, "uid") : ctx.sessionUid;
    json* a = account(ctx.state, uid);
    std::string key = str(body, "sK");
    if (!a || key.empty() || (*a)["sK"] != key) return kMismatch;
    return handler(body, ctx, *a);
  };
}

// The provider identity of a sign-in: the Facebook id (or, from the simulator, its fixed code);
// for Google the auth code or access token up to its first ':' (the stand-in provider hands out
// "<account>:<nonce>", a fresh one per sign-in).
std::string identityOf(bool facebook, const json& body) {
  if (facebook) {
    // The simulator's code is used only when there is no sid, and it gets a prefix that keeps it
    // apart from real ids.
    std::string sid = str(body, "sid");
    if (sid.empty() && body.is_object() && body.value("isS", false)) {
      std::string code = str(body, "code");
      if (!code.empty()) sid = "simulator:" + code;
    }
    return sid;
  }
  std::string token = str(body, "code");
  if (token.empty()) token = str(body, "gToken");
  // "acct:17" and "acct:18" both give "acct", so repeated sign-ins find the same account. Without
  // a colon, find returns npos and the whole token is kept.
  return token.substr(0, token.find(':'));
}

// Maps identity to uid for one provider, creating the levels it needs. Sign-in looks up by
// identity; finding the identity of a uid takes a scan.
json& linksOf(json& state, const char* provider) {
  json& l = state["signInLinks"][provider];
  if (!l.is_object()) l = json::object();
  return l;
}

bool hasName(const json& a) {
  return a.contains("username") && a["username"].is_string() && !a["username"].empty();
}

// Facebook and Google sign-in: each provider identity belongs to one "P" account.
json signIn(const char* provider, const json& body, Context& ctx) {
  // Tries three cases in order: an identity already linked to an account, Facebook being added to
  // the account in use, and otherwise a new account. The order matters, because a known identity
  // must lead back to its own account before anything is created.
  const bool facebook = std::string(provider) == "f";
  const std::string identity = identityOf(facebook, body);
  if (identity.empty()) return json{{"error", "no sign-in identity"}};
  // Both references stay valid while further keys are added below, since nlohmann::json keeps
  // objects in a std::map by default.
  json& links = linksOf(ctx.state, provider);
  json& all = accounts(ctx.state);

  if (links.contains(identity)) {
    const std::string uid = links[identity].get<std::string>();
    json* a = account(ctx.state, uid);
    // A link whose account no longer exists falls through, and the steps below point the identity
    // at another account.
    if (a) {
      if (!hasName(*a)) return json{{"askUsername", true}, {"uid", uid}, {"sK", (*a)["sK"]}};
      return json{{"isPresent", true},
                  {"level", (*a)["profile"]["level"]},
                  {"uid", uid},
                  {"sK", (*a)["sK"]},
                  {"loginmethod", provider}};
    }
  }

  // Facebook added to the link's own Google-linked account.
  const std::string current = ctx.sessionUid;
  // Applies only when the user of the link and the uid in the body are the same P account. A
  // guest, whose uid starts with G, goes on to get a new account.
  if (facebook && !current.empty() && current[0] == 'P' && str(body, "uid") == current) {
    bool viaGoogle = false, hasFacebook = false;
    for (auto& [id, uid] : linksOf(ctx.state, "g").items())
      viaGoogle = viaGoogle || uid == current;
    for (auto& [id, uid] : links.items())
      hasFacebook = hasFacebook || uid == current;
    json* a = account(ctx.state, current);
    // An account takes one Facebook identity at most. If it already has one, a second identity
    // falls through and gets an account of its own.
    if (a && viaGoogle && !hasFacebook) {
      links[identity] = current;
      const std::string picture = "https://graph.facebook.com/" + identity + "/picture?type=large";
      (*a)["picture"] = picture;
      return json{{"fbUpdate", true}, {"picture", picture}};
    }
  }

  // The counter is stored in the state, so numbers are not reused within it: the first linked
  // account is P200001, the next P200002.
  const int n = intOf(ctx.state, "linkedCount", 0) + 1;
  ctx.state["linkedCount"] = n;
  const std::string uid = "P" + std::to_string(200000 + n);
  json a = newAccount(uid);
  a["loginType"] = provider;
  // Account and link are stored together. The link is what makes the next sign-in with this
  // identity return here instead of creating another account.
  all[uid] = a;
  links[identity] = uid;
  return json{{"askUsername", true}, {"uid", uid}, {"sK", a["sK"]}, {"loginmethod", provider}};
}

// Shared by the three coin unlocks, which differ only in field names and price function. Only the
// user of the link can be the buyer; the body just names the item. A new account has 1000 coins,
// so avatar a1 at 900 leaves 100, while a3 at 1200 is refused.
json unlock(const json& body, Context& ctx, const char* idField, const char* listField,
            const char* replyField, int (*price)(const std::string&)) {
  json* a = account(ctx.state, ctx.sessionUid);
  std::string id = str(body, idField);
  if (!a || id.empty()) return json{{"error", "no account or item"}};
  json& p = (*a)["profile"];
  int coins = intOf(p, "coins", 0);
  int cost = price(id);
  // The refusal is the bare JSON string "NC", not an object, and comes before the profile is
  // touched. Having exactly the price is enough.
  if (cost > coins) return json("NC");
  json owned = listOf(p.value(listField, json()));
  bool has = false;
  for (const json& o : owned)
    has = has || o == id;
  if (!has) owned.push_back(id);
  // Written back as JSON text, the form listOf reads and new accounts start with.
  p[listField] = owned.dump();
  p["coins"] = coins - cost;
  return json{{replyField, owned.dump()}, {"coins", coins - cost}};
}

// Maps full route names to handlers and is built once, on first use. Routes wrapped in keyed() get
// their key checked before the handler runs; a plain lambda has to do any checking itself.
// routes() lists these same keys, so an entry added here is also registered with the server.
const std::map<std::string, Handler>& table() {
  static const std::map<std::string, Handler> t = {
      {std::string(kDb) + "createNewGuestUser",
       [](const json& body, Context& ctx) {
         // The first guest gets n = 1, uid G100001 and the name Guest1. The reply is the client's
         // first sight of the key that later keyed requests must carry.
         int n = intOf(ctx.state, "guestCount", 0) + 1;
         ctx.state["guestCount"] = n;
         std::string uid = "G" + std::to_string(100000 + n);
         json a = newAccount(uid);
         a["profile"]["nametoview"] = "Guest" + std::to_string(n);
         a["platform"] = str(body.is_object() ? body.value("data", json()) : json(), "platform");
         accounts(ctx.state)[uid] = a;
         return json{{"uid", uid}, {"sK", a["sK"]}};
       }},
      {std::string(kDb) + "fetchDetailsNeedAtStart",
       keyed(Who::BodyUid,
             [](const json&, Context&, json& a) {
               // Copied before it is cleared, so each backlog is handed out once; a second start
               // request gets an empty one.
               json backlog = a["backlog"];
               a["backlog"] = json::object();
               const json& f = a["friends"];
               json reply = {{"profile", a["profile"]},
                             {"stats", a["stats"]},
                             {"isBanned", a["isBanned"]},
                             {"rewards", a["rewards"]},
                             {"chat", {{"chat", backlog.dump()}}},
                             {"friends",
                              {{"friends", f["friends"].dump()},
                               {"blocked", f["blocked"].dump()},
                               {"pending", f["pending"].dump()},
                               {"removed", f["removed"].dump()}}}};
               if (a.contains("picture")) reply["picture"] = a["picture"];
               return reply;
             })},
      // Batches carry no key: they only resolve public player records.
      {std::string(kDb) + "fetchFriendsNeedAtStart",
       [](const json& body, Context& ctx) {
         json reply = json::object();
         for (const char* kind : {"friends", "blocked", "pending", "removed"}) {
           // Uids that are not strings or have no account are left out, so a list may come back
           // shorter than it was sent. All four kinds are in the reply even when the body lacks
           // them.
           json records = json::array();
           for (const json& uid : listOf(body.is_object() ? body.value(kind, json()) : json())) {
             if (!uid.is_string()) continue;
             if (json* a = account(ctx.state, uid.get<std::string>())) {
               records.push_back(friendRecord(*a));
             }
           }
           reply[kind] = records;
         }
         return reply;
       }},
      {std::string(kDb) + "getLevelDetails",
       keyed(Who::BodyUid,
             [](const json&, Context&, json& a) {
               return json{{"level", a["profile"]["level"]}, {"ld", a["ld"]}, {"tc", a["tc"]}};
             })},
      {std::string(kDb) + "facebookLogin",
       [](const json& body, Context& ctx) { return signIn("f", body, ctx); }},
      {std::string(kDb) + "googleLogin",
       [](const json& body, Context& ctx) { return signIn("g", body, ctx); }},
      // The key is the current (guest) account's; the linked account takes over its progress
      // (level, coins, items, stats, rewards) and keeps its own name, friends and key.
      {std::string(kDb) + "updateCurrentProgress",
       [](const json& body, Context& ctx) {
         const std::string guid = str(body, "guid");
         const std::string uid = str(body, "uid");
         json* guest = account(ctx.state, guid);
         if (!guest || str(body, "sK").empty() || (*guest)["sK"] != str(body, "sK")) {
           return kMismatch;
         }
         json* linked = account(ctx.state, uid);
         // uid[0] can be read because an empty uid has already given a null account. The uid ==
         // guid test keeps an account from being copied onto itself.
         if (!linked || uid[0] != 'P' || uid == guid) {
           return json{{"error", "no linked account to copy onto"}};
         }
         // Has to be a copy taken before the loop, which overwrites the whole profile and the name
         // with it.
         const json name = (*linked)["profile"].value("nametoview", json());
         for (const char* k : {"profile", "stats", "rewards", "ld", "tc"}) {
           (*linked)[k] = (*guest)[k];
         }
         json& profile = (*linked)["profile"];
         // A linked account that had no name must not end up with the guest's, so the copied one
         // is removed.
         if (name.is_null()) {
           profile.erase("nametoview");
         } else {
           profile["nametoview"] = name;
         }
         return json{{"updated", true}};
       }},
      {std::string(kDb) + "fetchCoinsToSkipLevel",
       keyed(Who::BodyUid,
             [](const json&, Context&, json& a) {
               json& p = a["profile"];
               int level = intOf(p, "level", 1);
               int coins = intOf(p, "coins", 0);
               int price = skipPrice(level);
               // Tests the level as well as the coins because skipPrice gives 0 above 50. At level
               // 7 with 2500 coins the price is 2000, leaving level 8 and 500 coins; level 50 can
               // still be skipped, to 51.
               if (level > 50 || coins < price) return json{{"msg", "N"}};
               p["coins"] = coins - price;
               p["level"] = level + 1;
               return json{{"level", level + 1}, {"coins", coins - price}};
             })},
      // The body's uid is the appreciated player; the key is the sender's.
      {std::string(kDb) + "appreciationsCount",
       keyed(Who::Session,
             [](const json& body, Context& ctx, json&) {
               // An unknown player is ignored and the sender gets the same empty reply.
               if (json* a = account(ctx.state, str(body, "uid"))) {
                 json& c = (*a)["stats"]["appreciationsCount"];
                 c = c.get<int>() + 1;
               }
               return json::object();
             })},
      {std::string(kDb) + "userReport",
       keyed(Who::Session,
             [](const json& body, Context& ctx, json&) {
               json& reports = ctx.state["reports"];
               if (!reports.is_array()) reports = json::array();
               reports.push_back(body.value("data", json::object()));
               return json{{"reported", true}};
             })},
      {std::string(kDb) + "changeCurrentavatar",
       keyed(Who::Session,
             [](const json& body, Context&, json& a) {
               std::string id = str(body, "Aid");
               if (id.empty()) return json{{"avatarUpdated", false}};
               a["profile"]["currentAvatar"] = id;
               return json{{"avatarUpdated", true}};
             })},
      {std::string(kDb) + "changeCurrentTitle",
       keyed(Who::Session,
             [](const json& body, Context&, json& a) {
               std::string id = str(body, "tid");
               if (id.empty()) return json{{"titleUpdated", false}};
               a["profile"]["currentTitle"] = id;
               return json{{"titleUpdated", true}};
             })},
      {std::string(kDb) + "setTimeWhenPlayAd",
       keyed(Who::Session,
             [](const json&, Context&, json& a) {
               a["adTime"] = nowSeconds();
               return json::object();
             })},
      // The rewarded ad comes back 10 minutes after the last one, or after
      // state["ads"]["cooldownSeconds"].
      {std::string(kDb) + "getTimeLastHePlayedAd",
       keyed(Who::Session,
             [](const json&, Context& ctx, json& a) {
               double cooldown = 600;
               if (ctx.state.contains("ads") && ctx.state["ads"].is_object() &&
                   ctx.state["ads"].contains("cooldownSeconds") &&
                   ctx.state["ads"]["cooldownSeconds"].is_number()) {
                 cooldown = ctx.state["ads"]["cooldownSeconds"].get<double>();
               }
               // An account that has never played an ad has no adTime and reads as 0, which puts
               // the end of the wait far in the past. With 125.7 seconds left the reply is m 2 and
               // s 5.
               double left = a.value("adTime", 0.0) + cooldown - nowSeconds();
               if (left <= 0) return json{{"showAdd", true}};
               int s = static_cast<int>(left);
               return json{{"showAdd", false}, {"m", s / 60}, {"s", s % 60}};
             })},
      {std::string(kDb) + "fetchProfileData",
       keyed(Who::BodyUid, [](const json&, Context&, json& a) { return a["profile"]; })},
      {std::string(kDb) + "fetchStats",
       keyed(Who::BodyUid, [](const json&, Context&, json& a) { return a["stats"]; })},
      {std::string(kDb) + "fetchFriends",
       keyed(Who::BodyUid, [](const json&, Context&, json& a) { return a["friends"]; })},
      {std::string(kDb) + "setNotificationIsOnorOF",
       [](const json& body, Context& ctx) {
         // keyed() cannot be used here because the key is inside params instead of at the top of
         // the body.
         json params = body.is_object() ? body.value("params", json()) : json();
         json* a = account(ctx.state, ctx.sessionUid);
         if (!a || str(params, "sK").empty() || (*a)["sK"] != str(params, "sK")) return kMismatch;
         // Removed so that the key is not stored among the notification settings.
         params.erase("sK");
         (*a)["notifications"] = params;
         return json::object();
       }},
      {std::string(kDb) + "testFun",
       keyed(Who::Session, [](const json&, Context&, json&) { return json{{"ok", true}}; })},

      // Coin unlocks: the player is the link's user; the reply holds the whole owned list.
      {"connector.gameHandler.unlockedAvatar",
       [](const json& body, Context& ctx) {
         return unlock(body, ctx, "aid", "avatar", "avatarDetails", avatarPrice);
       }},
      {"connector.gameHandler.unlockTitle",
       [](const json& body, Context& ctx) {
         return unlock(body, ctx, "titleId", "title", "title", titlePrice);
       }},
      {"connector.gameHandler.unlockeDrawingTool",
       [](const json& body, Context& ctx) {
         return unlock(body, ctx, "did", "drawingTools", "tools", toolPrice);
       }},
  };
  return t;
}

}  // namespace

// Joins this file's routes with those of the friends part, in that order. The list is built once,
// so both sets must be complete by the first call.
const std::vector<std::string>& routes() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const auto& [route, handler] : table())
      v.push_back(route);
    for (const auto& route : friends::routes())
      v.push_back(route);
    return v;
  }();
  return names;
}

json* findAccount(json& state, const std::string& uid) {
  return account(state, uid);
}

json publicRecord(const json& a) {
  return friendRecord(a);
}

// The same check as keyed() with Who::Session, for handlers outside this table. It returns null on
// failure, leaving the choice of reply to the caller.
json* keyedAccount(const json& body, Context& ctx) {
  json* a = account(ctx.state, ctx.sessionUid);
  std::string key = str(body, "sK");
  if (!a || key.empty() || (*a)["sK"] != key) return nullptr;
  return a;
}

// Looks in this file's table first and asks the friends handlers only when the route is not there,
// so an entry here wins over one of theirs with the same name.
json handle(const std::string& route, const json& body, Context& context) {
  // Done up front because handlers index the state by key, which throws on an array or a plain
  // value.
  if (!context.state.is_object()) context.state = json::object();
  // Handlers can read JSON without guarding against wrong types, since a json exception becomes a
  // code 500 reply. Changes made to the state before the throw are kept, and exceptions of other
  // kinds pass through to the caller.
  try {
    auto it = table().find(route);
    if (it != table().end()) return it->second(body, context);
    if (auto reply = friends::handle(route, body, context)) return *reply;
    return json{{"error", "unknown route"}};
  } catch (const json::exception&) {
    return json{{"code", 500}};
  }
}

}  // namespace pictorio::server::data_handler
