// Rooms of the stand-in's game engine: joining, leaving, the waiting room's bots, and the routes
// of the room and game handlers.
#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "pictorio_server/GameRooms.hpp"
#include "pictorio_server/RouteTable.hpp"
#include "pictorio_server/Server.hpp"

namespace pictorio::server {

using nlohmann::json;

namespace game {

namespace {

// Seats players in rooms, fills seats with bots, and takes players out again, with request
// handlers as the way in. One registry per server state owns the rooms by id and maps each real
// player's uid to a room id, so joining, leaving and closing have to keep both maps in step. A new
// room gets its first timer here; after that its tick reschedules itself until the room is closed.
// Handlers reach the registry through roomsOf on each request, which creates it the first time.
constexpr const char* kObjectKey = "gameRooms";
constexpr const char* kBotNames[] = {"Ava", "Milo", "Kiki", "Ravi", "Zoe", "Tom"};

// A missing key or a value that isn't a number gives the fallback. A fractional number is cut to
// its whole part, so 2.9 reads as 2.
int intOr(const json& o, const char* key, int fallback) {
  if (!o.is_object() || !o.contains(key) || !o[key].is_number()) return fallback;
  return o[key].get<int>();
}

// Starts from a full set of defaults and overlays the account's profile, so readers find each key
// present even for a bot, which passes a null account.
json detailsOf(const json* account, const std::string& name) {
  json d = {{"trophies", 0}, {"currentAvatar", "a20"}, {"coins", 0},        {"currentTitle", "tl"},
            {"level", 1},    {"picture", ""},          {"nametoview", name}};
  if (!account || !account->is_object()) return d;
  const json& p = (*account)["profile"];
  if (p.is_object()) {
    // These are copied with whatever JSON type the profile holds; only the name and the picture
    // are checked to be strings.
    for (const char* k : {"trophies", "currentAvatar", "coins", "currentTitle", "level"}) {
      if (p.contains(k)) d[k] = p[k];
    }
    if (p.contains("nametoview") && p["nametoview"].is_string() &&
        !p["nametoview"].get<std::string>().empty())
      d["nametoview"] = p["nametoview"];
  }
  if (account->contains("picture") && (*account)["picture"].is_string())
    d["picture"] = (*account)["picture"];
  return d;
}

json entryOf(const Player& p) {
  return json{{"uid", p.uid}, {"name", p.name}, {"details", p.details}};
}

}  // namespace

// Each field falls back to the default set in Settings, then some are bounded because later code
// depends on it: turnSeconds and botGuessEverySeconds are used as divisors, and maxPlayers stops
// at 7, the length of the reward tables.
Settings Settings::from(const json& o) {
  Settings s;
  s.tickMs = std::max(1, intOr(o, "tickMs", s.tickMs));
  s.waitSeconds = intOr(o, "waitSeconds", s.waitSeconds);
  s.countdownSeconds = intOr(o, "countdownSeconds", s.countdownSeconds);
  s.startDelayMs = intOr(o, "startDelayMs", s.startDelayMs);
  s.bots = std::clamp(intOr(o, "bots", s.bots), 0, 6);
  s.rounds = std::max(1, intOr(o, "rounds", s.rounds));
  s.turnSeconds = std::max(1, intOr(o, "turnSeconds", s.turnSeconds));
  s.wordChoiceSeconds = std::max(0, intOr(o, "wordChoiceSeconds", s.wordChoiceSeconds));
  s.dispTime = intOr(o, "dispTime", s.dispTime);
  s.resultSeconds = std::max(0, intOr(o, "resultSeconds", s.resultSeconds));
  s.endSeconds = std::max(0, intOr(o, "endSeconds", s.endSeconds));
  s.extendSeconds = intOr(o, "extendSeconds", s.extendSeconds);
  s.hintPrice = intOr(o, "hintPrice", s.hintPrice);
  s.extendPrice = intOr(o, "extendPrice", s.extendPrice);
  s.botChooseSeconds = intOr(o, "botChooseSeconds", s.botChooseSeconds);
  s.botGuessEverySeconds = std::max(1, intOr(o, "botGuessEverySeconds", s.botGuessEverySeconds));
  s.botCorrectAtPercent =
      std::clamp(intOr(o, "botCorrectAtPercent", s.botCorrectAtPercent), 0, 100);
  s.maxPlayers = std::clamp(intOr(o, "maxPlayers", s.maxPlayers), 2, 7);
  s.botsDrawFirst = o.is_object() && o.value("botsDrawFirst", false) == true;
  // Entries that are empty or not strings are dropped. If none remain, the list stays empty and
  // wordList falls back to the built-in words.
  if (o.is_object() && o.contains("words") && o["words"].is_array()) {
    for (const auto& w : o["words"]) {
      if (w.is_string() && !w.get<std::string>().empty()) s.words.push_back(w.get<std::string>());
    }
  }
  return s;
}

// The built-in list is made once, on the first call, and shared by all rooms. The result is a
// reference, so the Settings must outlive its use.
const std::vector<std::string>& Settings::wordList() const {
  static const std::vector<std::string> kOwn = botWords();
  return words.empty() ? kOwn : words;
}

// Finds bots and players who have left as well. The pointer leads into the player list, so it must
// not be kept across a join or a removal.
Player* Room::player(const std::string& uid) {
  for (auto& p : players) {
    if (p.uid == uid) return &p;
  }
  return nullptr;
}

// A player whose link dropped without leaving still counts here, and so keeps the room open;
// pushes to such a player find no session and are skipped.
std::vector<const Player*> Room::real() const {
  std::vector<const Player*> out;
  for (const auto& p : players) {
    if (!p.bot && !p.left) out.push_back(&p);
  }
  return out;
}

// The registry's weak link to itself is set before it is handed out, because schedule copies that
// link into its timers. Without it a timer could not reach the registry and no room would tick.
std::shared_ptr<Rooms> roomsOf(Server& server, State& state) {
  auto& slot = state.objects[kObjectKey];
  if (!slot) {
    auto rooms = std::make_shared<Rooms>(server, state);
    rooms->self_ = rooms;
    slot = rooms;
  }
  return std::static_pointer_cast<Rooms>(slot);
}

std::vector<std::shared_ptr<Session>> roomPeers(Server& server, State& state,
                                                const std::string& uid) {
  std::vector<std::shared_ptr<Session>> out;
  auto rooms = roomsOf(server, state);
  Room* room = rooms->roomOf(uid);
  if (!room) return out;
  for (const Player* p : room->real()) {
    if (p->uid == uid) continue;
    if (auto s = server.sessionOf(p->uid)) out.push_back(s);
  }
  return out;
}

// The pointer refers to the stored account itself, so writes through it change the saved state.
// Null means that the uid has no account, and callers have to check for it.
json* Rooms::account(const std::string& uid) {
  json& all = state_.data["accounts"];
  if (!all.is_object() || !all.contains(uid)) return nullptr;
  return &all[uid];
}

Room* Rooms::roomOf(const std::string& uid) {
  auto it = roomOfUid_.find(uid);
  if (it == roomOfUid_.end()) return nullptr;
  auto r = rooms_.find(it->second);
  return r == rooms_.end() ? nullptr : r->second.get();
}

void Rooms::pushTo(const std::string& uid, const std::string& route, const json& body) {
  if (auto s = server_.sessionOf(uid)) s->push(route, body);
}

void Rooms::pushRoom(Room& room, const json& body, const std::string& except) {
  for (const Player* p : room.real()) {
    if (p->uid != except) pushTo(p->uid, "onChat", body);
  }
}

// A player already in a waiting room gets that same room back and no second seat. In any later
// phase the player first leaves the old game, then is seated afresh.
Room& Rooms::join(const std::string& uid, const json& options) {
  if (Room* old = roomOf(uid)) {
    if (old->phase == Phase::Waiting) return *old;
    leave(uid);
  }
  Room* room = nullptr;
  // Bots take up seats in this count, and a room already in its countdown is not considered.
  for (auto& [id, r] : rooms_) {
    if (r->phase == Phase::Waiting &&
        static_cast<int>(r->players.size()) < r->settings.maxPlayers) {
      room = r.get();
      break;
    }
  }
  if (!room) {
    auto r = std::make_shared<Room>();
    r->id = nextId_++;
    // The settings are copied when the room is made, so a later change to them affects new rooms
    // and not this one.
    r->settings = Settings::from(state_.data["gameSettings"]);
    rooms_[r->id] = r;
    room = r.get();
    // This starts the room's single chain of ticks. Scheduling it again for each joining player
    // would make the clock run faster.
    schedule(*room, room->settings.tickMs);
  }
  Player p;
  p.uid = uid;
  json* acc = account(uid);
  std::string name = "Guest";
  if (options.is_object() && options.contains("username") && options["username"].is_string())
    name = options["username"].get<std::string>();
  p.details = detailsOf(acc, name);
  // A non-empty profile name wins over the username sent with the request: with username "Bo" and
  // profile name "Bob" the player appears as "Bob".
  p.name = p.details["nametoview"].is_string() ? p.details["nametoview"].get<std::string>() : name;
  // The others are told before the newcomer is added, so the newcomer gets no join notice about
  // itself.
  for (const Player* other : room->real())
    pushTo(other->uid, "onActorJoin", entryOf(p));
  room->players.push_back(p);
  roomOfUid_[uid] = room->id;
  return *room;
}

// The running count gives each bot its identity: in room 3 the second bot is "Gbot3x1", named
// Milo, with 17 trophies and avatar "a2". The count is raised after these uses and never lowered,
// so uids stay unique within the room. The "Gbot" prefix is also how the chat code tells bots from
// players.
void Rooms::addBot(Room& room) {
  Player b;
  b.bot = true;
  b.uid = "Gbot" + std::to_string(room.id) + "x" + std::to_string(room.botsJoined);
  b.name = kBotNames[room.botsJoined % (sizeof kBotNames / sizeof *kBotNames)];
  b.details = detailsOf(nullptr, b.name);
  b.details["trophies"] = 10 + 7 * room.botsJoined;
  b.details["currentAvatar"] = "a" + std::to_string(1 + room.botsJoined);
  ++room.botsJoined;
  for (const Player* p : room.real())
    pushTo(p->uid, "onActorJoin", entryOf(b));
  room.players.push_back(b);
}

// Before the game starts the player is removed outright. Later the entry stays and is marked as
// left, since the turn order and the scores still refer to it. The uid mapping goes first in both
// cases, which frees the player to join elsewhere.
void Rooms::leave(const std::string& uid) {
  Room* room = roomOf(uid);
  roomOfUid_.erase(uid);
  if (!room) return;
  if (room->phase == Phase::Waiting || room->phase == Phase::Countdown) {
    room->players.erase(std::remove_if(room->players.begin(), room->players.end(),
                                       [&](const Player& p) { return p.uid == uid; }),
                        room->players.end());
    for (const Player* p : room->real())
      pushTo(p->uid, "onActorLeave", json{{"uid", uid}});
  } else if (Player* p = room->player(uid)) {
    p->left = true;
    json& games = state_.data["games"];
    if (games.is_object()) games.erase(uid);
    shareRoom(*room, true);
  }
  // Bots alone don't keep a room open. After this call the room may be destroyed, so nothing may
  // use it.
  if (room->real().empty()) close(*room);
}

void Rooms::close(Room& room) {
  json& games = state_.data["games"];
  for (const auto& p : room.players) {
    if (games.is_object() && !p.bot) games.erase(p.uid);
    auto it = roomOfUid_.find(p.uid);
    // A player who left this room may already sit in another one. The id check keeps that newer
    // mapping: if the uid now maps to room 4, closing room 1 leaves it alone.
    if (it != roomOfUid_.end() && it->second == room.id) roomOfUid_.erase(it);
  }
  room.phase = Phase::Over;
  shareRoom(room, false);
  rooms_.erase(room.id);  // its pending tick finds nothing
}

// The timer holds a weak link and an id instead of pointers, so it neither keeps the registry
// alive nor touches a closed room. Ids count upwards and are not reused, so an old timer can't hit
// a newer room.
void Rooms::schedule(Room& room, int ms) {
  std::weak_ptr<Rooms> weak = self_;
  const int id = room.id;
  server_.after(ms, [weak, id] {
    if (auto self = weak.lock()) self->tick(id);
  });
}

}  // namespace game

namespace {

std::string uidOf(Request& req) {
  return req.session ? req.session->uid() : std::string();
}

}  // namespace

void registerGameRoutes(RouteTable& table) {
  using game::roomsOf;
  table.add("connector.roomHandler.joinRoom", [](Request& req) -> std::optional<json> {
    const std::string uid = uidOf(req);
    // A non-empty uid also proves that there is a session, which the push further down relies on.
    if (uid.empty()) return json{{"code", 500}, {"error", "no player on this link"}};
    auto rooms = roomsOf(req.server, req.state);
    const json options =
        req.body.is_object() && req.body.contains("options") ? req.body["options"] : json::object();
    game::Room& room = rooms->join(uid, options);
    // Built after the join, so the list includes the new player along with any bots already
    // seated.
    json users = json::array();
    for (const auto& p : room.players)
      users.push_back(json{{"uid", p.uid}, {"details", p.details}});
    // The reply builds the waiting room; the push does it again for a link that missed it.
    req.session->push("onChat", json{{"tl", true}, {"users", users}});
    return json{{"code", 200}, {"users", users}};
  });
  table.add("connector.roomHandler.leaveRoom", [](Request& req) -> std::optional<json> {
    const std::string uid = uidOf(req);
    roomsOf(req.server, req.state)->leave(uid);
    return json{{"code", 200}};
  });
  table.add("connector.gameHandler.selectGuessWord", [](Request& req) -> std::optional<json> {
    return roomsOf(req.server, req.state)->selectWord(uidOf(req), req.body);
  });
  // The reply is the same whatever the guess was; the outcome isn't reported through it.
  table.add("connector.gameHandler.patternGuessCheck", [](Request& req) -> std::optional<json> {
    roomsOf(req.server, req.state)->guess(uidOf(req), req.body);
    return json{{"code", 200}};
  });
  table.add("connector.gameHandler.hint", [](Request& req) -> std::optional<json> {
    return roomsOf(req.server, req.state)->hint(uidOf(req), req.body);
  });
  // A relay registered before this file carries the items to the room; the engine keeps them
  // for reconnection and applies extra time.
  RouteHandler relay = table.find("connector.gameHandler.draw");
  // The engine records the item before the relay runs and is told whether a relay exists. The
  // relay's own reply is discarded, and the route answers nothing.
  table.add("connector.gameHandler.draw", [relay](Request& req) -> std::optional<json> {
    roomsOf(req.server, req.state)->drawItem(uidOf(req), req.body, static_cast<bool>(relay));
    if (relay) relay(req);
    return std::nullopt;
  });
}

}  // namespace pictorio::server
