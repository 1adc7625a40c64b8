// The room's clock: what each phase pushes on each tick, and how one phase leads to the next.
// Waiting (bots join) -> Countdown ("t") -> "ps" -> Starting ("s") -> per turn: Choosing ("w",
// "ct") -> Drawing ("st", "gt", "d", "g") -> Result ("am", then "te") -> ... -> Ending ("et")
// -> "e".
#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "pictorio_server/GameRooms.hpp"
#include "pictorio_server/RouteTable.hpp"
#include "pictorio_server/Server.hpp"

namespace pictorio::server::game {

using nlohmann::json;

namespace {

// Runs a room as a state machine that moves on one timer tick at a time. Each tick finds the room
// by id, acts on its phase, and schedules the next tick while the room is still registered. The
// room's clock is reused by several phases, so each transition sets it anew, while a drawing turn
// counts on its own seconds. Choosing a drawer resets the turn, and the result step either starts
// the next turn or pays rewards and begins the ending. Along the way each present player's saved
// game entry is refreshed for reconnection.
constexpr int kNoDrawerSeconds = 10;
constexpr int kWordPrices[] = {20, 40, 60};

// Bots count as guessers, while the drawer and those who left don't. With no one else remaining
// the answer is true, which ends the turn.
bool everyoneGuessed(const Room& room) {
  for (const auto& p : room.players) {
    if (p.uid != room.turn.drawer && !p.left && !p.guessed) return false;
  }
  return true;
}

}  // namespace

void Rooms::tick(int id) {
  auto it = rooms_.find(id);
  if (it == rooms_.end()) return;
  // Finishing the game erases the room from the registry in the middle of this call. This extra
  // owner keeps the reference valid until the tick returns.
  std::shared_ptr<Room> keep = it->second;
  Room& room = *keep;
  const Settings& s = room.settings;
  // A held clock keeps the waiting room open and a turn running (a bot drawer still draws);
  // the countdown, the word choice and the results go on.
  const bool held = clockHeld();
  switch (room.phase) {
    case Phase::Waiting: {
      if (held) break;
      ++room.clock;
      const int wait = std::max(1, s.waitSeconds);
      // Spreads the bots evenly over the wait, with products in place of a division. For a wait of
      // 10 and 4 bots, the test passes at clock 2, 4, 6 and 8. A short wait can let several in on
      // one tick, hence the loop.
      while (room.botsJoined < s.bots && static_cast<int>(room.players.size()) < s.maxPlayers &&
             room.clock * (s.bots + 1) >= (room.botsJoined + 1) * wait)
        addBot(room);
      // A full room starts at once.
      const bool full = static_cast<int>(room.players.size()) >= s.maxPlayers;
      // With a lone player the clock runs on past the wait, and the countdown begins on the first
      // tick that finds two players.
      if ((room.clock >= s.waitSeconds || full) && room.players.size() >= 2) enterCountdown(room);
      break;
    }
    case Phase::Countdown:
      // A countdown of 3 pushes 3, 2 and 1, and the tick after that announces the start.
      if (room.clock <= 0) {
        pushRoom(room, json{{"ps", true}});
        room.phase = Phase::Starting;
        // The start delay replaces the usual tick interval, and the return skips the common
        // schedule below, which would otherwise add a second chain of ticks.
        schedule(room, s.startDelayMs);
        return;
      }
      pushRoom(room, json{{"t", room.clock}});
      --room.clock;
      break;
    case Phase::Starting:
      startGame(room);
      break;
    case Phase::Choosing: {
      Player* drawer = room.player(room.turn.drawer);
      // A bot makes no pick of its own: it goes with the word already set for the turn once its
      // thinking time has passed.
      if (drawer && drawer->bot && room.turn.elapsed >= s.botChooseSeconds) room.turn.chosen = true;
      // The test is for below zero, so the timer is also shown at 0. With 5 seconds to choose,
      // players see 5 down to 0 and the turn starts on the next tick.
      if (room.turn.chosen || room.clock < 0) {
        startTurn(room);
        break;
      }
      pushRoom(room, json{{"ct", true},
                          {"timer", room.clock},
                          {"dispTime", s.dispTime},
                          {"drawerUid", room.turn.drawer}});
      --room.clock;
      ++room.turn.elapsed;
      break;
    }
    case Phase::Drawing: {
      Turn& t = room.turn;
      if (held) {
        botsDraw(room);
        break;
      }
      --t.seconds;
      ++t.elapsed;
      Player* drawer = room.player(t.drawer);
      // Bots have no session, so they are left out of this test; a real drawer counts as gone
      // after leaving or while the link is down.
      const bool gone = drawer && !drawer->bot && (drawer->left || !server_.sessionOf(t.drawer));
      // Counts ticks in a row: a drawer who returns sets it back to zero. The countdown shown to
      // players runs from 9 to 0, and the turn ends on the tick that shows 0.
      t.absent = gone ? t.absent + 1 : 0;
      json tick = {{"gt", t.seconds}};
      if (t.absent > 0) tick["noDrawerTime"] = std::max(0, kNoDrawerSeconds - t.absent);
      pushRoom(room, tick);
      // Bots act before the end test, so a bot's correct guess that completes the room, or that
      // falls on the last second, still counts and ends the turn on this same tick.
      botsAct(room);
      if (t.seconds <= 0 || everyoneGuessed(room) || t.absent >= kNoDrawerSeconds) endTurn(room);
      break;
    }
    case Phase::Result:
      if (--room.clock <= 0) afterResult(room);
      break;
    case Phase::Ending:
      if (endHeld()) break;
      if (room.clock <= 0) {
        finish(room);
        // The room is closed by now, so no further tick is scheduled.
        return;
      }
      pushRoom(room, json{{"et", true}, {"timer", room.clock}});
      --room.clock;
      break;
    case Phase::Over:
      return;
  }
  // This is the one place where the ordinary phases continue the chain; a room erased during the
  // switch gets no new timer.
  if (rooms_.count(id)) schedule(room, s.tickMs);
}

void Rooms::enterCountdown(Room& room) {
  room.phase = Phase::Countdown;
  room.clock = room.settings.countdownSeconds;
}

// Lists bots and players who have left too. The fallbacks are JSON values, so a stored field
// passes through with its own type instead of being converted.
json Rooms::gameUsers(Room& room) {
  json users = json::array();
  for (const auto& p : room.players) {
    const json& d = p.details;
    users.push_back(json{{"uid", p.uid},
                         {"nametoview", p.name},
                         {"currentTitle", d.value("currentTitle", json("tl"))},
                         {"trophies", d.value("trophies", json(0))},
                         {"level", d.value("level", json(1))},
                         {"coins", d.value("coins", json(0))},
                         {"currentAvatar", d.value("currentAvatar", json("a20"))},
                         {"picture", d.value("picture", json(""))}});
  }
  return users;
}

void Rooms::startGame(Room& room) {
  room.order.clear();
  std::vector<std::string> once;
  for (const auto& p : room.players)
    once.push_back(p.uid);
  // The stable partition moves bots to the front and keeps the joining order within both groups.
  // The lookup can't fail, as the uids were just taken from the player list.
  if (room.settings.botsDrawFirst) {
    std::stable_partition(once.begin(), once.end(),
                          [&](const std::string& uid) { return room.player(uid)->bot; });
  }
  // The whole order is laid out in advance: players A and B with 2 rounds give A, B, A, B.
  for (int r = 0; r < room.settings.rounds; ++r)
    room.order.insert(room.order.end(), once.begin(), once.end());
  room.turnIndex = 0;
  shareRoom(room, true);
  pushRoom(room, json{{"s", true},
                      {"users", gameUsers(room)},
                      {"gameTime", room.settings.turnSeconds},
                      {"noOfRounds", room.settings.rounds}});
  enterChoosing(room);
}

void Rooms::enterChoosing(Room& room) {
  // A drawer who left is passed over.
  while (room.turnIndex < room.order.size()) {
    Player* p = room.player(room.order[room.turnIndex]);
    if (p && !p->left) break;
    ++room.turnIndex;
  }
  // With no drawer remaining the game goes directly to its ending, so after this call the room may
  // be in either phase.
  if (room.turnIndex >= room.order.size()) {
    room.phase = Phase::Ending;
    room.clock = room.settings.endSeconds;
    return;
  }
  // Discards the previous turn's guessers, drawing and offer. The drawer has to be set after this,
  // not before.
  room.turn = Turn{};
  room.turn.drawer = room.order[room.turnIndex];
  const auto& words = room.settings.wordList();
  const std::size_t n = words.size();
  // The pick depends on the room and turn, with no randomness. For room 2, turn index 3 and 10
  // words it is (6 + 12) % 10 = 8, so the offer is words 8, 9, 0 and 1. The next turn starts 4
  // further on, so neighbouring turns share no positions when the list has at least 8 words. The
  // list must not be empty, since its size is the divisor.
  const std::size_t first = (static_cast<std::size_t>(room.id) * 3 + room.turnIndex * 4) % n;
  json& o = room.turn.offer;
  o["dw"] = words[first % n];
  o["fw"] = words[(first + 1) % n];
  o["sw"] = words[(first + 2) % n];
  o["tw"] = words[(first + 3) % n];
  o["fc"] = kWordPrices[0];
  o["sc"] = kWordPrices[1];
  o["tc"] = kWordPrices[2];
  // Sets a word at once, so a turn that starts because the time ran out still has one.
  room.turn.word = o["dw"].get<std::string>();
  for (auto& p : room.players) {
    p.guessed = false;
    p.extended = false;
    p.hintPos = json::object();
  }
  room.phase = Phase::Choosing;
  room.clock = room.settings.wordChoiceSeconds;
  Player* drawer = room.player(room.turn.drawer);
  json body = {{"w", true}, {"Uid", room.turn.drawer}, {"DN", drawer ? drawer->name : "guest"}};
  // The room is told who is choosing but not the words on offer. Those are merged into a copy that
  // goes to a real drawer alone.
  pushRoom(room, body, room.turn.drawer);
  if (drawer && !drawer->bot) {
    json own = body;
    own.update(o);
    pushTo(drawer->uid, "onChat", own);
  }
  publish(room);
}

void Rooms::startTurn(Room& room) {
  Turn& t = room.turn;
  room.phase = Phase::Drawing;
  t.seconds = room.settings.turnSeconds;
  // The choosing phase used the same counter for the bot's thinking time, so it restarts here; the
  // bots' guesses are timed by it.
  t.elapsed = 0;
  Player* drawer = room.player(t.drawer);
  // The drawing is made from the word, so the word has to be final before this point.
  if (drawer && drawer->bot) t.botItems = botDrawing(t.word);
  pushRoom(room, json{{"st", true}, {"Uid", t.drawer}, {"gw", t.word}});
  // Comes after the phase change, because publish decides by phase whether to save the word and
  // drawing or the scores.
  publish(room);
}

void Rooms::endTurn(Room& room) {
  Turn& t = room.turn;
  json body = {{"am", true}, {"Word", t.word}, {"Did", t.drawer}};
  // Names just the first player who guessed; the field is absent when nobody did.
  if (!t.guessers.empty()) body["Gid"] = t.guessers.front();
  pushRoom(room, body);
  room.phase = Phase::Result;
  room.clock = room.settings.resultSeconds;
  // With no result time the next step runs at once instead of waiting for a tick. It may reset the
  // turn, so nothing may use the turn after it.
  if (room.clock <= 0) afterResult(room);
}

// The order matters: places are ranked first, the last turn then pays what the ranking wrote, and
// the score list reads the same values. Whether this is the last turn is read up front, before the
// index moves.
void Rooms::afterResult(Room& room) {
  const bool last = room.lastTurn();
  standingRewards(room);
  if (last) award(room);
  room.lastScore = scoreList(room);
  pushRoom(room, json{{"te", true}, {"score", room.lastScore}, {"gameOver", last}});
  if (last) {
    room.phase = Phase::Ending;
    room.clock = room.settings.endSeconds;
    publish(room);
    return;
  }
  ++room.turnIndex;
  enterChoosing(room);
}

// What each place in the standings earns: every turn end reports it, the last one pays it.
void Rooms::standingRewards(Room& room) {
  static constexpr int kTrophies[] = {10, 6, 3, 1, 1, 1, 1};
  static constexpr int kCoins[] = {50, 30, 20, 10, 10, 10, 10};
  std::vector<Player*> ranked;
  for (auto& p : room.players)
    ranked.push_back(&p);
  // Ties keep the order of the player list: of two players with 120 points at the top, the one
  // listed first is ranked first and earns 10 trophies, the other 6.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const Player* a, const Player* b) { return a->score > b->score; });
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    const std::size_t at = std::min<std::size_t>(i, std::size(kTrophies) - 1);
    // Overwrites the earlier values instead of adding to them, so the payout reflects the final
    // standings and not a sum over the turns.
    ranked[i]->details["wonTrophy"] = kTrophies[at];
    ranked[i]->details["wonCoins"] = kCoins[at];
  }
}

