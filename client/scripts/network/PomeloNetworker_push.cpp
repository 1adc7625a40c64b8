// The push dispatcher: the listener set that carries every server push to the screen that
// handles it. A body goes through the relay kinds of `msgType` (at most one), then through every
// field test of the table, in order.

#include <cmath>
#include <cstdlib>
#include <engine/core/Console.hpp>
#include <engine/core/Runtime.hpp>
#include <optional>

#include <engine/core/JsonText.hpp>
#include "libs/others/JsonFields.hpp"
#include "libs/others/LifeRecord.hpp"
#include "scripts/class/chatText.hpp"
#include "scripts/class/popupText.hpp"
#include "scripts/network/PomeloNetworker.hpp"

using nlohmann::json;

namespace {

// Newest messages kept for each conversation; older ones are cut from the front.
constexpr std::size_t kChatKeep = 100;
// How long pushes wait for the game scene's listener set, and how many of them.
constexpr double kHoldForGameSceneMs = 5000;
constexpr std::size_t kHoldForGameSceneMax = 4096;

json field(const json& body, const char* key) {
  // An absent key, an explicit null and a body that is not a record all read as null, so handlers
  // can chain lookups without testing first.
  if (!body.is_object()) return nullptr;
  auto it = body.find(key);
  return it == body.end() ? json() : *it;
}

// Present: held with any value but false (zero and empty text count).
bool present(const json& body, const char* key) {
  if (!body.is_object()) return false;
  auto it = body.find(key);
  // Null counts as absent too. JSON comparison looks at the type as well as the value, so 0
  // differs from false and passes.
  return it != body.end() && !it->is_null() && *it != false;
}

// A user id written as text, the way ids are compared where numbers may stand for them.
std::optional<std::string> idText(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer() || v.is_number_unsigned()) return v.dump();
  if (v.is_number_float()) {
    double d = v.get<double>();
    // The bound keeps the cast within long long and whole numbers exact. So 7, 7.0 and "7" all
    // give the text 7, while 2.5 is written as it stands.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
      return std::to_string(static_cast<long long>(d));
    return v.dump();
  }
  if (v.is_boolean()) return v.dump();
  return std::nullopt;
}

std::string keyOf(const json& uid) {
  // A value with no id text falls back to its JSON text, so there is a key for any input; null
  // gives "null".
  return idText(uid).value_or(uid.dump());
}

json listOf(const json& store, const char* key) {
  // A missing or damaged list reads as empty. The result is a copy, so a changed list must be put
  // back into the store by the caller.
  if (store.is_object() && store.contains(key) && store[key].is_array()) return store[key];
  return json::array();
}

// What a relay may store of another player's text: the bytes the chat screens keep.
std::string relayText(const std::string& text) {
  return client::popup_text::cutUtf8(text, client::chat_text::kUnbrokenKeep);
}

// A relayed friend event keeps its plain fields only (the screens read ids, names and counts);
// a nested value from another player is dropped before it reaches the stored record.
json plainEvent(const json& event) {
  json out = json::object();
  for (auto it = event.begin(); it != event.end(); ++it) {
    // Text is tested first because it is a primitive too, and would otherwise be stored without
    // the cut.
    if (it->is_string()) {
      out[it.key()] = relayText(it->get_ref<const std::string&>());
    } else if (it->is_primitive()) {
      out[it.key()] = *it;
    }
  }
  return out;
}

bool holdsUid(const json& list, const json& uid) {
  for (const auto& e : list) {
    // Compared as JSON, so the text "7" and the number 7 are different ids here, unlike in idText.
    if (e.is_object() && e.contains("uid") && e["uid"] == uid) return true;
  }
  return false;
}

void logSkip(const std::string& what) {
  engine::print("PomeloNetworker: " + what + "; skipped");
}

}  // namespace

// One context for each installed game set, kept alive by the listeners that capture it. The hold
// flag, timer and queue live in the networker instead, so pushes held under one set can be
// released by the context of the next.
struct PushDispatch {
  PomeloNetworker& net;
  std::optional<std::string> player;  // fixed when the set was installed
  bool isInParty = false;
  // Weak, since a strong reference to itself would keep the context alive for good. The throwaway
  // contexts of delayed steps leave it empty.
  std::weak_ptr<PushDispatch> self = {};

