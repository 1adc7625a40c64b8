/*
 * Stands in for what the networker reaches outside itself: the server binding, profile, dialogs,
 * scenes, system, data and game screens. The fakes append calls as text lines to one shared
 * Recorder, so a test can check calls and their order across ports. World holds the fakes, hands
 * them out through ports(), and renews them in place with reset(), which keeps pointers given out
 * earlier valid. A test plays the server through BindingState, whose join, fire, answer and lose
 * run the callbacks that the code under test passed in.
 */
#include "support/NetFakes.hpp"

#include <algorithm>
#include <engine/display/Display.hpp>

#include "scripts/network/PomeloNetworker.hpp"

namespace netfakes {

namespace {
// Screens that are given a group log its name, so the name tells a test where the group came from.
DisplayGroupRef namedGroup(const std::string& name) {
  auto g = engine::display::newGroup();
  g->setName(name);
  return g;
}

// Null args add nothing, so a call without arguments reads as the bare head; other values follow
// as compact JSON, as in "MAINMENU_UI_CLASS.disableEnableButtons true".
std::string withArgs(const std::string& head, const json& args) {
  return args.is_null() ? head : head + " " + args.dump();
}
}  // namespace

// Compares whole lines, so the expected text must include the arguments just as withArgs writes
// them.
bool Recorder::has(const std::string& line) const {
  return std::find(calls.begin(), calls.end(), line) != calls.end();
}
std::size_t Recorder::count(const std::string& line) const {
  return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), line));
}

// ---- Binding

void BindingState::fire(const std::string& key, const json& data) {
  // After clean, events on this binding reach no listener. A key without a listener is passed over
  // below.
  if (cleaned) return;
  auto it = raise.find(key);
  if (it != raise.end() && it->second) it->second(data);
}

// The flags change before the event, so code run by the listener finds the binding already open
// and in the lobby.
void BindingState::join(const json& reply) {
  socketOpen = true;
  inLobby = true;
  fire(PomeloNetworker::ON_JOIN_LOBBY, reply);
}

// inLobby falls only after the event: a listener for the disconnect sees a closed socket but can
// still tell that the player was in the lobby.
void BindingState::lose() {
  socketOpen = false;
  fire(PomeloNetworker::ON_DISCONNECT);
  inLobby = false;
}

// Searches from the newest entry back and answers the latest request on the route that still
// waits. With two waiting, the first call answers the second request and the next call the first.
// False means that none was waiting.
bool BindingState::answer(const std::string& route, const json& reply) {
  for (auto it = sent.rbegin(); it != sent.rend(); ++it) {
    if (it->route == route && it->cb) {
      // Taken out before it runs, so that no request is answered twice. The callback may send a
      // new request and so change the list, and the iterator must not be used after it.
      auto cb = std::move(it->cb);
      it->cb = nullptr;
      cb(reply);
      return true;
    }
  }
  return false;
}