// The final rewards, credited to the real players' accounts.
void Rooms::award(Room& room) {
  // Players who left before the end are still paid. Only the account changes; the totals in the
  // room's own details stay as they were. A player with 100 coins who comes second ends with 130.
  for (auto& p : room.players) {
    json* acc = p.bot ? nullptr : account(p.uid);
    if (!acc || !(*acc)["profile"].is_object()) continue;
    json& prof = (*acc)["profile"];
    prof["coins"] = prof.value("coins", 0) + p.details.value("wonCoins", 0);
    prof["trophies"] = prof.value("trophies", 0) + p.details.value("wonTrophy", 0);
  }
}

// Keeps the order of the player list, not the ranking, and includes those who left. Rewards read
// as 0 until the first ranking has run.
json Rooms::scoreList(Room& room) {
  json list = json::array();
  for (const auto& p : room.players) {
    list.push_back(json{{"uid", p.uid},
                        {"score", p.score},
                        {"name", p.name},
                        {"trophy", p.details.value("wonTrophy", 0)},
                        {"coins", p.details.value("wonCoins", 0)}});
  }
  return list;
}

void Rooms::finish(Room& room) {
  // The records need the player list and the last push needs the room's members, so both come
  // before the close.
  afterGame(*this, room);
  pushRoom(room, json{{"e", true}});
  close(room);
}