  // The waiting room has opened the game scene: what follows is for that scene's set.
  void holdForGameScene() {
    // Holds later bodies only: dispatch reads the flag once at its start, so the push that raised
    // it still goes through its remaining rows.
    net.holdingForGameScene_ = true;
    net.cancel(net.holdTimer_);
    // If the scene's set has not come in time, the held pushes are replayed through this context.
    // If the context is gone, nothing happens here, and the next setGameCallBack releases them.
    net.holdTimer_ = net.after(kHoldForGameSceneMs, [weak = self] {
      auto ctx = weak.lock();
      if (!ctx) return;
      engine::print("PomeloNetworker: the game scene did not take its pushes in time");
      ctx->releaseHeld();
    });
  }
  void releaseHeld() {
    if (!net.holdingForGameScene_) return;
    net.holdingForGameScene_ = false;
    net.cancel(net.holdTimer_);
    net.holdTimer_ = {};
    // The flag is already down and the queue is moved out before the replay. With the flag up,
    // dispatch would hold each body again; and if a replayed body starts a new hold, the rest go
    // into the emptied member queue and not into the list being walked.
    std::vector<json> held = std::move(net.heldForGameScene_);
    net.heldForGameScene_.clear();
    for (const json& body : held)
      dispatch(body);
  }
  void hold(const json& body) {
    // At the limit the newcomer is dropped, not the oldest, so the replay is an unbroken run from
    // the start of the hold.
    if (net.heldForGameScene_.size() >= kHoldForGameSceneMax) {
      logSkip("push while too many wait for the game scene");
      return;
    }
    net.heldForGameScene_.push_back(body);
  }

  NetworkPorts& ports() { return net.ports_; }

  template <class Module>
  std::shared_ptr<Module> module(const char* key) {
    // A missing port, a null module and a module of another type all end as null, which the
    // accessors below pass on as a null screen. Screens are looked up at each use and not kept, so
    // every handler has to test for one that is not there.
    if (!ports().screenModule) return nullptr;
    return std::dynamic_pointer_cast<Module>(ports().screenModule(key));
  }
  std::shared_ptr<MainMenuUiScreen> menu() {
    auto m = module<MainMenuUiModule>("MAINMENU_UI_CLASS");
    return m ? m->getInstace() : nullptr;
  }
  std::shared_ptr<BackGroundScreen> levelMap() {
    auto m = module<BackGroundModule>("BACKGROUND_CLASS");
    return m ? m->getInstace() : nullptr;
  }
  std::shared_ptr<FriendsScreen> friends() {
    auto m = module<FriendsModule>("FRIENDS_CLASS");
    return m ? m->getInstace() : nullptr;
  }
  std::shared_ptr<PrivateChatScreen> chat() {
    auto m = module<PrivateChatModule>("CHAT_CLASS");
    return m ? m->getInstace() : nullptr;
  }
  std::shared_ptr<PartyDealer> party() {
    auto m = module<PartyDealerModule>("PARTY_DEALER_CLASS");
    return m ? m->getInstance() : nullptr;
  }
  std::shared_ptr<PartyUiScreen> partyUi() {
    auto m = module<PartyUiModule>("PARTY_UI_CLASS");
    return m ? m->getInstace() : nullptr;
  }
  std::shared_ptr<LobbyScreen> lobby() {
    auto m = module<LobbyModule>("LOBBY_CLASS");
    return m ? m->getinstance() : nullptr;
  }
  std::shared_ptr<SwapWordScreen> swapWord() {
    auto m = module<SwapWordModule>("SWAP_WORD_CLASS");
    return m ? m->getInstance() : nullptr;
  }
  std::shared_ptr<InterScoreBoardScreen> board() {
    auto m = module<InterScoreBoardModule>("INTER_SCORE_BOARD");
    return m ? m->getInstance() : nullptr;
  }
  std::shared_ptr<EndGameScreen> endGame() {
    auto m = module<EndGameModule>("END_GAME_CLASS");
    return m ? m->getInstacne() : nullptr;
  }
  std::shared_ptr<GameScreen> game() {
    auto m = module<GameModule>("GAME_CLASS");
    return m ? m->getInstance() : nullptr;
  }
  bool isPlayer(const json& uid) {
    auto text = idText(uid);
    // False when either side has no id, so an event without a user is not taken for the player's
    // own.
    return text && player && *text == *player;
  }
  // Delayed steps find their screen again when they fire.
  void refreshFriendsListLater() {
    // Captures the networker and not this context, which may be gone after 300 ms. The temporary
    // context serves only to look up the screen; it has no player, so isPlayer would be false in
    // it.
    PomeloNetworker* n = &net;
    net.after(300, [n] {
      PushDispatch d{*n, std::nullopt};
      if (auto f = d.friends()) {
        f->transition();
        f->friends_list();
      }
    });
  }