// Records and counts the attempt but opens nothing; the test decides with join when the connection
// succeeds.
void FakeBinding::connect() {
  rec_->add("binding" + std::to_string(s_->index) + ".connect");
  ++s_->connects;
}
// Closes the socket flag without raising the disconnect, unlike clean.
void FakeBinding::destroy() {
  rec_->add("binding" + std::to_string(s_->index) + ".destroy");
  s_->socketOpen = false;
}
void FakeBinding::clean() {
  rec_->add("binding" + std::to_string(s_->index) + ".clean");
  s_->socketOpen = false;
  // Cleaning raises the disconnect once, as the protocol client does.
  s_->fire(PomeloNetworker::ON_DISCONNECT);
  s_->inLobby = false;
  // Set last: fire returns early once this is true, and the disconnect above would be lost. A
  // second clean therefore raises nothing.
  s_->cleaned = true;
}
// The callback rests in sent until the test calls answer, so the test picks when a reply comes, or
// leaves the request open.
void FakeBinding::request(const std::string& route, const json& msg, Reply cb) {
  rec_->add(withArgs("binding" + std::to_string(s_->index) + ".request " + route, msg));
  s_->sent.push_back({route, msg, std::move(cb)});
}
void FakeBinding::notify(const std::string& route, const json& msg) {
  rec_->add(withArgs("binding" + std::to_string(s_->index) + ".notify " + route, msg));
  // The null callback marks a notify, which answer passes over.
  s_->sent.push_back({route, msg, nullptr});
}
void FakeBinding::joinRandomRoom(json& options, Reply cb) {
  // options comes by reference, so the caller's own object holds VCode after the call.
  options["VCode"] = 1023;
  request("connector.roomHandler.joinRoom", json{{"options", options}}, std::move(cb));
}
void FakeBinding::createRoom(const json& options, Reply cb) {
  request("connector.roomHandler.createParty", json{{"options", options}}, std::move(cb));
}
void FakeBinding::joinRoom(const json& rid, const json& options, Reply cb) {
  request("connector.roomHandler.joinParty", json{{"rid", rid}, {"options", options}},
          std::move(cb));
}
void FakeBinding::leaveRoom() {
  notify("connector.roomHandler.leaveRoom", json::object());
}

NetBindingFactory Bindings::factory() {
  // Captures this, so the Bindings object must outlive the factory and stay at its address.
  return [this](NetListenerMap forwarders) -> std::unique_ptr<NetBinding> {
    auto s = std::make_shared<BindingState>();
    // The index is the number of bindings made so far: the first logs as binding0, the next as
    // binding1.
    s->index = static_cast<int>(made.size());
    s->raise = std::move(forwarders);
    // The state is shared with the binding, so a test can still look at it after the networker has
    // let the binding go.
    made.push_back(s);
    return std::make_unique<FakeBinding>(s, rec);
  };
}

// ---- Profile

void FakeProfile::setfriends(const json& s) {
  friendsStore = s;
  rec->add("profile.setfriends");
}
void FakeProfile::setMsgTable(const json& t) {
  msgTable = t;
  rec->add("profile.setMsgTable");
}
// A partner without an entry, or with one that is not an array, reads as an empty conversation.
json FakeProfile::getConversation(const std::string& partner) {
  auto it = msgTable.find(partner);
  return it != msgTable.end() && it->is_array() ? *it : json::array();
}
void FakeProfile::setConversation(const std::string& partner, const json& messages) {
  msgTable[partner] = messages;
  rec->add("profile.setConversation");
}
void FakeProfile::setChatCount(const json& c) {
  chatCount = c;
  rec->add("profile.setChatCount");
}
// True adds one and false goes back to zero: true, true, false counts 1, 2, 0. The party and
// friend counters below follow the same rule.
void FakeProfile::setChatCountForMain(bool raise) {
  chatForMain = raise ? chatForMain + 1 : 0;
  rec->add(std::string("profile.setChatCountForMain ") + (raise ? "true" : "false"));
}
void FakeProfile::setPartyChatCount(bool raise) {
  partyChat = raise ? partyChat + 1 : 0;
  rec->add(std::string("profile.setPartyChatCount ") + (raise ? "true" : "false"));
}
void FakeProfile::setFriendCount(bool raise) {
  friendCount = raise ? friendCount + 1 : 0;
  rec->add(std::string("profile.setFriendCount ") + (raise ? "true" : "false"));
}
std::string FakeProfile::getUserNameToView(const json& id) {
  // The test for an empty string must come before [0] is read. An id of another type, or one that
  // does not begin with P, gives Guest, and so does a P id while no name is set.
  if (id.is_string() && !id.get<std::string>().empty() && id.get<std::string>()[0] == 'P')
    return name.value_or("Guest");
  return "Guest";
}

// ---- Dialogs, spinner, scenes, system, data