void Rooms::publish(Room& room) {
  json& games = state_.data["games"];
  if (!games.is_object()) games = json::object();
  const Turn& t = room.turn;
  for (const Player* p : room.real()) {
    // The entry is built from nothing and replaces the old one, so a drawing saved in one turn
    // doesn't linger in the next phase.
    json g = json::object();
    if (room.phase == Phase::Drawing || room.phase == Phase::Result) {
      g["currentGW"] = t.word;
      g["currentDrawer"] = t.drawer;
      if (!t.guessers.empty()) g["currentGuesser"] = t.guessers.front();
      if (!p->hintPos.empty()) g["hintPos"] = p->hintPos;
      g["drawData"] = t.drawData;
      // The drawer's device holds only its toolbar items: it gets the whole list back.
      if (p->uid == t.drawer) g["fullDrawData"] = true;
    } else {
      g["score"] = room.lastScore;
      g["gameOver"] = room.phase == Phase::Ending;
    }
    g["currentRound"] = room.turnIndex + 1;
    games[p->uid] = std::move(g);
  }
}

// Adds the items both to the turn, which publish copies from, and to the entries already saved, so
// a player who reconnects between two publishes misses nothing. With push off the items are
// recorded without being sent.
void Rooms::sendDraw(Room& room, const std::vector<std::string>& items, const std::string& except,
                     bool push) {
  if (items.empty()) return;
  json list = json::array();
  json& games = state_.data["games"];
  for (const auto& item : items) {
    room.turn.drawData.push_back(item);
    list.push_back(item);
  }
  for (const Player* p : room.real()) {
    // Entries saved outside a drawing or its result have no drawing list and are passed over.
    if (games.is_object() && games.contains(p->uid) && games[p->uid].contains("drawData")) {
      for (const auto& item : items)
        games[p->uid]["drawData"].push_back(item);
    }
  }
  // The items travel as one string holding a JSON array, not as a nested array.
  if (push) pushRoom(room, json{{"d", true}, {"data", list.dump()}}, except);
}

