// What players do in a turn: choose the word, guess, buy a hint or extra time, draw.
#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <string>

#include "pictorio_server/GameRooms.hpp"
#include "pictorio_server/RouteTable.hpp"
#include "pictorio_server/Server.hpp"

namespace pictorio::server::game {

using nlohmann::json;

namespace {

// Applies a player's actions to the room they are in. Each method finds the room by uid, checks
// the phase and the player's role, and only then charges the account and changes the turn, so a
// refused action costs nothing. selectWord works while the word is being chosen, the other three
// while it is drawn. selectWord and hint answer the caller, whereas guess and drawItem ignore what
// is not allowed and send accepted lines or items on to the room.
constexpr std::size_t kMaxLine = 120;

json refused(const char* why) {
  return json{{"code", 500}, {"error", why}};
}

std::string lower(std::string s) {
  for (char& c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// A missing account, profile or number counts as no coins, so callers can pass a null account.
int coinsOf(json* acc) {
  if (!acc || !(*acc)["profile"].is_object()) return 0;
  const json& c = (*acc)["profile"]["coins"];
  return c.is_number() ? c.get<int>() : 0;
}

void setCoins(json* acc, int coins) {
  if (acc && (*acc)["profile"].is_object()) (*acc)["profile"]["coins"] = coins;
}

// Takes one of the free helps of the account's rewards; false when none is left.
bool takeReward(json* acc, const char* key) {
  if (!acc || !(*acc)["rewards"].is_object()) return false;
  json& n = (*acc)["rewards"][key];
  if (!n.is_number() || n.get<int>() <= 0) return false;
  n = n.get<int>() - 1;
  return true;
}

// Pays with a free help when asked and one is left, else with coins; false when neither.
bool pay(json* acc, bool useFree, const char* reward, int price) {
  // A free help is used up before any coins are touched, and then the balance does not matter.
  // Without an account the balance is 0, so only a price of 0 can be paid.
  if (useFree && takeReward(acc, reward)) return true;
  const int coins = coinsOf(acc);
  if (coins < price) return false;
  setCoins(acc, coins - price);
  return true;
}

}  // namespace

json Rooms::selectWord(const std::string& uid, const json& body) {
  Room* room = roomOf(uid);
  // The chosen flag makes the choice final: a second request in the same turn is refused before it
  // can charge again.
  if (!room || room->phase != Phase::Choosing || room->turn.drawer != uid || room->turn.chosen)
    return refused("no word to choose now");
  const json& offer = room->turn.offer;
  const json cID = body.is_object() && body.contains("cID") ? body["cID"] : json();
  const std::string dw = body.is_object() && body.contains("dw") && body["dw"].is_string()
                             ? body["dw"].get<std::string>()
                             : "";
  json* acc = account(uid);
  std::string word;
  // The number 0 takes the offer's own "dw" free of charge. The local dw is the word named in the
  // request and matters only for "free".
  if (cID == 0) {
    word = offer["dw"].get<std::string>();
  } else if (cID == "free") {
    for (const char* k : {"fw", "sw", "tw"}) {
      if (offer[k] == dw) word = dw;
    }
    // Tested before the reward is taken, so naming a word outside the three offered ones does not
    // use up a free swap.
    if (word.empty()) return refused("not an offered word");
    if (!takeReward(acc, "swapWordCount")) return json("NC");
  } else if (cID == 1 || cID == 2 || cID == 3) {
    static const char* kWords[] = {"fw", "sw", "tw"};
    static const char* kPrices[] = {"fc", "sc", "tc"};
    // Turns the choice into an index for both tables, which must keep the same order: 2 gives
    // index 1, the word "sw" at the price "sc".
    const int i = cID.get<int>() - 1;
    word = offer[kWords[i]].get<std::string>();
    if (!pay(acc, false, "", offer[kPrices[i]].get<int>())) return json("NC");
  } else {
    return refused("unknown choice");
  }
  // Reached only after payment has succeeded. The phase is not changed here.
  room->turn.word = word;
  room->turn.chosen = true;
  json reply = {{"totalCoins", coinsOf(acc)}};
  if (acc && (*acc)["rewards"].is_object()) reply["rewards"] = (*acc)["rewards"];
  return reply;
}

void Rooms::guess(const std::string& uid, const json& body) {
  Room* room = roomOf(uid);
  if (!room || room->phase != Phase::Drawing || !body.is_object()) return;
  Player* p = room->player(uid);
  if (!p || !body.contains("t") || !body["t"].is_string()) return;
  std::string text = trimmed(body["t"].get<std::string>());
  if (text.empty()) return;
  // Counts bytes, not letters, and is applied after trimming.
  if (text.size() > kMaxLine) text.resize(kMaxLine);
  json line = {{"g", 0}, {"Uid", uid}, {"pt", text}, {"name", p->name}};
  if (body.value("hintOrExtend", false) == true) {
    // Only the two notices the game sends travel as notices.
    if (text == "used a hint")
      line["hOrNot"] = 1;
    else if (text == "extended time")
      line["hOrNot"] = 0;
    else
      return;
    pushRoom(*room, line);
    return;
  }
  // The drawer and those who have guessed already know the word, so their lines are dropped before
  // they could give it away.
  if (uid == room->turn.drawer || p->guessed) return;
  // The whole line has to match, ignoring case: " House " is right for "house", but "a house" is
  // not. A correct line goes to correctGuess instead of being shown to the room as typed.
  if (lower(text) == lower(room->turn.word)) {
    correctGuess(*room, *p);
    return;
  }
  pushRoom(*room, line);
}

json Rooms::hint(const std::string& uid, const json& body) {
  Room* room = roomOf(uid);
  if (!room || room->phase != Phase::Drawing) return refused("no turn running");
  Player* p = room->player(uid);
  Turn& t = room->turn;
  if (!p || uid == t.drawer || p->guessed) return refused("no hint for this player");
  // Words of up to four characters allow one hint and longer ones two, with spaces counted: "tree"
  // has one, "house" and "ice cream" have two.
  const std::size_t limit = t.word.size() > 4 ? 2 : 1;
  const std::size_t used = p->hintPos.size();
  if (used >= limit) return refused("no hint left this turn");
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < t.word.size(); ++i) {
    if (t.word[i] == ' ') continue;
    bool shown = false;
    for (const auto& [k, h] : p->hintPos.items()) {
      if (h.value("positionOfGw", -1) == static_cast<int>(i)) shown = true;
    }
    if (!shown) open.push_back(i);
  }
  if (open.empty()) return refused("every letter is shown");
  const bool useFree = body.is_object() && body.value("useHint", false) == true;
  json* acc = account(uid);
  if (!pay(acc, useFree, "hintCount", room->settings.hintPrice)) return json("NC");
  // The letter follows from the hints used and the length of the uid, not from chance. With
  // "house" and a uid of seven characters, the first hint is 7 % 5 = 2, the "u"; the second is 14
  // % 4 = 2 among the letters still open, the "s".
  const std::size_t pos = open[(used * 7 + uid.size()) % open.size()];
  const std::string ch(1, t.word[pos]);
  p->hintPos[std::to_string(used + 1)] = json{{"positionOfGw", pos}, {"character", ch}};
  publish(*room);
  // The reply counts positions from 1, while hintPos stores them from 0.
  return json{{"i", pos + 1}, {"ch", ch}, {"totalCoins", coinsOf(acc)}};
}

void Rooms::drawItem(const std::string& uid, const json& message, bool relayed) {
  Room* room = roomOf(uid);
  if (!room || room->phase != Phase::Drawing || !message.is_object()) return;
  Player* p = room->player(uid);
  if (!p) return;
  // Extra time may be bought by any player in the room, not just the drawer, but not again while
  // extended is set. If payment fails, the item is not sent on either.
  if (message.value("ac", json()) == "ET") {
    if (p->extended) return;
    const bool useFree = message.value("useFreeExtend", false) == true;
    if (!pay(account(uid), useFree, "extendTimeCount", room->settings.extendPrice)) return;
    p->extended = true;
    room->turn.seconds += room->settings.extendSeconds;
  } else if (uid != room->turn.drawer) {
    return;
  }
  sendDraw(*room, {packDrawMessage(message)}, uid, !relayed);
}

}  // namespace pictorio::server::game