void FakeDialogs::createPopUp(const std::string& kind, const json& options,
                              std::function<void()> ok) {
  rec->add(withArgs("popup.createPopUp " + kind, options));
  everShown = true;
  // up follows the dialog on screen and falls in destroy; everShown stays true until the fake is
  // renewed.
  up = true;
  okFun = std::move(ok);
  // options must be a JSON object, since value throws on other types; an object without "text"
  // gives an empty text.
  text = options.value("text", std::string());
  texts.push_back(text);
}
void FakeDialogs::destroy() {
  rec->add("popup.destroy");
  up = false;
}
void FakeDialogs::changeText(const std::string& t) {
  // With no dialog up, the call changes nothing and is not recorded.
  if (!up) return;
  rec->add("popup.changeText " + t);
  // texts grows only when the text differs: setting the same one again adds a record but no entry.
  if (t != text) texts.push_back(t);
  text = t;
}

void FakeSpinner::removeAllInstance() {
  rec->add("spinner.removeAllInstance");
  shown = false;
}

void FakeScenes::gotoScene(const std::string& key) {
  rec->add("scenes.gotoScene " + key);
  current = key;
}
void FakeScenes::removeScene(const std::string& key) {
  // Only recorded; current keeps its value even when it names the removed scene.
  rec->add("scenes.removeScene " + key);
}
DisplayGroupRef FakeScenes::sceneView(const std::string& key) {
  // Just the game scene can be made absent. Other keys get a new group at each call, so compare
  // views by name and not by pointer.
  if (key == "GAME_SCENE" && !gameSceneExists) return nullptr;
  return namedGroup(key + ".view");
}
DisplayGroupRef FakeScenes::newFreeGroup() {
  rec->add("scenes.newFreeGroup");
  return namedGroup("free");
}

void FakeSystem::openURL(const std::string& url) {
  rec->add("system.openURL " + url);
}
void FakeSystem::exitApp() {
  rec->add("system.exitApp");
}
void FakeSound::playSound(const std::string& key, double volume) {
  rec->add("audio.playSound " + key + " " + json(volume).dump());
}

// With answerAtOnce the callback runs before this returns; otherwise it waits for finishFetches.
void FakeData::fetchDetails(Callback done) {
  rec->add("db.fetchDetails");
  if (answerAtOnce)
    done(json::object());
  else
    pendingFetches.push_back(std::move(done));
}
// Gives three answers: true or false for a level listed in friendLevels, and nothing for a level
// that is not listed.
std::optional<bool> FakeUnlocks::didIneedToFetchLevelDetails(int level) {
  auto it = friendLevels.find(level);
  if (it == friendLevels.end()) return std::nullopt;
  return it->second;
}
void FakeData::finishFetches() {
  // The list is moved out first, so a callback that fetches again joins a new list and waits for
  // the next finishFetches, and the loop does not walk a list that is growing.
  auto pending = std::move(pendingFetches);
  pendingFetches.clear();
  for (auto& f : pending)
    f(json::object());
}

// ---- Screens

void ScreenBase::log(const std::string& method, const json& args) const {
  // The key comes first, so the same method on two screens gives different lines, such as
  // CHAT_CLASS.createMessage and PARTY_UI_CLASS.createMessage.
  rec->add(withArgs(key + "." + method, args));
}

template <class Screen>
std::shared_ptr<Screen> openOr(const std::shared_ptr<Screen>& self) {
  return self->open ? self : nullptr;
}

// One object plays both the module and its screen, as in the other screen fakes below. While open
// is false the getter gives null, which is how a test makes a screen absent.
struct MainMenuFake : ScreenBase,
                      MainMenuUiScreen,
                      MainMenuUiModule,
                      std::enable_shared_from_this<MainMenuFake> {
  std::shared_ptr<MainMenuUiScreen> getInstace() override {
    // Works only on an object owned by a shared_ptr, which is how Screens creates the fakes.
    return open ? shared_from_this() : nullptr;
  }
  DisplayGroupRef getGroup() override { return namedGroup("menu.group"); }
  void disableEnableButtons(bool e) override { log("disableEnableButtons", e); }
  void friendsCount() override { log("friendsCount"); }
  void partyCount() override { log("partyCount"); }
  void recentChatFun(const json& p) override { log("recentChatFun", p); }
};