  // ---- Relays (phase 1)

  void privateMessage(const json& body) {
    client::ProfilePort* profile = ports().profile.get();
    const json uid = field(body, "uid");
    const json friendUid = field(body, "friendUid");
    json partner;
    // The partner is the other end of the conversation: for player A, a message from A to B and
    // one from B to A are both filed under B. Ids must be text here; a numeric one matches neither
    // branch and the message is skipped.
    if (player && uid.is_string() && uid == *player) {
      partner = friendUid;
    } else if (player && friendUid.is_string() && friendUid == *player) {
      partner = uid;
    } else {
      logSkip("chat message names no conversation of this player");
      return;
    }
    const json msg = field(body, "msg");
    if (!msg.is_string()) {
      logSkip("chat message whose text is not text");
      return;
    }
    if (auto m = menu()) m->recentChatFun(json{{"fuid", partner}});
    json message = {{"friendUid", friendUid},
                    {"msg", relayText(msg.get_ref<const std::string&>())},
                    {"uidOfMsgToDisplay", partner}};
    const std::string key = keyOf(partner);
    if (profile) {
      // Only this conversation is read and saved: the cost of a push never grows with the
      // history of the other conversations.
      json list = profile->getConversation(key);
      if (!list.is_array()) list = json::array();
      list.push_back(message);
      // A push onto a full list makes 101 entries and drops one from the front; a longer stored
      // list is cut to its last 100 at once.
      if (list.size() > kChatKeep) list.erase(list.begin(), list.end() - kChatKeep);
      profile->setConversation(key, list);
    }
    // With this very conversation open, the message is shown and the method ends, so it is not
    // counted as unread below.
    if (auto c = chat(); c && c->friendUid() == partner) {
      c->createMessage(message, true);
      return;
    }
    if (profile) {
      json counts = profile->getChatCount();
      if (!counts.is_object()) counts = json::object();
      json& entry = counts[key];
      // The count goes up by one; a missing or unreadable entry starts again at 1, which stands
      // for this message.
      if (entry.is_object() && entry.contains("count") && entry["count"].is_number())
        entry["count"] = entry["count"].get<double>() + 1;
      else
        entry = json{{"count", 1}};
      profile->setChatCount(counts);
    }
    // An open friends screen updates its own counts. Otherwise the mark for the main menu is
    // stored first, and then the menu is told.
    if (auto f = friends()) {
      f->chatCountFunc();
    } else {
      if (profile) profile->setChatCountForMain(true);
      if (auto m = menu()) m->friendsCount();
    }
  }

  void unfriended(const json& body) {
    const json event = field(body, "ufEvent");
    const json gone = field(event, "f_UID");
    // Also ends the step when ufEvent is missing or not a record, since field() gives null for
    // those.
    if (gone.is_null()) return;
    if (client::ProfilePort* profile = ports().profile.get()) {
      json store = profile->getfriends();
      if (!store.is_object()) store = json::object();
      json kept = json::array();
      for (const auto& e : listOf(store, "friends")) {
        // Rebuilding the list removes every entry with this id, duplicates included; entries that
        // are not records are kept as they are.
        if (!(e.is_object() && e.contains("uid") && e["uid"] == gone)) kept.push_back(e);
      }
      store["friends"] = std::move(kept);
      profile->setfriends(store);
    }
    if (friends()) {
      if (auto c = chat()) c->removeMainGrp();
      refreshFriendsListLater();
    }
  }

