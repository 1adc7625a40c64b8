// The friends handler: relayed messages between players ("m" to both, "fr" and "af" with the
// sender's record, "pi" as sent), accepting and declining requests, block and unfriend (with the
// "uf" push), player search and suggestions, and three scripted players who accept every
// request and answer every chat line, so one person alone can try the social screens.
#include <algorithm>
#include <array>
#include <cctype>
#include <map>

#include "pictorio_server/DataHandlerAccounts.hpp"

namespace pictorio::server::data_handler::friends {

using nlohmann::json;

namespace {

// Answers friend and search requests by editing uid lists kept inside the accounts of the shared
// state. handle finds the route in table, makes sure the scripted accounts exist, then runs the
// handler, which returns the reply and may also push a message to either player. A friendship is
// stored twice, once in each account's "friends" list, so a change has to reach both sides.
// Requests wait in the receiver's "pending" list, and a block is kept only by the player who made
// it. relay carries the messages between players, while the other handlers work on one pair or
// scan the accounts.
constexpr const char* kFh = "connector.friendsHandler.";
constexpr const char* kDb = "connector.dataBaseHandler.";
constexpr std::size_t kSearchMax = 20;
constexpr std::size_t kSuggestMax = 10;

struct Scripted {
  const char* uid;
  const char* name;
  const char* avatar;
  const char* title;
  int trophies;
};
constexpr std::array<Scripted, 3> kScripted{{
    {"P900001", "Ava", "a3", "t2", 120},
    {"P900002", "Bruno", "a7", "tb", 340},
    {"P900003", "Chloe", "a12", "t5", 75},
}};

// A non-object, a missing key and a value that is not a string all come back as an empty string,
// so callers need only one test for emptiness.
std::string str(const json& obj, const char* key) {
  if (!obj.is_object()) return {};
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Repairs the account while reading it: a missing or wrongly typed "friends" object or list is
// replaced by an empty one. Even a lookup through holds can therefore write to the state. The
// reference points into the account itself, so changes made through it are kept.
json& list(json& account, const char* name) {
  json& f = account["friends"];
  if (!f.is_object()) f = json::object();
  json& l = f[name];
  if (!l.is_array()) l = json::array();
  return l;
}

bool holds(json& account, const char* name, const std::string& uid) {
  const json& l = list(account, name);
  return std::find(l.begin(), l.end(), json(uid)) != l.end();
}

// Keeps a uid at most once per list, so a repeated request or a repeated accept leaves a single
// entry.
void add(json& account, const char* name, const std::string& uid) {
  if (!holds(account, name, uid)) list(account, name).push_back(uid);
}

// Dropping a uid that is not in the list changes nothing, which lets the handlers call this
// without looking first.
void drop(json& account, const char* name, const std::string& uid) {
  json& l = list(account, name);
  l.erase(std::remove(l.begin(), l.end(), json(uid)), l.end());
}

const Scripted* scripted(const std::string& uid) {
  for (const auto& s : kScripted) {
    if (uid == s.uid) return &s;
  }
  return nullptr;
}

// Accounts that are already there are left alone, so the friends a scripted player has made are
// kept from one request to the next. Only a missing one is built from kScripted.
void ensureScripted(json& state) {
  json& all = state["accounts"];
  if (!all.is_object()) all = json::object();
  for (const auto& s : kScripted) {
    if (all.contains(s.uid)) continue;
    all[s.uid] = json{{"uid", s.uid},
                      {"sK", ""},
                      {"scripted", true},
                      {"profile",
                       {{"nametoview", s.name},
                        {"currentAvatar", s.avatar},
                        {"currentTitle", s.title},
                        {"trophies", s.trophies},
                        {"level", 1}}},
                      {"friends",
                       {{"friends", json::array()},
                        {"pending", json::array()},
                        {"blocked", json::array()},
                        {"removed", json::array()}}},
                      {"backlog", json::object()}};
  }
}

std::string upper(std::string s) {
  for (char& c : s)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Does nothing when the context has no pushTo, and drops the delivery result. relay calls
// ctx.pushTo directly where it has to know whether the message arrived.
void push(Context& ctx, const std::string& to, const json& body) {
  if (ctx.pushTo) ctx.pushTo(to, "onChat", body);
}

// Clears "pending" on both sides, since each player may have asked the other, then enters each uid
// in the other's list. If A asked B, B's pending entry for A goes away and both "friends" lists
// gain one uid.
void befriend(json& a, json& b) {
  const std::string ua = a["uid"], ub = b["uid"];
  drop(a, "pending", ub);
  drop(b, "pending", ua);
  add(a, "friends", ub);
  add(b, "friends", ua);
}

// A scripted player answers what was relayed to it.
void scriptedAnswer(const Scripted& bot, json& botAccount, json& sender, const json& body,
                    Context& ctx) {
  const std::string type = str(body, "msgType");
  const std::string from = sender["uid"];
  // Accepting at once also removes the pending entry that relay has just added to the scripted
  // account. Types other than "fr" and "m" get no answer.
  if (type == "fr") {
    befriend(botAccount, sender);
    push(ctx, from,
         json{{"msgType", "af"},
              {"msg", "AcceptRequest"},
              {"fromUserName", bot.name},
              {"friendUid", from},
              {"uid", bot.uid},
              {"event", publicRecord(botAccount)}});
  } else if (type == "m") {
    push(ctx, from,
         json{{"msgType", "m"},
              {"msg", std::string("Hi! ") + bot.name + " here. You said: " + str(body, "msg")},
              {"fromUserName", bot.name},
              {"friendUid", from},
              {"uid", bot.uid}});
  }
}

json relay(const json& body, Context& ctx) {
  // The sender is taken from the link, and the copy sent on has its "uid" overwritten with it, so
  // a uid written in the body has no effect on who the message comes from.
  const std::string from = ctx.sessionUid;
  const std::string to = str(body, "friendUid");
  const std::string type = str(body, "msgType");
  json* target = findAccount(ctx.state, to);
  json* sender = findAccount(ctx.state, from);
  if (!target || !sender) return json{{"error", "no such player"}};
  // The check reads the receiver's list. The sender gets the same reply as for a delivered message
  // and so cannot tell that it was blocked.
  if (holds(*target, "blocked", from)) return json{{"sent", true}};  // silently dropped
  json out = body;
  out["uid"] = from;
  if (type == "fr") {
    // A request to someone who is already a friend adds no pending entry, but the message is still
    // passed on with the sender's record.
    if (!holds(*target, "friends", from)) add(*target, "pending", from);
    out["event"] = publicRecord(*sender);
  } else if (type == "af") {
    befriend(*sender, *target);
    out["event"] = publicRecord(*sender);
  }
  // Scripted players have no link, so this branch returns before the delivery and backlog steps.
  // The echo goes out before the answer so that the sender's own line comes first in the chat.
  if (const Scripted* bot = scripted(to)) {
    if (type == "m") push(ctx, from, out);
    scriptedAnswer(*bot, *target, *sender, body, ctx);
    return json{{"sent", true}};
  }
  const bool delivered = ctx.pushTo && ctx.pushTo(to, "onChat", out);
  if (type == "m") {
    push(ctx, from, out);  // the sender draws its own line from this echo
    // Only the text of "m" messages is kept for a player who could not be reached, in arrival
    // order under the sender's uid. An undelivered "fr" needs no backlog because its pending entry
    // already records it.
    if (!delivered) {
      json& backlog = (*target)["backlog"][from];
      if (!backlog.is_array()) backlog = json::array();
      backlog.push_back(str(body, "msg"));
    }
  }
  return json{{"sent", true}};
}

using Handler = std::function<json(const json& body, Context& ctx)>;

// The request's other player (f_UID) and the link's player; an error reply when either is
// missing.
struct Pair {
  // Both pointers refer to accounts inside the state and own nothing.
  json* self = nullptr;
  json* other = nullptr;
  std::string otherUid;
  std::optional<json> error;
};
Pair pairOf(const json& body, Context& ctx) {
  Pair p;
  p.otherUid = str(body, "f_UID");
  p.self = findAccount(ctx.state, ctx.sessionUid);
  p.other = findAccount(ctx.state, p.otherUid);
  // An unknown link is reported before an empty f_UID. A uid that is given but matches no account
  // sets no error and leaves other null, so handlers must test other before using it.
  if (!p.self) p.error = json{{"code", 401}, {"error", "no account on this link"}};
  if (!p.error && p.otherUid.empty()) p.error = json{{"code", 400}, {"error", "f_UID required"}};
  return p;
}

// Built once, on the first call. The map is ordered by route name, so routes() lists the names in
// that order too.
const std::map<std::string, Handler>& table() {
  static const std::map<std::string, Handler> t = {
      {std::string(kFh) + "msgDifferentiator", relay},
      {std::string(kFh) + "checkFriendListAndAccept",
       [](const json& body, Context& ctx) {
         Pair p = pairOf(body, ctx);
         if (p.error) return *p.error;
         if (!p.other) return json{{"error", "no such player"}};
         // An existing friend is let through as well, so accepting twice returns the record again
         // instead of an error. Without either entry a player could befriend anyone just by naming
         // them.
         if (!holds(*p.self, "pending", p.otherUid) && !holds(*p.self, "friends", p.otherUid)) {
           return json{{"error", "no friend request from that player"}};
         }
         befriend(*p.self, *p.other);
         return publicRecord(*p.other);
       }},
      {std::string(kFh) + "removeFriendReq",
       [](const json& body, Context& ctx) {
         Pair p = pairOf(body, ctx);
         if (p.error) return *p.error;
         // Declining changes only the link's own list, and the player who asked is not told.
         drop(*p.self, "pending", p.otherUid);
         return json{{"f_UID", p.otherUid}};
       }},
      {std::string(kFh) + "blockFriend",
       [](const json& body, Context& ctx) {
         Pair p = pairOf(body, ctx);
         if (p.error) return *p.error;
         drop(*p.self, "friends", p.otherUid);
         drop(*p.self, "pending", p.otherUid);
         add(*p.self, "blocked", p.otherUid);
         if (p.other) {
           // Has to be read before the drop below, which would make it false every time. The "uf"
           // push then goes only to someone who really lost a friend.
           const bool wasFriend = holds(*p.other, "friends", ctx.sessionUid);
           drop(*p.other, "friends", ctx.sessionUid);
           if (wasFriend) {
             push(ctx, p.otherUid,
                  json{{"msgType", "uf"}, {"ufEvent", {{"f_UID", ctx.sessionUid}}}});
           }
           return publicRecord(*p.other);
         }
         // With no account to describe, the reply carries just the uid. The block itself has
         // already been stored.
         return json{{"uid", p.otherUid}};
       }},
      {std::string(kFh) + "unFriend",
       [](const json& body, Context& ctx) {
         Pair p = pairOf(body, ctx);
         if (p.error) return *p.error;
         drop(*p.self, "friends", p.otherUid);
         // The link's own entry is removed even when the other account no longer exists; the
         // second removal and the push need that account.
         if (p.other) {
           drop(*p.other, "friends", ctx.sessionUid);
           push(ctx, p.otherUid, json{{"msgType", "uf"}, {"ufEvent", {{"f_UID", ctx.sessionUid}}}});
         }
         return json{{"f_UID", p.otherUid}};
       }},
      {std::string(kFh) + "removeBlockFriend",
       [](const json& body, Context& ctx) {
         Pair p = pairOf(body, ctx);
         if (p.error) return *p.error;
         // Lifts the block only. The friendship that blockFriend removed is not restored, so the
         // players have to ask again.
         drop(*p.self, "blocked", p.otherUid);
         return json{{"f_UID", p.otherUid}};
       }},
      // Case-blind part of the name; the key is that of the body's uid.
      {std::string(kDb) + "searchFriends",
       [](const json& body, Context& ctx) {
         const std::string uid = str(body, "uid");
         json* self = findAccount(ctx.state, uid);
         if (!self || str(body, "sK").empty() || (*self)["sK"] != str(body, "sK")) {
           return json{{"sKMissMatch", true}};
         }
         const std::string text = upper(str(body, "searchText"));
         json found = json::array();
         // An empty text is found at position 0 of every name, so without this return the search
         // would list players up to the limit.
         if (text.empty()) return found;
         for (auto& [id, a] : ctx.state["accounts"].items()) {
           const std::string name = a["profile"].value("nametoview", "");
           if (id == uid || upper(name).find(text) == std::string::npos) continue;
           found.push_back({{"uid", id},
                            {"nametoview", name},
                            {"currentAvatar", a["profile"]["currentAvatar"]}});
           // Accounts are visited in uid order, so when more than twenty names match, the lowest
           // uids are the ones returned.
           if (found.size() >= kSearchMax) break;
         }
         return found;
       }},
      // Linked players other than the link's own, the scripted ones first.
      {std::string(kDb) + "suggestedFriends",
       [](const json& body, Context& ctx) {
         json* self = keyedAccount(body, ctx);
         if (!self) return json{{"sKMissMatch", true}};
         json found = json::array();
         // Holds the filters and the limit for both loops below. Once ten are found, further calls
         // add nothing, so the three scripted players can leave as few as seven places for the
         // others.
         auto offer = [&](const std::string& id, json& a) {
           if (id == ctx.sessionUid || id.empty() || id[0] != 'P') return;
           if (found.size() >= kSuggestMax) return;
           found.push_back({{"uid", id},
                            {"name", a["profile"].value("nametoview", "")},
                            {"currentAvatar", a["profile"]["currentAvatar"]},
                            {"picture", a.value("picture", "")}});
         };
         for (const auto& s : kScripted) {
           if (json* a = findAccount(ctx.state, s.uid)) offer(s.uid, *a);
         }
         for (auto& [id, a] : ctx.state["accounts"].items()) {
           // The scripted players were offered in the first loop and live in the same accounts
           // object, so they would appear twice without this test.
           if (!scripted(id)) offer(id, a);
         }
         return found;
       }},
  };
  return t;
}

}  // namespace

// Derived from table, so the names announced here and the routes that handle accepts stay the same
// set. The reference remains valid for the life of the program.
const std::vector<std::string>& routes() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const auto& [route, handler] : table())
      v.push_back(route);
    return v;
  }();
  return names;
}

// An empty optional means the route belongs to some other handler, which is different from an
// error reply. The scripted accounts must be in place before the handler runs, because the
// handlers find them with the same lookup as everyone else.
std::optional<json> handle(const std::string& route, const json& body, Context& ctx) {
  auto it = table().find(route);
  if (it == table().end()) return std::nullopt;
  ensureScripted(ctx.state);
  return it->second(body, ctx);
}

}  // namespace pictorio::server::data_handler::friends