// Rewrites the whole member list from those still present, so calling it again after someone
// leaves is enough to drop them.
void Rooms::shareRoom(Room& room, bool open) {
  json& rooms = state_.data["drawRooms"];
  if (!rooms.is_object()) rooms = json::object();
  const std::string name = "room" + std::to_string(room.id);
  if (!open) {
    rooms.erase(name);
    return;
  }
  json members = json::array();
  for (const Player* p : room.real())
    members.push_back(p->uid);
  rooms[name] = std::move(members);
}

// Looks the key up without creating it. Just a JSON true holds the clock; a 1 or the text "true"
// doesn't.
bool Rooms::clockHeld() const {
  const auto it = state_.data.find("clockHeld");
  return it != state_.data.end() && *it == true;
}

bool Rooms::endHeld() const {
  const auto it = state_.data.find("endHeld");
  return it != state_.data.end() && *it == true;
}

// A bot drawer finishes its drawing within the first two thirds of the turn.
void Rooms::botsDraw(Room& room) {
  Turn& t = room.turn;
  if (t.botSent >= t.botItems.size()) return;
  // Rounds the batch size up so that the drawing fits in the span. A turn of 60 seconds gives 40
  // ticks; 100 items then go out 3 at a time and are done after 34.
  const int span = std::max(1, room.settings.turnSeconds * 2 / 3);
  const std::size_t per = (t.botItems.size() + span - 1) / span;
  std::vector<std::string> batch;
  for (std::size_t i = 0; i < per && t.botSent < t.botItems.size(); ++i)
    batch.push_back(t.botItems[t.botSent++]);
  sendDraw(room, batch, "");
}