  void partyMessage(const json& body) {
    auto p = party();
    if (!p) {
      logSkip("party chat line before the party exists");
      return;
    }
    p->setChat(body);
    // The party has been given the line already; this only decides between showing it and raising
    // the unread mark.
    if (auto ui = partyUi()) {
      ui->createMessage(body, true);
    } else {
      if (ports().profile) ports().profile->setPartyChatCount(true);
      if (auto m = menu()) m->partyCount();
    }
  }

  void friendRequest(const json& body) {
    const json raw = field(body, "event");
    if (!raw.is_object()) return;
    const json event = plainEvent(raw);
    // A uid that was a list or a record has been dropped by plainEvent, so this test turns those
    // away as well.
    if (!event.contains("uid")) return;
    client::ProfilePort* profile = ports().profile.get();
    if (profile) {
      json store = profile->getfriends();
      if (!store.is_object()) store = json::object();
      json pending = listOf(store, "pending");
      // A repeated request is not listed twice, yet the mark and the menu below are still updated.
      if (!holdsUid(pending, event["uid"])) pending.push_back(event);
      store["pending"] = std::move(pending);
      profile->setfriends(store);
    }
    if (friends()) refreshFriendsListLater();
    if (profile) profile->setFriendCount(true);
    if (auto m = menu()) m->friendsCount();
  }

  void friendAccepted(const json& body) {
    if (!present(body, "event")) return;
    const json raw = field(body, "event");
    // An event that is not a record is not stored, but the screen refresh and the level check
    // below still run.
    const json event = raw.is_object() ? plainEvent(raw) : raw;
    client::ProfilePort* profile = ports().profile.get();
    if (profile && event.is_object() && event.contains("uid")) {
      json store = profile->getfriends();
      if (!store.is_object()) store = json::object();
      json list = listOf(store, "friends");
      // The new friend enters one list and leaves the other in a single save. For someone already
      // listed as a friend, nothing is written.
      if (!holdsUid(list, event["uid"])) {
        list.push_back(event);
        json pending = json::array();
        for (const auto& e : listOf(store, "pending")) {
          if (!(e.is_object() && e.contains("uid") && e["uid"] == event["uid"]))
            pending.push_back(e);
        }
        store["friends"] = std::move(list);
        store["pending"] = std::move(pending);
        profile->setfriends(store);
      }
    }
    if (friends()) refreshFriendsListLater();
    if (!profile || !ports().data) return;
    const int level = profile->getLevel();
    auto needs = ports().data->didIneedToFetchLevelDetails(level);
    // Three answers: empty means there is no row for the level, false means nothing to fetch, and
    // true schedules an update when the level map is open. The map is looked up again when the
    // timer fires, as it may have closed in those 500 ms.
    if (!needs) {
      logSkip("level " + std::to_string(level) + " has no task row for the friend check");
      return;
    }
    if (*needs && levelMap()) {
      PomeloNetworker* n = &net;
      net.after(500, [n] {
        PushDispatch d{*n, std::nullopt};
        if (auto map = d.levelMap()) map->updateLevel();
      });
    }
  }

  void partyInvite(const json& body) {
    auto p = party();
    if (!p) {
      logSkip("party invitation before the party exists");
      return;
    }
    if (!ports().profile) return;
    const json data = ports().profile->getprofiledata();
    // No life record at all ends the step quietly; one that is there but cannot be read is logged
    // below.
    if (field(data, "life").is_null()) return;
    const auto life = client::fields::lifeRecord(data);
    const auto count = life ? client::fields::number(*life, "count") : std::nullopt;
    if (!count) {
      logSkip("party invitation while the life record is unreadable or has no count");
      return;
    }
    // One life is enough to show the invitation. With a count of 0 the player gets the outOfLifes
    // dialog, which names the sender only if the push does.
    if (*count >= 1) {
      p->showPartyPopUp(body);
    } else if (ports().dialogs) {
      json options = json::object();
      if (body.contains("fromUserName")) options["fromUserName"] = body["fromUserName"];
      ports().dialogs->createPopUp("outOfLifes", options, nullptr);
    }
  }