struct LevelMapFake : ScreenBase,
                      BackGroundScreen,
                      BackGroundModule,
                      std::enable_shared_from_this<LevelMapFake> {
  std::shared_ptr<BackGroundScreen> getInstace() override {
    return open ? shared_from_this() : nullptr;
  }
  void updateLevel() override { log("updateLevel"); }
};

struct FriendsFake : ScreenBase,
                     FriendsScreen,
                     FriendsModule,
                     std::enable_shared_from_this<FriendsFake> {
  std::shared_ptr<FriendsScreen> getInstace() override {
    return open ? shared_from_this() : nullptr;
  }
  void transition() override { log("transition"); }
  void friends_list() override { log("friends_list"); }
  void chatCountFunc() override { log("chatCountFunc"); }
};

struct ChatFake : ScreenBase,
                  PrivateChatScreen,
                  PrivateChatModule,
                  std::enable_shared_from_this<ChatFake> {
  // Null until setChatPartner sets it, and null again after a reset.
  json partner;
  std::shared_ptr<PrivateChatScreen> getInstace() override {
    return open ? shared_from_this() : nullptr;
  }
  json friendUid() override { return partner; }
  void removeMainGrp() override {
    log("removeMainGrp");
    // From here on getInstace gives null until a test opens the screen again.
    open = false;
  }
  void createMessage(const json& m, bool sound) override {
    // Both arguments share one array, so the line ends with the message and the sound flag, as in
    // [message,true].
    log("createMessage", json::array({m, sound}));
  }
};

struct PartyFake : ScreenBase,
                   PartyDealer,
                   PartyDealerModule,
                   std::enable_shared_from_this<PartyFake> {
  std::shared_ptr<PartyDealer> getInstance() override {
    return open ? shared_from_this() : nullptr;
  }
  // Opens the party screen by itself, so later getInstance calls find it without a setOpen from
  // the test.
  std::shared_ptr<PartyDealer> new_() override {
    log("new");
    open = true;
    return shared_from_this();
  }
  void SetCurrentPartyDetails() override { log("SetCurrentPartyDetails"); }
  void onActorJoin(const json& e) override { log("onActorJoin", e); }
  void onActorLeave(const json& u) override { log("onActorLeave", u); }
  void setChat(const json& b) override { log("setChat", b); }
  void showPartyPopUp(const json& b) override { log("showPartyPopUp", b); }
};

struct PartyUiFake : ScreenBase,
                     PartyUiScreen,
                     PartyUiModule,
                     std::enable_shared_from_this<PartyUiFake> {
  std::shared_ptr<PartyUiScreen> getInstace() override {
    return open ? shared_from_this() : nullptr;
  }
  void createMessage(const json& b, bool sound) override {
    log("createMessage", json::array({b, sound}));
  }
};

struct LobbyFake : ScreenBase, LobbyScreen, LobbyModule, std::enable_shared_from_this<LobbyFake> {
  std::shared_ptr<LobbyScreen> getinstance() override {
    return open ? shared_from_this() : nullptr;
  }
  std::shared_ptr<LobbyScreen> new_(DisplayGroupRef group) override {
    // A null group logs as a bare "new"; otherwise the name follows in JSON quotes, as in new
    // "free".
    log("new", group ? json(group->name()) : json());
    open = true;
    return shared_from_this();
  }
  void create() override { log("create"); }
  void createPlayers(int last, const json& rows) override {
    log("createPlayers", json::array({last, rows}));
  }
  void COUNTDOWN(const json& b) override { log("COUNTDOWN", b); }
  void PREGAMESTART(const json& b) override {
    log("PREGAMESTART", b);
    // The start of the game ends the lobby: getinstance gives null afterwards, just as after
    // destroy.
    open = false;
  }
  void onActorJoin(const json& e) override { log("onActorJoin", e); }
  void onActorLeave(const json& e) override { log("onActorLeave", e); }
  void destroy() override {
    log("destroy");
    open = false;
  }
};

