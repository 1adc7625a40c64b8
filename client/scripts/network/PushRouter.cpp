// A body goes through the relay kinds of `msgType` (at most one), then through every field
// test of the table, in order.

#include "scripts/network/PushRouter.hpp"

#include <cmath>
#include <cstdlib>
#include <engine/core/Console.hpp>
#include <engine/core/JsonText.hpp>
#include <optional>

#include "libs/others/JsonFields.hpp"
#include "libs/others/LifeRecord.hpp"
#include "scripts/SoundPort.hpp"
#include "scripts/UnlocksPort.hpp"
#include "scripts/class/chatText.hpp"
#include "scripts/class/popupText.hpp"
#include "scripts/network/LinkScreens.hpp"
#include "scripts/network/LinkTimers.hpp"
#include "scripts/network/WaitingRoomBuilder.hpp"

using nlohmann::json;

namespace {

// Messages kept for each conversation; the oldest go first.
constexpr std::size_t kChatKeep = 100;
// How long pushes wait for the game scene's listener set, and how many of them.
constexpr double kHoldForGameSceneMs = 5000;
constexpr std::size_t kHoldForGameSceneMax = 4096;

// Read in place: a body's fields are only looked at, and a text may be long.
const json& field(const json& body, const char* key) {
  // A missing key, or a body that is no object, reads as this shared null, so lookups can be
  // nested without a check between them. The result is a reference into the body and must not
  // outlive it.
  static const json kAbsent;
  if (!body.is_object()) return kAbsent;
  auto it = body.find(key);
  return it == body.end() ? kAbsent : *it;
}

using client::fields::present;

// A user id written as text, the way ids are compared where numbers may stand for them.
std::optional<std::string> idText(const json& v) {
  if (v.is_boolean()) return v.dump();
  return client::fields::idText(v);
}

std::string keyOf(const json& uid) {
  // Falls back to the JSON text of the value, so a conversation has a storage key even when its id
  // has no plain text form.
  return idText(uid).value_or(uid.dump());
}

// Returns a copy, empty when the key is missing or holds something else, so callers can append to
// it and must write it back to the store themselves.
json listOf(const json& store, const char* key) {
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
  // Needs an object, since it.key() throws on other kinds; both callers check first. {"uid": 7,
  // "name": "Al", "extra": {}} comes out with uid and name only.
  for (auto it = event.begin(); it != event.end(); ++it) {
    if (it->is_string()) {
      out[it.key()] = relayText(it->get_ref<const std::string&>());
    } else if (it->is_primitive()) {
      out[it.key()] = *it;
    }
  }
  return out;
}

// Compares the JSON values themselves, so the number 7 does not match the text "7". isPlayer() is
// the one that compares ids as text.
bool holdsUid(const json& list, const json& uid) {
  for (const auto& e : list) {
    if (e.is_object() && e.contains("uid") && e["uid"] == uid) return true;
  }
  return false;
}

void logSkip(const std::string& what) {
  engine::print("PomeloNetworker: " + what + "; skipped");
}

}  // namespace

// The context of one installed listener set. The listeners own it jointly, while the hold flag,
// queue and timer live in the router, so they pass from one set to the next. It refers to the
// router and must not be used after it.
struct PushRouter::Dispatch {
  PushRouter& router;
  std::optional<std::string> player;  // fixed when the set was installed
  bool isInParty = false;
  // Weak, as a shared pointer to itself would keep the context alive for ever.
  std::weak_ptr<Dispatch> self = {};

