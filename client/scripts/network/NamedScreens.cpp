/*
 * Lets the link drive screens that can only be called by operation name. namedScreenModule() picks
 * a wrapper by registry key; the wrapper keeps the screen module and, at each getter call, asks it
 * for its current instance. That instance is put in a Named* adapter, whose typed methods turn
 * into Module::call() with the arguments packed as JSON. Results come back the same way, and a
 * missing reply becomes a null value, a null group, false or an empty optional, depending on the
 * method.
 */
#include "scripts/network/NamedScreens.hpp"

#include <engine/core/Console.hpp>
#include <engine/display/DisplayObject.hpp>
#include <functional>
#include <map>

using nlohmann::json;

namespace {

// Shared base of the adapters. It holds a shared pointer, so the instance lives at least as long
// as an adapter made for it. `m_` must not be null, which live() ensures by building adapters only
// for an existing instance.
class Named {
 public:
  explicit Named(std::shared_ptr<client::Module> instance) : m_(std::move(instance)) {}

 protected:
  // Without `args` the operation receives an empty object, not null. No reply gives JSON null, so
  // a caller can't tell it from an operation that answered null.
  json op(const char* name, json args = json::object()) const {
    client::Call call;
    call.args = std::move(args);
    auto reply = m_->call(name, call);
    return reply ? reply->value : json();
  }
  // What an operation made, as a display group.
  DisplayGroupRef opGroup(const char* name) const {
    auto reply = m_->call(name, client::Call{});
    if (!reply) return nullptr;
    // The reply does not own what was made, so the lock gives null if the group is already gone.
    // The const is cast away because callers take a mutable group; an object of another type also
    // ends as null.
    auto made = std::const_pointer_cast<engine::Lifetime>(reply->made.lock());
    return std::dynamic_pointer_cast<engine::display::Group>(made);
  }
  std::shared_ptr<client::Module> m_;
};

// The strings must match the names the module exposes, so renaming a method here does not rename
// its operation. Interface methods with a default body that are not overridden, such as
// updateCoinsCount(), keep that empty body and never reach the module.
class NamedMainMenu : public MainMenuUiScreen, Named {
 public:
  using Named::Named;
  DisplayGroupRef getGroup() override { return opGroup("getGroup"); }
  void disableEnableButtons(bool enable) override { op("disableEnableButtons", enable); }
  void friendsCount() override { op("friendsCount"); }
  void partyCount() override { op("partyCount"); }
  void recentChatFun(const json& p) override { op("recentChatFun", p); }
};

class NamedLevelMap : public BackGroundScreen, Named {
 public:
  using Named::Named;
  void updateLevel() override { op("updateLevel"); }
};

class NamedFriends : public FriendsScreen, Named {
 public:
  using Named::Named;
  void transition() override { op("transition"); }
  void friends_list() override { op("friends_list"); }
  void chatCountFunc() override { op("chatCountFunc"); }
};

class NamedChat : public PrivateChatScreen, Named {
 public:
  using Named::Named;
  json friendUid() override { return op("friendUid"); }
  void removeMainGrp() override { op("removeMainGrp"); }
  void createMessage(const json& m, bool sound) override {
    // json::array keeps this a list in every case; a plain brace list may be read as an object
    // when its items look like key and value pairs. A message {"t":"hi"} with sound on is sent as
    // [{"t":"hi"}, true].
    op("createMessage", json::array({m, sound}));
  }
};

class NamedParty : public PartyDealer, Named {
 public:
  using Named::Named;
  void SetCurrentPartyDetails() override { op("SetCurrentPartyDetails"); }
  void onActorJoin(const json& e) override { op("onActorJoin", e); }
  void onActorLeave(const json& u) override { op("onActorLeave", u); }
  void setChat(const json& b) override { op("setChat", b); }
  void showPartyPopUp(const json& b) override { op("showPartyPopUp", b); }
};

class NamedPartyUi : public PartyUiScreen, Named {
 public:
  using Named::Named;
  void createMessage(const json& b, bool sound) override {
    op("createMessage", json::array({b, sound}));
  }
};

class NamedLobby : public LobbyScreen, Named {
 public:
  using Named::Named;
  void create() override { op("create"); }
  void createPlayers(int last, const json& rows) override {
    // The index comes first and the rows stay nested as one item: last = 2 with rows [a, b] is
    // sent as [2, [a, b]].
    op("createPlayers", json::array({last, rows}));
  }
  void COUNTDOWN(const json& b) override { op("COUNTDOWN", b); }
  void PREGAMESTART(const json& b) override { op("PREGAMESTART", b); }
  void onActorJoin(const json& e) override { op("onActorJoin", e); }
  void onActorLeave(const json& e) override { op("onActorLeave", e); }
  void destroy() override { op("destroy"); }
};

class NamedSwapWord : public SwapWordScreen, Named {
 public:
  using Named::Named;
  void timerFunction(const json& s) override { op("timerFunction", s); }
};

class NamedBoard : public InterScoreBoardScreen, Named {
 public:
  using Named::Named;
  void setCountDownText(const json& s, const json& d, const json& u) override {
    // Null arguments keep their place in the list, so the operation can read by position: 5
    // seconds with no other values is sent as [5, null, null].
    op("setCountDownText", json::array({s, d, u}));
  }
  void removeSelf() override { op("removeSelf"); }
  void appreciationPopUP(const json& p) override { op("appreciationPopUP", p); }
};

class NamedEndGame : public EndGameScreen, Named {
 public:
  using Named::Named;
  // The game passed in is dropped, since an operation's arguments are JSON; the operation has to
  // find the game by itself.
  void create(const std::shared_ptr<GameScreen>&) override { op("create"); }
  void destroy() override { op("destroy"); }
  // Only a JSON true counts. No reply, null or a number such as 1 gives false.
  bool boolcanSendChat() override { return op("boolcanSendChat") == true; }
  void createMessage(const json& b) override { op("createMessage", b); }
};

class NamedGame : public GameScreen, Named {
 public:
  using Named::Named;
  void removeWordButtons() override { op("removeWordButtons"); }
  void createText() override { op("createText"); }
  void playerWhoGoingtoDraw(const json& b) override { op("playerWhoGoingtoDraw", b); }
  void playerWhoGoingtoGuess(const json& b) override { op("playerWhoGoingtoGuess", b); }
  // A null uid is passed on as null arguments, which differs from the empty object sent by calls
  // that take no argument.
  void GameStateData_setcurrentGuesser(const json& u) override {
    op("GameStateData_setcurrentGuesser", u);
  }
  void GameStateData_setcurrentDrawer(const json& u) override {
    op("GameStateData_setcurrentDrawer", u);
  }
  void setScore(const json& s) override { op("setScore", s); }
  void clearAfterEveryRound() override { op("clearAfterEveryRound"); }
  void createInterScoreBoard(const json& p) override { op("createInterScoreBoard", p); }
  void guessed(const json& r) override { op("guessed", r); }
  void timer(const json& b) override { op("timer", b); }
  void gussedAnimation(const json& b) override { op("gussedAnimation", b); }
  void draw(const std::string& packed) override { op("draw", packed); }
  void chooseWord(const json& b) override { op("chooseWord", b); }
  void waitTillSelect(const json& b) override { op("waitTillSelect", b); }
  void disableDraw() override { op("disableDraw"); }
  void GameOver() override { op("GameOver"); }
  void reconnection(const json& r) override { op("reconnection", r); }
  std::optional<std::size_t> drawTableSize() override {
    json n = op("drawTableSize");
    // Tests the stored JSON type, not just the sign: the operation must answer with an unsigned
    // integer. Null, a missing reply or a value stored as a signed integer gives an empty
    // optional.
    if (n.is_number_unsigned()) return n.get<std::size_t>();
    return std::nullopt;
  }
};

// Makes a new adapter on each call, so two look-ups of the same screen give different pointers;
// don't compare them to tell screens apart. `module` must not be null.
template <class Adapter>
std::shared_ptr<Adapter> live(const std::shared_ptr<client::ScreenModule>& module) {
  auto instance = module->instance();
  return instance ? std::make_shared<Adapter>(instance) : nullptr;
}

void cannotBuild(const std::string& key) {
  engine::print("PomeloNetworker: screen " + key + " offers no builder the link can call");
}

struct MainMenuM : MainMenuUiModule {
  std::shared_ptr<client::ScreenModule> m;
  std::shared_ptr<MainMenuUiScreen> getInstace() override { return live<NamedMainMenu>(m); }
};
struct LevelMapM : BackGroundModule {
  std::shared_ptr<client::ScreenModule> m;
  std::shared_ptr<BackGroundScreen> getInstace() override { return live<NamedLevelMap>(m); }
};
struct FriendsM : FriendsModule {
  std::shared_ptr<client::ScreenModule> m;
  std::shared_ptr<FriendsScreen> getInstace() override { return live<NamedFriends>(m); }
};
struct ChatM : PrivateChatModule {
  std::shared_ptr<client::ScreenModule> m;
  std::shared_ptr<PrivateChatScreen> getInstace() override { return live<NamedChat>(m); }
};
struct PartyM : PartyDealerModule {
  std::shared_ptr<client::ScreenModule> m;
  std::shared_ptr<PartyDealer> getInstance() override { return live<NamedParty>(m); }
};
struct PartyUiM : PartyUiModule {
  std::shared_ptr<client::ScreenModule> m;
  std::shared_ptr<PartyUiScreen> getInstace() override { return live<NamedPartyUi>(m); }
};
struct LobbyM : LobbyModule {
  std::shared_ptr<client::ScreenModule> m;
  std::shared_ptr<LobbyScreen> getinstance() override { return live<NamedLobby>(m); }
  // An open lobby is handed back as it is, without calling its create(). Only when none is open
  // does this print the console line and answer null.
  std::shared_ptr<LobbyScreen> new_(DisplayGroupRef) override {
    if (auto open = getinstance()) return open;
    cannotBuild("LOBBY_CLASS");
    return nullptr;
  }
};
struct SwapWordM : SwapWordModule {
  std::shared_ptr<client::ScreenModule> m;
  std::shared_ptr<SwapWordScreen> getInstance() override { return live<NamedSwapWord>(m); }
};
struct BoardM : InterScoreBoardModule {
  std::shared_ptr<client::ScreenModule> m;
  std::shared_ptr<InterScoreBoardScreen> getInstance() override { return live<NamedBoard>(m); }
};
struct EndGameM : EndGameModule {
  std::shared_ptr<client::ScreenModule> m;
  std::shared_ptr<EndGameScreen> getInstacne() override { return live<NamedEndGame>(m); }
  // Unlike the lobby's new_(), this answers null even while an end screen is open; getInstacne()
  // is the way to reach that one.
  std::shared_ptr<EndGameScreen> new_(DisplayGroupRef) override {
    cannotBuild("END_GAME_CLASS");
    return nullptr;
  }
};
struct GameM : GameModule {
  std::shared_ptr<client::ScreenModule> m;
  std::shared_ptr<GameScreen> getInstance() override { return live<NamedGame>(m); }
  std::shared_ptr<GameScreen> new_(DisplayGroupRef, const json&) override {
    cannotBuild("GAME_CLASS");
    return nullptr;
  }
};

// Gives all wrappers one function signature, so that they fit in a single table. The result is
// typed as the base, and callers cast it to the module interface they expect.
template <class M>
std::shared_ptr<NetScreenModule> wrap(std::shared_ptr<client::ScreenModule> module) {
  auto w = std::make_shared<M>();
  w->m = std::move(module);
  return w;
}

}  // namespace