struct SwapWordFake : ScreenBase,
                      SwapWordScreen,
                      SwapWordModule,
                      std::enable_shared_from_this<SwapWordFake> {
  std::shared_ptr<SwapWordScreen> getInstance() override {
    return open ? shared_from_this() : nullptr;
  }
  void timerFunction(const json& s) override { log("timerFunction", s); }
};

struct BoardFake : ScreenBase,
                   InterScoreBoardScreen,
                   InterScoreBoardModule,
                   std::enable_shared_from_this<BoardFake> {
  std::shared_ptr<InterScoreBoardScreen> getInstance() override {
    return open ? shared_from_this() : nullptr;
  }
  void setCountDownText(const json& s, const json& d, const json& u) override {
    // The array keeps the three places fixed, so a null argument still shows as null in its
    // position.
    log("setCountDownText", json::array({s, d, u}));
  }
  void removeSelf() override {
    log("removeSelf");
    open = false;
  }
  void appreciationPopUP(const json& p) override { log("appreciationPopUP", p); }
};

struct EndGameFake : ScreenBase,
                     EndGameScreen,
                     EndGameModule,
                     std::enable_shared_from_this<EndGameFake> {
  // The answer that boolcanSendChat gives; chat is allowed unless setEndGameChat says otherwise.
  bool canSend = true;
  std::shared_ptr<EndGameScreen> getInstacne() override {
    return open ? shared_from_this() : nullptr;
  }
  std::shared_ptr<EndGameScreen> new_(DisplayGroupRef group) override {
    log("new", group ? json(group->name()) : json());
    open = true;
    return shared_from_this();
  }
  void create(const std::shared_ptr<GameScreen>& game) override {
    // Logs only whether a game was passed: the word "game", or no argument for null.
    log("create", game ? json("game") : json());
  }
  void destroy() override {
    log("destroy");
    open = false;
  }
  bool boolcanSendChat() override { return canSend; }
  void createMessage(const json& b) override { log("createMessage", b); }
};

struct GameFake : ScreenBase, GameScreen, GameModule, std::enable_shared_from_this<GameFake> {
  // Holds no size until setDrawTable gives one, which drawTableSize then returns unchanged.
  std::optional<std::size_t> drawTable;
  std::shared_ptr<GameScreen> getInstance() override { return open ? shared_from_this() : nullptr; }
  std::shared_ptr<GameScreen> new_(DisplayGroupRef group, const json& params) override {
    // The group sits inside an array here, so a null one shows as null, where the lobby's new_
    // leaves it out.
    log("new", json::array({group ? json(group->name()) : json(), params}));
    open = true;
    return shared_from_this();
  }
  void removeWordButtons() override { log("removeWordButtons"); }
  void createText() override { log("createText"); }
  void playerWhoGoingtoDraw(const json& b) override { log("playerWhoGoingtoDraw", b); }
  void playerWhoGoingtoGuess(const json& b) override { log("playerWhoGoingtoGuess", b); }
  void GameStateData_setcurrentGuesser(const json& u) override {
    // Wrapped in an array because withArgs drops a bare null: a null id logs as [null], so
    // clearing the guesser can be told from a call without arguments. The drawer and the score are
    // wrapped for the same reason.
    log("GameStateData_setcurrentGuesser", json::array({u}));
  }
  void GameStateData_setcurrentDrawer(const json& u) override {
    log("GameStateData_setcurrentDrawer", json::array({u}));
  }
  void setScore(const json& s) override { log("setScore", json::array({s})); }
  void clearAfterEveryRound() override { log("clearAfterEveryRound"); }
  void createInterScoreBoard(const json& p) override { log("createInterScoreBoard", p); }
  void guessed(const json& r) override { log("guessed", r); }
  void timer(const json& b) override { log("timer", b); }
  void gussedAnimation(const json& b) override { log("gussedAnimation", b); }
  void draw(const std::string& packed) override { log("draw", packed); }
  void chooseWord(const json& b) override { log("chooseWord", b); }
  void waitTillSelect(const json& b) override { log("waitTillSelect", b); }
  void disableDraw() override { log("disableDraw"); }
  void GameOver() override {
    log("GameOver");
    // The game screen counts as closed from here on, so getInstance gives null until new_ or
    // setOpen.
    open = false;
  }
  void reconnection(const json& r) override { log("reconnection", r); }
  std::optional<std::size_t> drawTableSize() override { return drawTable; }
};