  // ---- Field tests (phase 2)

  void takeToLobby(const json& body) {
    if (present(body, "migrate")) {
      if (auto p = party()) p->SetCurrentPartyDetails();
    }
    net.buildWaitingRoom(body);
  }
  void preGameStart(const json& body) {
    if (auto l = lobby()) {
      l->PREGAMESTART(body);
      // Held only when a lobby took the start. Without one the pushes would sit in the queue until
      // the timer ran out.
      holdForGameScene();
    }
    if (auto e = endGame()) e->destroy();
  }
  void countdown(const json& body) {
    if (auto l = lobby()) l->COUNTDOWN(body);
  }
  void notEnoughPartyPlayers(const json&) {
    if (auto l = lobby()) l->destroy();
    if (auto p = party()) p->SetCurrentPartyDetails();
  }
  void kick(const json& body) {
    if (auto p = party()) p->onActorLeave(field(body, "k"));
  }
  void swapWordTimer(const json& body) {
    if (auto w = swapWord()) w->timerFunction(field(body, "timer"));
    if (auto b = board())
      b->setCountDownText(field(body, "timer"), field(body, "dispTime"), field(body, "drawerUid"));
  }
  void endGameTimer(const json& body) {
    if (auto b = board()) b->setCountDownText(field(body, "timer"), nullptr, nullptr);
  }
  void endGameChat(const json& body) {
    // The table row for this step names no field, so it runs for every record that gets past the
    // hold and has to test the type itself.
    if (field(body, "msgType") != PomeloNetworker::ENDGAME_MESSAGE) return;
    if (auto e = endGame(); e && e->boolcanSendChat()) e->createMessage(body);
  }
  void gameStart(const json& body) {
    auto m = module<GameModule>("GAME_CLASS");
    DisplayGroupRef view = ports().scenes ? ports().scenes->sceneView("GAME_SCENE") : nullptr;
    if (!m || !view) {
      logSkip("game start without the game scene");
      return;
    }
    // A gameTime of 0 counts as present and is passed on; 60 is used when it is missing, null or
    // false.
    json gameTime = present(body, "gameTime") ? body["gameTime"] : json(60);
    m->new_(
        view,
        json{{"isInParty", isInParty}, {"users", field(body, "users")}, {"gameTime", gameTime}});
  }
  void turnStart(const json& body) {
    auto g = game();
    if (!g) return;
    g->removeWordButtons();
    g->createText();
    // When the player's id is unknown, isPlayer is false and the turn is shown from the guessing
    // side.
    if (isPlayer(field(body, "Uid")))
      g->playerWhoGoingtoDraw(body);
    else
      g->playerWhoGoingtoGuess(body);
    g->GameStateData_setcurrentGuesser(nullptr);
  }
  void turnEnd(const json& body) {
    auto g = game();
    if (!g) return;
    g->setScore(field(body, "score"));
    g->clearAfterEveryRound();
    g->createText();
    if (ports().system) {
      double volume = ports().profile ? ports().profile->getCountDownAudioVolume() : 1.0;
      ports().system->playSound("INGAME_TIMEUP", volume);
    }
    // Only a JSON true opens the score board; the number 1 or a text does not.
    if (field(body, "gameOver") == true) g->createInterScoreBoard(json{{"showReward", true}});
  }
  void guess(const json& body) {
    auto g = game();
    if (!g) return;
    const json uid = field(body, "Uid");
    auto number = client::fields::number(field(body, "g"));
    // A value that does not read as a number counts as a wrong guess. Only a right one records the
    // guesser and disables drawing.
    const bool correct = number && *number == 1;
    if (correct) {
      g->GameStateData_setcurrentGuesser(uid);
      g->disableDraw();
    }
    json name = field(body, "name");
    // An empty name is kept as sent; null, absent or false is replaced by the profile's name for
    // that user, or by Guest without a profile.
    if (name.is_null() || name == false)
      name = ports().profile ? json(ports().profile->getUserNameToView(uid)) : json("Guest");
    json record = json::object();
    if (!uid.is_null()) record["Uid"] = uid;
    if (body.contains("pt")) record["pt"] = body["pt"];
    record["name"] = name;
    const json hOrNot = field(body, "hOrNot");
    // 0 adds extendTime and 1 adds hint; another number, or a value that is not a number, adds
    // neither.
    if (hOrNot.is_number() && hOrNot.get<double>() == 0) record["extendTime"] = true;
    if (hOrNot.is_number() && hOrNot.get<double>() == 1) record["hint"] = true;
    record["bool"] = correct;
    g->guessed(record);
  }
  void gameEnd(const json&) {
    auto g = game();
    if (!g) return;
    DisplayGroupRef group = ports().scenes ? ports().scenes->newFreeGroup() : nullptr;
    if (auto m = module<EndGameModule>("END_GAME_CLASS")) {
      // The end screen is given the game before GameOver has run on it. Without a scenes port,
      // group is null and is passed on as such.
      if (auto screen = m->new_(group)) screen->create(g);
    }
    g->GameOver();
    if (auto b = board()) b->removeSelf();
  }
  void gameTimer(const json& body) {
    if (auto g = game()) g->timer(body);
  }
  void animation(const json& body) {
    if (auto g = game()) g->gussedAnimation(body);
  }
  void drawData(const json& body) {
    auto g = game();
    if (!g || !present(body, "data")) return;
    const json data = body["data"];
    // The field holds JSON as text, so it is parsed a second time: "[\"a\",\"b\"]" gives two draw
    // calls in that order. A value that is not text, or text that fails to parse, becomes null and
    // stops at the list test.
    json list = data.is_string()
                    ? engine::parseJson(data.get<std::string>(), "draw data").value_or(json())
                    : json();
    if (!list.is_array()) {
      logSkip("draw data that is not a JSON list");
      return;
    }
    for (const auto& item : list) {
      if (item.is_string())
        g->draw(item.get<std::string>());
      else
        logSkip("draw item that is not text");
    }
  }
  void wordSelect(const json& body) {
    auto g = game();
    if (!g) return;
    if (isPlayer(field(body, "Uid")))
      g->chooseWord(body);
    else
      g->waitTillSelect(body);
    // A push without a Uid leaves the drawer noted earlier in place.
    if (present(body, "Uid")) g->GameStateData_setcurrentDrawer(body["Uid"]);
  }
  void appreciation(const json& body) {
    auto b = board();
    if (!b) return;
    json params = json::object();
    // Fields the push lacks stay absent from params and are not sent as null; exp goes on under
    // the name expVal.
    if (body.contains("uidR")) params["uidR"] = body["uidR"];
    if (body.contains("uidS")) params["uidS"] = body["uidS"];
    if (body.contains("exp")) params["expVal"] = body["exp"];
    b->appreciationPopUP(params);
  }