  // The waiting room has opened the game scene: what follows is for that scene's set.
  void holdForGameScene() {
    // The body that sets this still runs through the remaining rows, because dispatch() tests the
    // flag only on entry. Later bodies are queued.
    router.holding_ = true;
    link_timers::cancel(router.holdTimer_);
    // A weak pointer lets the old set go while the timer is pending; the timer then does nothing.
    router.holdTimer_ = link_timers::after(router.liveness_, kHoldForGameSceneMs, [weak = self] {
      auto ctx = weak.lock();
      if (!ctx) return;
      engine::print("PomeloNetworker: the game scene did not take its pushes in time");
      ctx->releaseHeld();
    });
  }
  void releaseHeld() {
    if (!router.holding_) return;
    // Cleared before the replay, or dispatch() would put every body straight back in the queue.
    router.holding_ = false;
    link_timers::cancel(router.holdTimer_);
    router.holdTimer_ = {};
    // Taken out of the router first, because a replayed body may start a new hold and add to held_
    // during the loop. With A, a pre-game start that opens a hold, then B, the first two run and B
    // waits again, still in order.
    std::vector<json> held = std::move(router.held_);
    router.held_.clear();
    for (const json& body : held)
      dispatch(body);
  }
  void hold(const json& body) {
    // When full, the newest push is dropped and those already waiting keep their order.
    if (router.held_.size() >= kHoldForGameSceneMax) {
      logSkip("push while too many wait for the game scene");
      return;
    }
    router.held_.push_back(body);
  }

  NetworkPorts& ports() { return router.ports_; }

  template <class Screen>
  std::shared_ptr<Screen> live() {
    return liveScreen<Screen>(ports());
  }
  // False when either side has no id text, so without a known player nobody counts as this player.
  bool isPlayer(const json& uid) {
    auto text = idText(uid);
    return text && player && *text == *player;
  }
  // Delayed steps find their screen again when they fire.
  void refreshFriendsListLater() {
    // The timer gets the router and not this context, which may be gone 300 ms later if the
    // listeners were replaced.
    PushRouter* r = &router;
    link_timers::after(router.liveness_, 300, [r] {
      if (auto f = liveScreen<FriendsScreen>(r->ports_)) {
        f->transition();
        f->friends_list();
      }
    });
  }

  // ---- Relays (phase 1)