// World::reset() renews every screen listed here.
struct Screens {
  // keyed below copies the raw pointers of these members, so they must be declared before it, and
  // the objects must not be replaced later, only assigned to.
  std::shared_ptr<MainMenuFake> menu = std::make_shared<MainMenuFake>();
  std::shared_ptr<LevelMapFake> map = std::make_shared<LevelMapFake>();
  std::shared_ptr<FriendsFake> friends = std::make_shared<FriendsFake>();
  std::shared_ptr<ChatFake> chat = std::make_shared<ChatFake>();
  std::shared_ptr<PartyFake> party = std::make_shared<PartyFake>();
  std::shared_ptr<PartyUiFake> partyUi = std::make_shared<PartyUiFake>();
  std::shared_ptr<LobbyFake> lobby = std::make_shared<LobbyFake>();
  std::shared_ptr<SwapWordFake> swapWord = std::make_shared<SwapWordFake>();
  std::shared_ptr<BoardFake> board = std::make_shared<BoardFake>();
  std::shared_ptr<EndGameFake> endGame = std::make_shared<EndGameFake>();
  std::shared_ptr<GameFake> game = std::make_shared<GameFake>();

  // Built once: the dispatcher asks whether a screen is open for every push it routes.
  const std::map<std::string, ScreenBase*> keyed{
      {"MAINMENU_UI_CLASS", menu.get()},   {"BACKGROUND_CLASS", map.get()},
      {"FRIENDS_CLASS", friends.get()},    {"CHAT_CLASS", chat.get()},
      {"PARTY_DEALER_CLASS", party.get()}, {"PARTY_UI_CLASS", partyUi.get()},
      {"LOBBY_CLASS", lobby.get()},        {"SWAP_WORD_CLASS", swapWord.get()},
      {"INTER_SCORE_BOARD", board.get()},  {"END_GAME_CLASS", endGame.get()},
      {"GAME_CLASS", game.get()}};
  const std::map<std::string, ScreenBase*>& byKey() const { return keyed; }
};

World::World() {
  profile = std::make_shared<FakeProfile>();
  // The recording fakes share one recorder, which keeps calls to different ports in a single
  // order.
  profile->rec = rec;
  dialogs = std::make_shared<FakeDialogs>();
  dialogs->rec = rec;
  spinner = std::make_shared<FakeSpinner>();
  spinner->rec = rec;
  scenes = std::make_shared<FakeScenes>();
  scenes->rec = rec;
  system = std::make_shared<FakeSystem>();
  system->rec = rec;
  sound = std::make_shared<FakeSound>();
  sound->rec = rec;
  data = std::make_shared<FakeData>();
  data->rec = rec;
  unlocks = std::make_shared<FakeUnlocks>();
  screens = std::make_shared<Screens>();
  nameScreens();
  // These keys must match those in Screens::keyed, because a test opens a screen by the key under
  // which the networker looks it up. A new screen needs an entry in both, and a renew in reset.
  registry["MAINMENU_UI_CLASS"] = screens->menu;
  registry["BACKGROUND_CLASS"] = screens->map;
  registry["FRIENDS_CLASS"] = screens->friends;
  registry["CHAT_CLASS"] = screens->chat;
  registry["PARTY_DEALER_CLASS"] = screens->party;
  registry["PARTY_UI_CLASS"] = screens->partyUi;
  registry["LOBBY_CLASS"] = screens->lobby;
  registry["SWAP_WORD_CLASS"] = screens->swapWord;
  registry["INTER_SCORE_BOARD"] = screens->board;
  registry["END_GAME_CLASS"] = screens->endGame;
  registry["GAME_CLASS"] = screens->game;
}