  using Step = void (PushDispatch::*)(const json&);
  struct Relay {
    const char* msgType;
    Step step;
  };
  struct Row {
    const char* field;  // null: the row tests `msgType` itself
    Step step;
  };
  static constexpr Relay kRelays[] = {
      {PomeloNetworker::MESSAGE, &PushDispatch::privateMessage},
      {PomeloNetworker::UNFRIEND, &PushDispatch::unfriended},
      {PomeloNetworker::PARTY_MESSAGE, &PushDispatch::partyMessage},
      {PomeloNetworker::FRND_RQST, &PushDispatch::friendRequest},
      {PomeloNetworker::ACPT_FRND, &PushDispatch::friendAccepted},
      {PomeloNetworker::PARTY_INVITE, &PushDispatch::partyInvite},
  };
  // The order here is the order of the calls, and one body may match several rows: with both the
  // TURNEND and ENDGAME fields set, the turn is closed before the game is. A new row needs its
  // place chosen with that in mind.
  static constexpr Row kRows[] = {
      {PomeloNetworker::TAKE_TO_Lobby, &PushDispatch::takeToLobby},
      {PomeloNetworker::PRE_GAME_START, &PushDispatch::preGameStart},
      {PomeloNetworker::COUNTDOWN, &PushDispatch::countdown},
      {PomeloNetworker::NOT_ENOUGH_PARTY_PLAYERS, &PushDispatch::notEnoughPartyPlayers},
      {PomeloNetworker::KICK, &PushDispatch::kick},
      {PomeloNetworker::SWAP_WORD, &PushDispatch::swapWordTimer},
      {PomeloNetworker::ENDGAMETIMER, &PushDispatch::endGameTimer},
      {nullptr, &PushDispatch::endGameChat},
      {PomeloNetworker::GAME_START, &PushDispatch::gameStart},
      {PomeloNetworker::TURNSTART, &PushDispatch::turnStart},
      {PomeloNetworker::TURNEND, &PushDispatch::turnEnd},
      {PomeloNetworker::GUESS, &PushDispatch::guess},
      {PomeloNetworker::ENDGAME, &PushDispatch::gameEnd},
      {PomeloNetworker::GAMETIMER, &PushDispatch::gameTimer},
      {PomeloNetworker::ANIMATION, &PushDispatch::animation},
      {PomeloNetworker::DRAW, &PushDispatch::drawData},
      {PomeloNetworker::WORD_SELECT, &PushDispatch::wordSelect},
      {PomeloNetworker::INTERSCORE_APPRECIATION, &PushDispatch::appreciation},
  };

