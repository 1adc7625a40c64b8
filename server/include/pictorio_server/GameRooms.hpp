#pragma once

// The stand-in's game engine: in-memory rooms of real players and scripted bots, played on one
// clock per room. Everything here runs on the server's thread.

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace pictorio::server {

class Server;
class Session;
struct State;

namespace game {

// Timings and prices; state.data["gameSettings"] overrides any of them (same names), so tests
// run whole games in seconds. The defaults are the game's own.
struct Settings {
  int tickMs = 1000;           // one second of every game clock
  int waitSeconds = 8;         // the room stays open for players before the countdown
  int countdownSeconds = 10;   // "t" pushes
  int startDelayMs = 1500;     // "ps" to "s", while the client changes scene
  int bots = 3;                // scripted players added to each room
  int rounds = 1;              // every player draws once per round
  int turnSeconds = 60;        // "gt" from here down to 0
  int wordChoiceSeconds = 20;  // "ct" from here down to 0
  int dispTime = 15;           // the board hands over to the word panel at this "ct"
  int resultSeconds = 3;       // "am" to "te"
  int endSeconds = 10;         // "et" after the last turn, then "e"
  int extendSeconds = 20;      // added by an extra time
  int hintPrice = 100;
  int extendPrice = 50;
  int botChooseSeconds = 3;      // a bot chooser takes its word after this
  int botGuessEverySeconds = 6;  // a bot's wrong guesses come this often
  int botCorrectAtPercent = 50;  // one bot guesses right after this share of the turn
  int maxPlayers = 7;
  bool botsDrawFirst = false;      // the drawing order puts the scripted players first
  std::vector<std::string> words;  // the words offered, in place of the bots' own list

  const std::vector<std::string>& wordList() const;

  static Settings from(const nlohmann::json& overrides);
};

struct Player {
  std::string uid;
  std::string name;
  nlohmann::json
      details;  // trophies, currentAvatar, coins, currentTitle, level, picture, nametoview
  bool bot = false;
  bool left = false;  // left the game; keeps its score
  int score = 0;
  // This turn.
  bool guessed = false;
  nlohmann::json hintPos = nlohmann::json::object();  // "1", "2": {positionOfGw, character}
  bool extended = false;
};

enum class Phase { Waiting, Countdown, Starting, Choosing, Drawing, Result, Ending, Over };

struct Turn {
  std::string drawer;
  std::string word;
  nlohmann::json offer = nlohmann::json::object();  // dw, fw, sw, tw, fc, sc, tc
  bool chosen = false;
  int seconds = 0;                                    // left on the running clock
  int elapsed = 0;                                    // seconds since the turn began
  std::vector<std::string> guessers;                  // correct guessers, in order
  nlohmann::json drawData = nlohmann::json::array();  // packed items, in order
  std::vector<std::string> botItems;                  // a bot drawer's items still to send
  std::size_t botSent = 0;
  int absent = 0;  // seconds the drawer's link has been gone
};

struct Room {
  int id = 0;
  Settings settings;
  Phase phase = Phase::Waiting;
  int clock = 0;  // seconds spent in the phase, or left on a countdown
  std::vector<Player> players;
  std::vector<std::string> order;  // drawers, turn by turn
  std::size_t turnIndex = 0;
  Turn turn;
  int botsJoined = 0;
  nlohmann::json lastScore = nlohmann::json::array();  // of the latest "te"

  Player* player(const std::string& uid);
  std::vector<const Player*> real() const;
  bool lastTurn() const { return turnIndex + 1 >= order.size(); }
};

class Rooms {
 public:
  Rooms(Server& server, State& state) : server_(server), state_(state) {}

  // The room of a player, or null.
  Room* roomOf(const std::string& uid);
  // Puts a real player into an open room (or a new one); answers the room.
  Room& join(const std::string& uid, const nlohmann::json& options);
  void leave(const std::string& uid);

  // Pushes one "onChat" body to every real player of the room (but `except`).
  void pushRoom(Room& room, const nlohmann::json& body, const std::string& except = "");
  void pushTo(const std::string& uid, const std::string& route, const nlohmann::json& body);

  // In-turn actions of a player.
  nlohmann::json selectWord(const std::string& uid, const nlohmann::json& body);
  void guess(const std::string& uid, const nlohmann::json& body);
  nlohmann::json hint(const std::string& uid, const nlohmann::json& body);
  // One draw notify: kept for reconnection, extra time applied, and relayed to the room unless
  // another route file relays it (`relayed`).
  void drawItem(const std::string& uid, const nlohmann::json& message, bool relayed = false);

  Server& server() { return server_; }
  State& state() { return state_; }
  // The account record of a real player (coins, rewards), or null.
  nlohmann::json* account(const std::string& uid);

  // The room's clock: one step per tick, each phase in one place (gameTurns.cpp).
  void tick(int roomId);
  void schedule(Room& room, int ms);
  // What a reconnecting player gets back (state.data["games"][uid]).
  void publish(Room& room);
  void close(Room& room);

 private:
  void enterCountdown(Room& room);
  void startGame(Room& room);
  void enterChoosing(Room& room);
  void startTurn(Room& room);
  void endTurn(Room& room);
  void afterResult(Room& room);
  void finish(Room& room);
  void botsAct(Room& room);
  void botsDraw(Room& room);
  // state.data["clockHeld"]: tests hold every room's clock while they look at a phase.
  bool clockHeld() const;
  // state.data["endHeld"]: the game's end stays up (no "et" countdown, no "e") until released.
  bool endHeld() const;
  void correctGuess(Room& room, Player& p);
  void sendDraw(Room& room, const std::vector<std::string>& items, const std::string& except,
                bool push = true);
  // state.data["drawRooms"]["room<id>"]: the real players of a running game, for the relay.
  void shareRoom(Room& room, bool open);
  void standingRewards(Room& room);
  void award(Room& room);
  nlohmann::json scoreList(Room& room);
  nlohmann::json gameUsers(Room& room);
  void addBot(Room& room);

  Server& server_;
  State& state_;
  std::map<int, std::shared_ptr<Room>> rooms_;
  std::map<std::string, int> roomOfUid_;
  int nextId_ = 1;
  std::weak_ptr<Rooms> self_;
  friend std::shared_ptr<Rooms> roomsOf(Server&, State&);
};

// The engine of this server instance, made on first use.
std::shared_ptr<Rooms> roomsOf(Server& server, State& state);

// The other real players' links in the room of uid (for relays); empty when uid is in none.
std::vector<std::shared_ptr<Session>> roomPeers(Server& server, State& state,
                                                const std::string& uid);

// At a game's end, before its "e": the players' records and the post-game chat's bots.
void afterGame(Rooms& rooms, const Room& room);

// Bots' word list and drawings.
std::vector<std::string> botWords();
// A drawing of the word as packed draw items, in drawing order.
std::vector<std::string> botDrawing(const std::string& word);
// One packed draw item (18 characters) of a draw message.
std::string packDrawMessage(const nlohmann::json& message);

}  // namespace game
}  // namespace pictorio::server
