// Around a game's results: appreciations between turns ("ia"), leaving a game from the score
// popup, the post-game chat relay with the bots' lines, and the record of a finished game.
#include <algorithm>
#include <optional>

#include "pictorio_server/GameRooms.hpp"
#include "pictorio_server/RouteTable.hpp"
#include "pictorio_server/Server.hpp"

namespace pictorio::server {

using nlohmann::json;

namespace {

constexpr const char* kPostGame = "postGame";  // state.data: bot uid -> {name, avatar, said}
constexpr const char* kBotLine = "Good game, well played!";

std::string uidOf(Request& req) {
  return req.session ? req.session->uid() : std::string();
}
std::string text(const json& body, const char* key) {
  return body.is_object() && body.contains(key) && body[key].is_string()
             ? body[key].get<std::string>()
             : std::string();
}
void pushTo(Request& req, const std::string& uid, const json& body) {
  if (auto s = req.server.sessionOf(uid)) s->push("onChat", body);
}
bool isBot(const std::string& uid) {
  return uid.rfind("Gbot", 0) == 0;
}

// Which phrase set suits the receiver: the drawing, the guess, the win, or a greeting.
int phraseSet(const game::Room& room, const std::string& receiver) {
  if (room.phase == game::Phase::Ending) {
    int top = 0;
    for (const auto& p : room.players)
      top = std::max(top, p.score);
    for (const auto& p : room.players)
      if (p.uid == receiver) return p.score == top ? 5 : 1;
    return 1;
  }
  if (room.turn.drawer == receiver) return 3;
  const auto& g = room.turn.guessers;
  if (std::find(g.begin(), g.end(), receiver) != g.end()) return 4;
  return 2;
}

// The bots of a game say their line once, to every real player of the chat.
void botsAnswer(Request& req, const json& uids) {
  json& known = req.state.data[kPostGame];
  if (!known.is_object()) return;
  std::vector<std::string> real;
  for (const json& u : uids)
    if (u.is_string() && !isBot(u.get<std::string>())) real.push_back(u.get<std::string>());
  int delay = 300;
  for (const json& u : uids) {
    if (!u.is_string() || !known.contains(u.get<std::string>())) continue;
    json& bot = known[u.get<std::string>()];
    if (bot.value("said", false)) continue;
    bot["said"] = true;
    json line = {{"msgType", "em"},
                 {"uid", u},
                 {"msg", kBotLine},
                 {"fromUserName", bot.value("name", "")},
                 {"friendAvatar", bot.value("avatar", "")},
                 {"friendsUid", uids}};
    Server* server = &req.server;
    for (const auto& to : real) {
      server->after(delay, [server, to, line] {
        if (auto s = server->sessionOf(to)) s->push("onChat", line);
      });
    }
    delay += 300;
  }
}

}  // namespace

namespace game {

// At a game's end: the real players' records count the game (and the winner's win), and the
// bots stay known to the post-game chat.
void afterGame(Rooms& rooms, const Room& room) {
  int top = 0;
  for (const auto& p : room.players)
    top = std::max(top, p.score);
  json& known = rooms.state().data[kPostGame];
  if (!known.is_object()) known = json::object();
  for (const auto& p : room.players) {
    if (p.bot) {
      known[p.uid] = {{"name", p.name}, {"avatar", p.details.value("currentAvatar", "a20")}};
      continue;
    }
    json* acc = rooms.account(p.uid);
    if (!acc) continue;
    json& stats = (*acc)["stats"];
    if (!stats.is_object()) stats = json::object();
    auto bump = [&stats](const char* key) {
      stats[key] = (stats[key].is_number() ? stats[key].get<int>() : 0) + 1;
    };
    bump("gamesCount");
    if (p.score == top && top > 0) bump("gamewonCount");
  }
}

}  // namespace game

void registerGameResultRoutes(RouteTable& table) {
  // The data handler counts the appreciation; the sender's room then sees it.
  if (RouteHandler counted = table.find("connector.dataBaseHandler.appreciationsCount")) {
    table.add("connector.dataBaseHandler.appreciationsCount",
              [counted](Request& req) -> std::optional<json> {
                std::optional<json> reply = counted(req);
                if (reply && reply->is_object() && reply->contains("sKMissMatch")) return reply;
                const std::string sender = uidOf(req);
                const std::string receiver = text(req.body, "uid");
                auto rooms = game::roomsOf(req.server, req.state);
                if (game::Room* room = rooms->roomOf(sender); room && !receiver.empty()) {
                  rooms->pushRoom(*room, json{{"ia", true},
                                              {"uidR", receiver},
                                              {"uidS", sender},
                                              {"exp", phraseSet(*room, receiver)}});
                }
                return reply;
              });
  }

  table.add("connector.gameHandler.forceQuitGame", [](Request& req) -> std::optional<json> {
    game::roomsOf(req.server, req.state)->leave(uidOf(req));
    return json{{"code", 200}};
  });

  // Party and post-game chat: every listed player gets the line, the sender included, with the
  // sender's uid.
  table.add("connector.friendsHandler.partyMessage", [](Request& req) -> std::optional<json> {
    json uids = req.body.is_object() ? req.body.value("friendsUid", json::array()) : json();
    if (!uids.is_array()) return json{{"code", 400}, {"error", "friendsUid required"}};
    json push = req.body;
    push["uid"] = uidOf(req);
    // The line names its sender's avatar as the chats read it.
    if (req.body.is_object() && req.body.contains("friendAvatar"))
      push["fA"] = req.body["friendAvatar"];
    for (const json& uid : uids) {
      if (uid.is_string()) pushTo(req, uid.get<std::string>(), push);
    }
    if (text(req.body, "msgType") == "em" && req.body.value("leftOrJoined", false) == true &&
        text(req.body, "msg").find(" has joined the chat") != std::string::npos)
      botsAnswer(req, uids);
    return json{{"sent", true}};
  });
}

}  // namespace pictorio::server
