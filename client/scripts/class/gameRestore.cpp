// The game screen rebuilt from the server's reply after a reconnection: the between-turn board,
// or the running turn with its hinted letters and the drawing so far.
#include <cctype>
#include <engine/core/Console.hpp>

#include "scripts/class/drawClass.hpp"
#include "scripts/class/gameClass.hpp"
#include "scripts/class/gamePlayParts.hpp"

namespace client {

using nlohmann::json;
using namespace game_parts;

// Restores one of two states: a reply with a score rebuilds the board between turns, and otherwise
// one with currentGW rebuilds the running turn. When a reply holds both, the score wins.
void gameClass::reconnection(const json& reply) {
  const json own = json(ownUid());
  // The drawing, word and drawer are read before clearAfterEveryRound, because the check further
  // down has to compare the reply with the turn as it stood before the reset.
  auto old = dispatch_._drawTable();
  const std::string oldWord = turnWord_;
  const json oldDrawer = field(_gameState, "drawer");
  _picSave = false;
  clearAfterEveryRound();
  if (present(reply, "currentGuesser")) GameStateData_setcurrentGuesser(reply["currentGuesser"]);
  if (present(reply, "score")) {
    setScore(reply["score"]);
    clearAfterEveryRound();
    createText();
    if (field(reply, "gameOver") == true)
      createInterScoreBoard(json{{"showReward", true}});
    else
      createInterScoreBoard(json::object());
  } else if (present(reply, "currentGW")) {
    const json turn = {{"gw", reply["currentGW"]}};
    removeWordButtons();
    createText();
    if (own == field(reply, "currentDrawer")) {
      playerWhoGoingtoDraw(turn);
    } else {
      playerWhoGoingtoGuess(turn);
      if (present(reply, "hintPos"))
        reconnectionHintPos(json{{"hintPos", reply["hintPos"]}, {"currentGW", reply["currentGW"]}});
    }
    // Runs after the turn is set up, so a currentGuesser taken from the reply above does not
    // outlast this branch: a running turn starts with none.
    GameStateData_setcurrentGuesser(nullptr);
    if (present(reply, "drawData")) {
      // The strokes held locally go in first and the resent ones follow, which keeps the drawing
      // order.
      if (old) reconnectDrawData(json(*old));
      reconnectDrawData(reply["drawData"]);
    } else if (old && oldWord == textOr(reply["currentGW"], "") &&
               oldDrawer == field(reply, "currentDrawer")) {
      // The same turn as before the drop and nothing resent: keep the drawing we had.
      reconnectDrawData(json(*old));
    }
  } else {
    engine::print("gameClass: reconnect reply with neither a score nor a turn; nothing restored");
  }
  if (present(reply, "currentDrawer")) GameStateData_setcurrentDrawer(reply["currentDrawer"]);
}

// Rebuilds the letter pattern with one cell per byte of the word. For "ice cream" with hint "1" at
// position 4 and character "c", cell 4 changes from "_ " to "C " and count becomes 1.
void gameClass::reconnectionHintPos(const json& params) {
  const std::string word = textOr(field(params, "currentGW"), "");
  std::vector<std::string> cells;
  for (char c : word)
    cells.push_back(c == ' ' ? "  " : "_ ");
  const json hints = field(params, "hintPos");
  // The count follows the presence of the keys, so a hint whose position is rejected below still
  // counts as used. Key "2" is tested last and therefore decides when both are there.
  if (hints.is_object() && hints.contains("1")) count = 1;
  if (hints.is_object() && hints.contains("2")) count = 2;
  for (const char* key : {"1", "2"}) {
    const json entry = field(hints, key);
    const auto pos = number(field(entry, "positionOfGw"));
    if (!pos) continue;
    // Positions are per byte, as the server counts them.
    if (*pos < 0 || *pos >= static_cast<double>(cells.size()) ||
        *pos != static_cast<double>(static_cast<long long>(*pos))) {
      engine::print("gameClass: restored hint outside the word; no letter shown");
      continue;
    }
    std::string cell = textOr(field(entry, "character"), "");
    for (char& c : cell)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The trailing space keeps a revealed letter as wide in characters as the "_ " it replaces.
    cells[static_cast<std::size_t>(*pos)] = cell + " ";
  }
  arr = cells;
  if (auto w = word_to_guess.lock()) w->setText(joinedPattern());
  // Compared after count is restored, so a player who had already used up the hints gets the cover
  // back.
  if (limit <= count) showHintCover();
}

void gameClass::reconnectDrawData(const json& list) {
  dispatch_.reconnectDrawData(list);
}

}  // namespace client
