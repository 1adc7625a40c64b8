// Parties of the stand-in: in-memory groups of up to seven players that start one game together.
#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "pictorio_server/GameRooms.hpp"
#include "pictorio_server/RouteTable.hpp"
#include "pictorio_server/Server.hpp"

namespace pictorio::server {

using nlohmann::json;

namespace {

constexpr const char* kObjectKey = "parties";
constexpr std::size_t kMaxMembers = 7;

struct Member {
  std::string uid;
  std::string name;
};

// The two maps must change together: a uid in ridOf is also a member of byRid under that id. ridOf
// holds one id per uid, so a player is in one party at a time. The counter only goes up, so an
// ended party's id is not given out again.
struct Parties {
  std::map<std::string, std::vector<Member>> byRid;
  std::map<std::string, std::string> ridOf;
  int next = 1;
};

// Makes the store on first use. It lives in state.objects and not in the JSON data, and the slot
// keeps it alive after the cast pointer is gone, so the reference stays good. The cast is
// unchecked: nothing but a Parties may sit under this key.
Parties& partiesOf(State& state) {
  auto& slot = state.objects[kObjectKey];
  if (!slot) slot = std::make_shared<Parties>();
  return *std::static_pointer_cast<Parties>(slot);
}

std::string uidOf(Request& req) {
  return req.session ? req.session->uid() : std::string();
}

std::string textOr(const json& o, const char* key, const std::string& fallback) {
  if (!o.is_object() || !o.contains(key) || !o[key].is_string()) return fallback;
  return o[key].get<std::string>();
}

// Starts from a full set of defaults and lays the account's own values over them, so a player with
// no account still gets every field. The given name stays unless the profile has a non-empty one.
json detailsOf(State& state, const std::string& uid, const std::string& name) {
  json d = {{"trophies", 0}, {"currentAvatar", "a20"}, {"coins", 0},        {"currentTitle", "tl"},
            {"level", 1},    {"picture", ""},          {"nametoview", name}};
  const json& all = state.data["accounts"];
  if (!all.is_object() || !all.contains(uid)) return d;
  const json& acc = all[uid];
  const json& p = acc.is_object() && acc.contains("profile") ? acc["profile"] : json();
  if (p.is_object()) {
    for (const char* k : {"trophies", "currentAvatar", "coins", "currentTitle", "level"}) {
      if (p.contains(k)) d[k] = p[k];
    }
    if (p.contains("nametoview") && p["nametoview"].is_string() &&
        !p["nametoview"].get<std::string>().empty())
      d["nametoview"] = p["nametoview"];
  }
  if (acc.is_object() && acc.contains("picture") && acc["picture"].is_string())
    d["picture"] = acc["picture"];
  return d;
}

// One shape for a member, used both in the list a route returns and in the onActorJoin push, so
// the two stay alike.
json entryOf(State& state, const std::string& rid, const Member& m) {
  return json{
      {"uid", m.uid}, {"rid", rid}, {"name", m.name}, {"details", detailsOf(state, m.uid, m.name)}};
}

// The index operator would add an empty party for an unknown id, so callers pass only an id they
// have just made or found.
json memberList(State& state, const std::string& rid) {
  json out = json::array();
  for (const Member& m : partiesOf(state).byRid[rid])
    out.push_back(entryOf(state, rid, m));
  return out;
}

// A player without a live session is skipped; the push is not kept for later.
void pushTo(Request& req, const std::string& uid, const std::string& route, const json& body) {
  if (auto s = req.server.sessionOf(uid)) s->push(route, body);
}

// Takes the player out of its party; the ones left get a "k" push.
void leave(Request& req, const std::string& uid) {
  Parties& parties = partiesOf(req.state);
  auto it = parties.ridOf.find(uid);
  if (it == parties.ridOf.end()) return;
  // Copied first, because the next line destroys the string the iterator points to.
  const std::string rid = it->second;
  parties.ridOf.erase(it);
  auto& members = parties.byRid[rid];
  members.erase(
      std::remove_if(members.begin(), members.end(), [&](const Member& m) { return m.uid == uid; }),
      members.end());
  // Runs after the removal, so the player who left gets no push about itself.
  for (const Member& m : members)
    pushTo(req, m.uid, "onChat", json{{"k", uid}});
  // An empty party is dropped at once, so its id can no longer be joined. The members reference is
  // dead after this and must not be used.
  if (members.empty()) parties.byRid.erase(rid);
}

// Every member into one waiting room of the game engine; the party itself ends when `migrate`.
void startGame(Request& req, bool migrate) {
  const std::string uid = uidOf(req);
  Parties& parties = partiesOf(req.state);
  auto it = parties.ridOf.find(uid);
  // A game needs a party of at least two. Otherwise only the caller hears of it, by the "al" push,
  // and nothing changes.
  if (it == parties.ridOf.end() || parties.byRid[it->second].size() < 2) {
    pushTo(req, uid, "onChat", json{{"al", true}});
    return;
  }
  const std::string rid = it->second;
  // A copy, since the party may be erased below while this list is still being walked.
  const std::vector<Member> members = parties.byRid[rid];
  auto rooms = game::roomsOf(req.server, req.state);
  game::Room* room = nullptr;
  for (const Member& m : members) {
    room = &rooms->join(m.uid, json{{"username", m.name}});
  }
  if (!room) return;
  // The users come from the room that the last join returned, not from the party list, so they
  // carry the details the room holds.
  json users = json::array();
  for (const auto& p : room->players)
    users.push_back(json{{"uid", p.uid}, {"details", p.details}});
  json push{{"tl", true}, {"users", users}};
  if (migrate) push["migrate"] = true;
  for (const Member& m : members) {
    // With migrate both maps lose the party: each uid here, the member list after the loop.
    // Without it the party stays and can start another game.
    if (migrate) parties.ridOf.erase(m.uid);
    pushTo(req, m.uid, "onChat", push);
  }
  if (migrate) parties.byRid.erase(rid);
}

// A scripted player takes every party invite relayed to it: it joins at once, as a join would.
void scriptedAccepts(Request& req, const json& relay) {
  // Anything but a "pi" message passes without effect, and so does an invite to a player not
  // marked scripted, to an unknown or full party, or to someone already in one. None of these
  // cases is reported.
  if (!relay.is_object() || textOr(relay, "msgType", "") != "pi") return;
  const std::string to = textOr(relay, "friendUid", "");
  const json& all = req.state.data["accounts"];
  if (!all.is_object() || !all.contains(to) || all[to].value("scripted", false) != true) return;
  Parties& parties = partiesOf(req.state);
  auto it = parties.byRid.find(textOr(relay, "rid", ""));
  if (it == parties.byRid.end() || it->second.size() >= kMaxMembers) return;
  if (parties.ridOf.count(to)) return;  // already in a party
  // The uid stands in as the name, so it is what shows when the profile has none.
  const json d = detailsOf(req.state, to, to);
  Member joined{to, d["nametoview"].is_string() ? d["nametoview"].get<std::string>() : to};
  for (const Member& m : it->second)
    pushTo(req, m.uid, "onActorJoin", entryOf(req.state, it->first, joined));
  // Added only after the pushes, so the newcomer is not told of its own joining. Both maps are
  // set, as in joinParty.
  it->second.push_back(joined);
  parties.ridOf[to] = it->first;
}

}  // namespace

void registerPartyRoutes(RouteTable& table) {
  // Registered after the friends handler: its relay carries the invite, then scripted players
  // answer it.
  RouteHandler relay = table.find("connector.friendsHandler.msgDifferentiator");
  // The handler found here is kept inside the new one and runs first, so the invite goes out
  // before the scripted player joins. Its reply is returned unchanged. With no such handler the
  // route is not added.
  if (relay) {
    table.add("connector.friendsHandler.msgDifferentiator",
              [relay](Request& req) -> std::optional<json> {
                auto reply = relay(req);
                scriptedAccepts(req, req.body);
                return reply;
              });
  }
  table.add("connector.roomHandler.createParty", [](Request& req) -> std::optional<json> {
    const std::string uid = uidOf(req);
    if (uid.empty()) return json{{"code", 500}, {"error", "no player on this link"}};
    // The old party is left before the new one is made; otherwise ridOf would move on while the
    // old list still held the player.
    leave(req, uid);
    Parties& parties = partiesOf(req.state);
    // The first party is "party1", the next "party2".
    const std::string rid = "party" + std::to_string(parties.next++);
    parties.byRid[rid].push_back(Member{uid, textOr(req.body, "username", uid)});
    parties.ridOf[uid] = rid;
    return memberList(req.state, rid);
  });
  table.add("connector.roomHandler.joinParty", [](Request& req) -> std::optional<json> {
    const std::string uid = uidOf(req);
    if (uid.empty()) return json{{"code", 500}, {"error", "no player on this link"}};
    const std::string rid = textOr(req.body, "rid", "");
    Parties& parties = partiesOf(req.state);
    auto it = parties.byRid.find(rid);
    // A party that is gone or full answers with no members.
    if (it == parties.byRid.end() || it->second.empty() || it->second.size() >= kMaxMembers)
      return json::array();
    // Only a move from another party leaves it. Joining the party one is already in must not, or
    // the others would see the player go and come back.
    if (parties.ridOf.count(uid) && parties.ridOf[uid] != rid) leave(req, uid);
    // leave() may have erased a party from this map, so the target is looked up afresh.
    it = parties.byRid.find(rid);
    if (it == parties.byRid.end()) return json::array();
    auto& members = it->second;
    // A repeated join adds no second entry and sends no push; the caller just gets the current
    // list.
    const bool already =
        std::any_of(members.begin(), members.end(), [&](const Member& m) { return m.uid == uid; });
    if (!already) {
      std::string name = uid;
      const json d = detailsOf(req.state, uid, uid);
      if (d["nametoview"].is_string()) name = d["nametoview"].get<std::string>();
      Member joined{uid, name};
      for (const Member& m : members)
        pushTo(req, m.uid, "onActorJoin", entryOf(req.state, rid, joined));
      members.push_back(joined);
      parties.ridOf[uid] = rid;
    }
    return memberList(req.state, rid);
  });
  // Leaving without being in a party also answers 200, since leave() then does nothing.
  table.add("connector.roomHandler.leaveParty", [](Request& req) -> std::optional<json> {
    leave(req, uidOf(req));
    return json{{"code", 200}};
  });
  // The reply is 200 even when the party is too small; the outcome reaches the players by push.
  // The party lives on after this start, while migrateToNormal ends it.
  table.add("connector.roomHandler.startPartyGame", [](Request& req) -> std::optional<json> {
    startGame(req, false);
    return json{{"code", 200}};
  });
  table.add("connector.roomHandler.migrateToNormal", [](Request& req) -> std::optional<json> {
    startGame(req, true);
    return json{{"code", 200}};
  });
}

}  // namespace pictorio::server