void Rooms::botsAct(Room& room) {
  Turn& t = room.turn;
  const Settings& s = room.settings;
  botsDraw(room);
  const auto& words = s.wordList();
  // The first bot that isn't drawing is the one that will guess the word this turn; other bots go
  // on guessing wrong.
  const Player* correct = nullptr;
  for (const auto& p : room.players) {
    if (p.bot && p.uid != t.drawer) {
      correct = &p;
      break;
    }
  }
  // For a turn of 60 seconds and 50 percent this is 30, so the bot guesses right once 30 seconds
  // have passed. The floor of 1 covers very short turns and 0 percent.
  const int correctAt = std::max(1, s.turnSeconds * s.botCorrectAtPercent / 100);
  int k = 0;
  for (auto& p : room.players) {
    if (!p.bot || p.uid == t.drawer || p.guessed) continue;
    ++k;
    if (&p == correct && t.elapsed >= correctAt) {
      correctGuess(room, p);
      continue;
    }
    // The bot's number shifts its rhythm so that bots don't all speak together. With a guess every
    // 5 seconds, the first speaks at 3, 8 and 13, the second at 1, 6 and 11.
    if ((t.elapsed + 2 * k) % s.botGuessEverySeconds == 0) {
      std::string wrong = words[(t.elapsed + k) % words.size()];
      // Steps one word further when the pick happens to be the answer.
      if (wrong == t.word) wrong = words[(t.elapsed + k + 1) % words.size()];
      pushRoom(room, json{{"g", 0}, {"Uid", p.uid}, {"pt", wrong}, {"name", p.name}});
    }
  }
}

// Doesn't check whether the player has already guessed; the caller has to, or the points would be
// given twice.
void Rooms::correctGuess(Room& room, Player& p) {
  Turn& t = room.turn;
  const int full = std::max(1, room.settings.turnSeconds);
  const int left = std::clamp(t.seconds, 0, full);
  p.guessed = true;
  // Faster guesses earn more: with 45 of 60 seconds left it is 10 + 4050 / 60 = 77, rounded down.
  // The clamp above keeps the result between 10 and 100 even when the turn has more time left than
  // its normal length.
  p.score += 10 + 90 * left / full;
  // The drawer earns this for each player who guesses, so a drawing that more people recognise
  // pays more.
  if (Player* d = room.player(t.drawer)) d->score += 10;
  // Guessers are kept in order of arrival, since the first is reported at the turn's end and in
  // the saved games.
  t.guessers.push_back(p.uid);
  pushRoom(room, json{{"g", 1}, {"Uid", p.uid}, {"name", p.name}, {"pt", "guessed"}});
  publish(room);
}

}  // namespace pictorio::server::game