  void privateMessage(const json& body) {
    client::ProfilePort* profile = ports().profile.get();
    const json& uid = field(body, "uid");
    const json& friendUid = field(body, "friendUid");
    json partner;
    // The partner is whichever of the two ids is not this player's. For player "b", a message with
    // uid "a" and friendUid "b" belongs to conversation "a", and so does b's own message with the
    // two swapped. Ids that are not text match neither branch.
    if (player && uid.is_string() && uid == *player) {
      partner = friendUid;
    } else if (player && friendUid.is_string() && friendUid == *player) {
      partner = uid;
    } else {
      logSkip("chat message names no conversation of this player");
      return;
    }
    const json& msg = field(body, "msg");
    if (!msg.is_string()) {
      logSkip("chat message whose text is not text");
      return;
    }
    if (auto m = live<MainMenuUiScreen>()) m->recentChatFun(json{{"fuid", partner}});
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
      // With 101 messages, end minus 100 is the second one, so just the first is erased.
      if (list.size() > kChatKeep) list.erase(list.begin(), list.end() - kChatKeep);
      profile->setConversation(key, list);
    }
    // A message shown in its open conversation counts as read, so the return skips the unread
    // counter and the menu marker.
    if (auto c = live<PrivateChatScreen>(); c && c->friendUid() == partner) {
      c->createMessage(message, true);
      return;
    }
    if (profile) {
      json counts = profile->getChatCount();
      if (!counts.is_object()) counts = json::object();
      // A reference into counts, which creates a null entry for a new partner. Null or damaged
      // entries restart at 1, while a stored count of 2 becomes 3.
      json& entry = counts[key];
      if (entry.is_object() && entry.contains("count") && entry["count"].is_number())
        entry["count"] = entry["count"].get<double>() + 1;
      else
        entry = json{{"count", 1}};
      profile->setChatCount(counts);
    }
    if (auto f = live<FriendsScreen>()) {
      f->chatCountFunc();
    } else {
      if (profile) profile->setChatCountForMain(true);
      if (auto m = live<MainMenuUiScreen>()) m->friendsCount();
    }
  }

  // Filters the friend out of the stored list and writes the whole store back, so its other keys,
  // such as the pending requests, survive.
  void unfriended(const json& body) {
    const json& event = field(body, "ufEvent");
    const json& gone = field(event, "f_UID");
    if (gone.is_null()) return;
    if (client::ProfilePort* profile = ports().profile.get()) {
      json store = profile->getfriends();
      if (!store.is_object()) store = json::object();
      json kept = json::array();
      for (const auto& e : listOf(store, "friends")) {
        if (!(e.is_object() && e.contains("uid") && e["uid"] == gone)) kept.push_back(e);
      }
      store["friends"] = std::move(kept);
      profile->setfriends(store);
    }
    if (live<FriendsScreen>()) {
      // The open chat is closed whoever it is with, but only while the friends screen is up.
      if (auto c = live<PrivateChatScreen>()) c->removeMainGrp();
      refreshFriendsListLater();
    }
  }

  void partyMessage(const json& body) {
    auto p = live<PartyDealer>();
    if (!p) {
      logSkip("party chat line before the party exists");
      return;
    }
    // Kept in the party before any screen is looked for, so a line that arrives while the party
    // screen is closed is still there later.
    p->setChat(body);
    if (auto ui = live<PartyUiScreen>()) {
      ui->createMessage(body, true);
    } else {
      if (ports().profile) ports().profile->setPartyChatCount(true);
      if (auto m = live<MainMenuUiScreen>()) m->partyCount();
    }
  }

  // A repeated request is not stored twice, but the screens and the friend marker are updated
  // again all the same.
  void friendRequest(const json& body) {
    const json& raw = field(body, "event");
    if (!raw.is_object()) return;
    const json event = plainEvent(raw);
    // Tested after the copy, so an event whose uid was a nested value is dropped here too.
    if (!event.contains("uid")) return;
    client::ProfilePort* profile = ports().profile.get();
    if (profile) {
      json store = profile->getfriends();
      if (!store.is_object()) store = json::object();
      json pending = listOf(store, "pending");
      if (!holdsUid(pending, event["uid"])) pending.push_back(event);
      store["pending"] = std::move(pending);
      profile->setfriends(store);
    }
    if (live<FriendsScreen>()) refreshFriendsListLater();
    if (profile) profile->setFriendCount(true);
    if (auto m = live<MainMenuUiScreen>()) m->friendsCount();
  }

  // An event that is not an object, or has no uid, leaves the store alone, yet the list refresh
  // and the level check below still run.
  void friendAccepted(const json& body) {
    if (!present(body, "event")) return;
    const json& raw = field(body, "event");
    const json event = raw.is_object() ? plainEvent(raw) : raw;
    client::ProfilePort* profile = ports().profile.get();
    if (profile && event.is_object() && event.contains("uid")) {
      json store = profile->getfriends();
      if (!store.is_object()) store = json::object();
      json list = listOf(store, "friends");
      // Adds the friend and clears the matching request in a single save. For an id already among
      // the friends, neither list is written.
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
    if (live<FriendsScreen>()) refreshFriendsListLater();
    if (!profile || !ports().unlocks) return;
    const int level = profile->getLevel();
    // The level-task table has rows 1 to 51 only.
    std::optional<bool> needs;
    if (level >= 1 && level <= 51) needs = ports().unlocks->didIneedToFetchLevelDetails(level);
    // Empty means there was no row to ask, which differs from false: level 52 is logged and stops
    // here, while false only skips the map update.
    if (!needs) {
      logSkip("level " + std::to_string(level) + " has no task row for the friend check");
      return;
    }
    if (*needs && live<BackGroundScreen>()) {
      PushRouter* r = &router;
      link_timers::after(router.liveness_, 500, [r] {
        if (auto map = liveScreen<BackGroundScreen>(r->ports_)) map->updateLevel();
      });
    }
  }

  // Joining costs nothing here, but the invitation is shown only to a player with at least one
  // life; with a count of 0 the out-of-lives dialog appears instead, carrying the inviter's name
  // if the body has it.
  void partyInvite(const json& body) {
    auto p = live<PartyDealer>();
    if (!p) {
      logSkip("party invitation before the party exists");
      return;
    }
    if (!ports().profile) return;
    const json data = ports().profile->getprofiledata();
    // No life record at all ends quietly, whereas one that cannot be read is logged below.
    if (field(data, "life").is_null()) return;
    const auto life = client::fields::lifeRecord(data);
    const auto count = life ? client::fields::number(*life, "count") : std::nullopt;
    if (!count) {
      logSkip("party invitation while the life record is unreadable or has no count");
      return;
    }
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
    // The party details are set before the waiting room is built; the room is built with or
    // without a migration.
    if (present(body, "migrate")) {
      if (auto p = live<PartyDealer>()) p->SetCurrentPartyDetails();
    }
    router.waitingRoom_.build(body);
  }
  void preGameStart(const json& body) {
    if (auto l = live<LobbyScreen>()) {
      l->PREGAMESTART(body);
      // Only a live lobby starts the hold, as it is the lobby that has just been told to start the
      // game. The end-game screen is closed in either case.
      holdForGameScene();
    }
    if (auto e = live<EndGameScreen>()) e->destroy();
  }
  void countdown(const json& body) {
    if (auto l = live<LobbyScreen>()) l->COUNTDOWN(body);
  }
  void notEnoughPartyPlayers(const json&) {
    if (auto l = live<LobbyScreen>()) l->destroy();
    if (auto p = live<PartyDealer>()) p->SetCurrentPartyDetails();
  }
  void kick(const json& body) {
    if (auto p = live<PartyDealer>()) p->onActorLeave(field(body, "k"));
  }
  // Both screens are tried, and a field missing from the body reaches them as null.
  void swapWordTimer(const json& body) {
    if (auto w = live<SwapWordScreen>()) w->timerFunction(field(body, "timer"));
    if (auto b = live<InterScoreBoardScreen>())
      b->setCountDownText(field(body, "timer"), field(body, "dispTime"), field(body, "drawerUid"));
  }
  void endGameTimer(const json& body) {
    if (auto b = live<InterScoreBoardScreen>())
      b->setCountDownText(field(body, "timer"), nullptr, nullptr);
  }
  void endGameChat(const json& body) {
    // Its row has no field to test, so this handler is called for every dispatched body and must
    // do its own filtering.
    if (field(body, "msgType") != PushKeys::ENDGAME_MESSAGE) return;
    if (auto e = live<EndGameScreen>(); e && e->boolcanSendChat()) e->createMessage(body);
  }
  // Needs both the game module and the scene's view, because the new game is built into that view.
  void gameStart(const json& body) {
    auto m = screenModuleOf<GameModule>(ports());
    DisplayGroupRef view = ports().scenes ? ports().scenes->sceneView("GAME_SCENE") : nullptr;
    if (!m || !view) {
      logSkip("game start without the game scene");
      return;
    }
    // A body without a game time gets 60.
    json gameTime = present(body, "gameTime") ? body["gameTime"] : json(60);
    m->new_(
        view,
        json{{"isInParty", isInParty}, {"users", field(body, "users")}, {"gameTime", gameTime}});
  }
  void turnStart(const json& body) {
    auto g = live<GameScreen>();
    if (!g) return;
    g->removeWordButtons();
    g->createText();
    // The same push goes to every player's screen logic; the id decides whether this one draws or
    // guesses.
    if (isPlayer(field(body, "Uid")))
      g->playerWhoGoingtoDraw(body);
    else
      g->playerWhoGoingtoGuess(body);
    g->GameStateData_setcurrentGuesser(nullptr);
  }
  void turnEnd(const json& body) {
    auto g = live<GameScreen>();
    if (!g) return;
    g->setScore(field(body, "score"));
    g->clearAfterEveryRound();
    g->createText();
    if (ports().sound) {
      double volume = ports().profile ? ports().profile->getCountDownAudioVolume() : 1.0;
      ports().sound->playSound("INGAME_TIMEUP", volume);
    }
    // Only a JSON true opens the scoreboard here; the number 1 does not equal it.
    if (field(body, "gameOver") == true) g->createInterScoreBoard(json{{"showReward", true}});
  }
  void guess(const json& body) {
    auto g = live<GameScreen>();
    if (!g) return;
    const json& uid = field(body, "Uid");
    // A wrong guess still reaches guessed() below; only the number 1 marks a correct one, which
    // also records the guesser and turns drawing off.
    auto number = client::fields::number(field(body, "g"));
    const bool correct = number && *number == 1;
    if (correct) {
      g->GameStateData_setcurrentGuesser(uid);
      g->disableDraw();
    }
    json name = field(body, "name");
    // A name of null or false is replaced by what the profile gives for the id, or "Guest" without
    // a profile. An empty text is kept.
    if (name.is_null() || name == false)
      name = ports().profile ? json(ports().profile->getUserNameToView(uid)) : json("Guest");
    json record = json::object();
    if (!uid.is_null()) record["Uid"] = uid;
    if (body.contains("pt")) record["pt"] = body["pt"];
    record["name"] = name;
    const json& hOrNot = field(body, "hOrNot");
    // The flag has three outcomes: 0 sets extendTime, 1 sets hint, and any other or missing value
    // sets neither.
    if (hOrNot.is_number() && hOrNot.get<double>() == 0) record["extendTime"] = true;
    if (hOrNot.is_number() && hOrNot.get<double>() == 1) record["hint"] = true;
    record["bool"] = correct;
    g->guessed(record);
  }
  void gameEnd(const json&) {
    auto g = live<GameScreen>();
    if (!g) return;
    DisplayGroupRef group = ports().scenes ? ports().scenes->newFreeGroup() : nullptr;
    if (auto m = screenModuleOf<EndGameModule>(ports())) {
      // The end screen is given the game before GameOver() runs on it, so it can still read the
      // game as it was.
      if (auto screen = m->new_(group)) screen->create(g);
    }
    g->GameOver();
    if (auto b = live<InterScoreBoardScreen>()) b->removeSelf();
  }
  void gameTimer(const json& body) {
    if (auto g = live<GameScreen>()) g->timer(body);
  }
  void animation(const json& body) {
    if (auto g = live<GameScreen>()) g->gussedAnimation(body);
  }
  void drawData(const json& body) {
    auto g = live<GameScreen>();
    if (!g || !present(body, "data")) return;
    const json data = body["data"];
    // The list travels as JSON inside a text. "[\"a\", 5]" draws "a" and logs the 5; text that
    // does not parse, or a bare list, becomes null and is skipped as a whole.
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
    auto g = live<GameScreen>();
    if (!g) return;
    if (isPlayer(field(body, "Uid")))
      g->chooseWord(body);
    else
      g->waitTillSelect(body);
    // Set on both branches, but left as it was when the body names nobody.
    if (present(body, "Uid")) g->GameStateData_setcurrentDrawer(body["Uid"]);
  }
  void appreciation(const json& body) {
    auto b = live<InterScoreBoardScreen>();
    if (!b) return;
    // Fields missing from the body are left out and not passed as null; `exp` is renamed on the
    // way.
    json params = json::object();
    if (body.contains("uidR")) params["uidR"] = body["uidR"];
    if (body.contains("uidS")) params["uidS"] = body["uidS"];
    if (body.contains("exp")) params["expVal"] = body["exp"];
    b->appreciationPopUP(params);
  }

  using Step = void (Dispatch::*)(const json&);
  struct Relay {
    const char* msgType;
    Step step;
  };
  struct Row {
    const char* field;  // null: the row tests `msgType` itself
    Step step;
  };
  static constexpr Relay kRelays[] = {
      {PushKeys::MESSAGE, &Dispatch::privateMessage},
      {PushKeys::UNFRIEND, &Dispatch::unfriended},
      {PushKeys::PARTY_MESSAGE, &Dispatch::partyMessage},
      {PushKeys::FRND_RQST, &Dispatch::friendRequest},
      {PushKeys::ACPT_FRND, &Dispatch::friendAccepted},
      {PushKeys::PARTY_INVITE, &Dispatch::partyInvite},
  };
  // Order matters, because one body can match several rows. With both the lobby and the pre-game
  // keys, the waiting room is built before preGameStart() looks for a live lobby. New rows need
  // placing with that in mind.
  static constexpr Row kRows[] = {
      {PushKeys::TAKE_TO_Lobby, &Dispatch::takeToLobby},
      {PushKeys::PRE_GAME_START, &Dispatch::preGameStart},
      {PushKeys::COUNTDOWN, &Dispatch::countdown},
      {PushKeys::NOT_ENOUGH_PARTY_PLAYERS, &Dispatch::notEnoughPartyPlayers},
      {PushKeys::KICK, &Dispatch::kick},
      {PushKeys::SWAP_WORD, &Dispatch::swapWordTimer},
      {PushKeys::ENDGAMETIMER, &Dispatch::endGameTimer},
      {nullptr, &Dispatch::endGameChat},
      {PushKeys::GAME_START, &Dispatch::gameStart},
      {PushKeys::TURNSTART, &Dispatch::turnStart},
      {PushKeys::TURNEND, &Dispatch::turnEnd},
      {PushKeys::GUESS, &Dispatch::guess},
      {PushKeys::ENDGAME, &Dispatch::gameEnd},
      {PushKeys::GAMETIMER, &Dispatch::gameTimer},
      {PushKeys::ANIMATION, &Dispatch::animation},
      {PushKeys::DRAW, &Dispatch::drawData},
      {PushKeys::WORD_SELECT, &Dispatch::wordSelect},
      {PushKeys::INTERSCORE_APPRECIATION, &Dispatch::appreciation},
  };

  void dispatch(const json& body) {
    if (!body.is_object()) {
      logSkip("push body that is not a record");
      return;
    }
    // Checked before either phase, so relays such as chat messages wait along with the game pushes
    // and keep their order.
    if (router.holding_) {
      hold(body);
      return;
    }
    // Without a `msgType` this is null and equals no relay kind.
    const json& msgType = field(body, "msgType");
    for (const Relay& relay : kRelays) {
      if (msgType == relay.msgType) {
        (this->*relay.step)(body);
        break;
      }
    }
    for (const Row& row : kRows) {
      // Runs after a relay too. {"msgType": "em", "t": 5} matches no relay, then runs countdown()
      // for its `t` and endGameChat() for its kind.
      if (row.field == nullptr || present(body, row.field)) (this->*row.step)(body);
    }
  }

  // Joins and leaves go straight to the screens, even while message bodies are being held.
  void actorJoin(const json& data) {
    if (auto l = live<LobbyScreen>()) l->onActorJoin(data);
    if (auto p = live<PartyDealer>()) p->onActorJoin(data);
  }
  void actorLeave(const json& data) {
    if (auto l = live<LobbyScreen>()) l->onActorLeave(data);
  }
};