// Screens log through rec and key, so this must run after they are built and again after each
// renew, which blanks the key.
void World::nameScreens() {
  for (auto& [key, s] : screens->byKey()) {
    s->rec = rec;
    s->key = key;
  }
}

// Each stand-in takes the value of a fresh one, then its recorder again.
template <class Fake>
void renew(Fake& fake, const std::shared_ptr<Recorder>& rec) {
  // Assigns into the existing object, so shared pointers to it stay good. Assignment leaves the
  // owner link of enable_shared_from_this alone, so shared_from_this still works afterwards.
  fake = Fake{};
  fake.rec = rec;
}

// Clears the records and every fake without replacing one of them, so ports handed out before the
// reset go on working. Screens end up closed, or at whatever a fresh one starts with.
void World::reset() {
  *rec = Recorder{};
  // Forgets the earlier bindings, so the next one made is binding0 again. The object keeps its
  // address, which existing factories hold.
  bindings = Bindings{rec, {}};
  renew(*profile, rec);
  renew(*dialogs, rec);
  renew(*spinner, rec);
  renew(*scenes, rec);
  renew(*system, rec);
  renew(*sound, rec);
  renew(*data, rec);
  *unlocks = FakeUnlocks{};
  Screens& s = *screens;
  renew(*s.menu, rec);
  renew(*s.map, rec);
  renew(*s.friends, rec);
  renew(*s.chat, rec);
  renew(*s.party, rec);
  renew(*s.partyUi, rec);
  renew(*s.lobby, rec);
  renew(*s.swapWord, rec);
  renew(*s.board, rec);
  renew(*s.endGame, rec);
  renew(*s.game, rec);
  nameScreens();
}

namespace {

// The world's registry of stand-in screens.
struct Registry : NullNetScreenRegistry {
  // Holds the World by reference, so the World must outlive the ports that carry this registry.
  explicit Registry(World& world) : w(world) {}
  World& w;
  std::shared_ptr<NetScreenModule> screenModule(const std::string& key) override {
    // Looked up at each call, so a change to the registry takes effect at once; an unknown key
    // gives null.
    auto it = w.registry.find(key);
    return it == w.registry.end() ? nullptr : it->second;
  }
};

}  // namespace

// Each call passes out the same fakes and the same binding list, with a new Registry around the
// same World.
NetworkPorts World::ports() {
  NetworkPorts p;
  p.makeBinding = bindings.factory();
  p.profile = profile;
  p.dialogs = dialogs;
  p.spinner = spinner;
  p.scenes = scenes;
  p.system = system;
  p.sound = sound;
  p.data = data;
  p.unlocks = unlocks;
  p.screenRegistry = std::make_shared<Registry>(*this);
  p.androidStoreUrl = "market://details?id=test";
  p.iosStoreUrl = "itms-apps://test";
  return p;
}

void World::setOpen(const std::string& key, bool open) {
  // at throws std::out_of_range for an unknown key, so a misspelt name stops the test and is not
  // silently ignored.
  screens->byKey().at(key)->open = open;
}
bool World::isOpen(const std::string& key) const {
  return screens->byKey().at(key)->open;
}
void World::setDrawTable(std::optional<std::size_t> n) {
  screens->game->drawTable = n;
}
void World::setChatPartner(const json& uid) {
  screens->chat->partner = uid;
}
void World::setEndGameChat(bool canSend) {
  screens->endGame->canSend = canSend;
}

}  // namespace netfakes