std::shared_ptr<NetScreenModule> namedScreenModule(const std::string& key,
                                                   std::shared_ptr<client::ScreenModule> module) {
  using Wrap = std::shared_ptr<NetScreenModule> (*)(std::shared_ptr<client::ScreenModule>);
  // Each key must be paired with a wrapper of the interface that carries the same kKey; otherwise
  // the cast in screenModuleOf() gives null and the screen looks absent. PROFILE_CLASS has no row,
  // so it yields null here.
  static const std::map<std::string, Wrap> kWrappers = {
      {"MAINMENU_UI_CLASS", &wrap<MainMenuM>},
      {"BACKGROUND_CLASS", &wrap<LevelMapM>},
      {"FRIENDS_CLASS", &wrap<FriendsM>},
      {"CHAT_CLASS", &wrap<ChatM>},
      {"PARTY_DEALER_CLASS", &wrap<PartyM>},
      {"PARTY_UI_CLASS", &wrap<PartyUiM>},
      {"LOBBY_CLASS", &wrap<LobbyM>},
      {"SWAP_WORD_CLASS", &wrap<SwapWordM>},
      {"INTER_SCORE_BOARD", &wrap<BoardM>},
      {"END_GAME_CLASS", &wrap<EndGameM>},
      {"GAME_CLASS", &wrap<GameM>},
  };
  // The wrappers use their module without testing it, so a null one has to stop here.
  if (!module) return nullptr;
  auto it = kWrappers.find(key);
  return it == kWrappers.end() ? nullptr : it->second(std::move(module));
}