// Keeps references to both arguments, so they must outlive the router.
PushRouter::PushRouter(NetworkPorts& ports, WaitingRoomBuilder& waitingRoom)
    : ports_(ports), waitingRoom_(waitingRoom) {}

PushRouter::~PushRouter() = default;

// Builds a fresh context each time; the three listeners share it, and it lives as long as one of
// them does. The player id is read once here, so a later change of user needs a new set.
NetListenerMap PushRouter::listeners(const json& options) {
  auto ctx = std::make_shared<Dispatch>(Dispatch{*this, std::nullopt});
  ctx->player = ports_.profile ? ports_.profile->getUserID() : std::nullopt;
  ctx->isInParty = present(options, "isInParty");
  // Can only be set once the shared pointer exists, and must be set before a push arrives, since
  // the hold timer depends on it.
  ctx->self = ctx;
  // Held pushes are replayed through the newest set, with its player and party flag, even if an
  // older one queued them.
  latest_ = ctx;

  NetListenerMap set;
  set[ListenerKeys::ON_MESSAGE] = [ctx](const json& body) { ctx->dispatch(body); };
  set[ListenerKeys::ON_ACTOR_JOIN] = [ctx](const json& data) { ctx->actorJoin(data); };
  set[ListenerKeys::ON_ACTOR_LEAVE] = [ctx](const json& data) { ctx->actorLeave(data); };
  return set;
}

// Does nothing when no hold is on or when the newest set has already been destroyed.
void PushRouter::releaseHeld() {
  if (auto ctx = latest_.lock()) ctx->releaseHeld();
}