  void dispatch(const json& body) {
    if (!body.is_object()) {
      logSkip("push body that is not a record");
      return;
    }
    // Tested before both tables, so a held body is later replayed whole, relay step included.
    // Bodies that are not records were turned away above and do not enter the queue.
    if (net.holdingForGameScene_) {
      hold(body);
      return;
    }
    const json msgType = field(body, "msgType");
    for (const Relay& relay : kRelays) {
      // Compared as text, so a missing or numeric msgType matches no relay and goes straight on to
      // the rows.
      if (msgType == relay.msgType) {
        (this->*relay.step)(body);
        break;
      }
    }
    for (const Row& row : kRows) {
      if (row.field == nullptr || present(body, row.field)) (this->*row.step)(body);
    }
  }

  void actorJoin(const json& data) {
    // Joins and leaves do not pass through dispatch, so a hold does not delay them. A leave is
    // told to the lobby alone; the party hears of one through the KICK row.
    if (auto l = lobby()) l->onActorJoin(data);
    if (auto p = party()) p->onActorJoin(data);
  }
  void actorLeave(const json& data) {
    if (auto l = lobby()) l->onActorLeave(data);
  }
};

void PomeloNetworker::setGameCallBack(const json& options) {
  // The three listeners below share this context, so it lives as long as a listener set that holds
  // them, even after another set becomes current.
  auto ctx = std::make_shared<PushDispatch>(PushDispatch{*this, std::nullopt});
  ctx->player = ports_.profile ? ports_.profile->getUserID() : std::nullopt;
  ctx->isInParty = present(options, "isInParty");
  ctx->self = ctx;

  NetListenerMap set;
  set[ON_MESSAGE] = [ctx](const json& body) { ctx->dispatch(body); };
  set[ON_ACTOR_JOIN] = [ctx](const json& data) { ctx->actorJoin(data); };
  set[ON_ACTOR_LEAVE] = [ctx](const json& data) { ctx->actorLeave(data); };
  set[ON_DISCONNECT] = [this](const json&) { reload(); };
  setCallbacks(makeListenerSet(std::move(set)));
  // Comes after the set is installed: a replayed push may install a set of its own, which
  // setCallbacks would overwrite if the order were reversed. The replay runs before this method
  // returns and uses the new context's player and isInParty.
  ctx->releaseHeld();
}
