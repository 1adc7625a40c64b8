/*
 * Feeds server pushes to the game's listener set and compares the exact calls that reach screens,
 * stores, sounds and scenes. A push is fired on the fake binding, passes through the facade to the
 * set installed by setGameCallBack, and is turned into calls on the screens that are open; the
 * fake world records them in order. The set reads the player's id and the party flag when
 * installed, so the time of installation matters. Some steps run later on the runtime's timers,
 * and tests advance the clock to see them.
 */
#include <gtest/gtest.h>

#include <engine/core/Runtime.hpp>

#include "scripts/network/PomeloNetworker.hpp"
#include "support/NetFakes.hpp"
#include "support/TempDir.hpp"
#include "support/TestRuntime.hpp"

using netfakes::World;
using nlohmann::json;
using Calls = std::vector<std::string>;

namespace {

// The player's id is G100 unless a test changes it, and pushes reach no screen until the test has
// called setGameCallBack, so each test installs the set itself.
struct Dispatcher : ::testing::Test {
  testsupport::TempDir dir{"push"};
  engine::Runtime rt{testsupport::runtimeOptions(dir.path())};
  World world;
  PomeloNetworker net{world.ports()};

  void open(std::initializer_list<const char*> keys) {
    for (const char* k : keys)
      world.setOpen(k, true);
  }
  // Goes through whatever set is installed at that moment, which lets a test swap sets between two
  // pushes.
  void push(const json& body) { world.bindings.current().fire(PomeloNetworker::ON_MESSAGE, body); }
  // Takes and empties the record, leaving out entries that start with binding, so traffic on the
  // link does not count. Tests also call it for the emptying alone, to drop what setup caused.
  Calls calls() {
    Calls out;
    for (auto& c : world.rec->take()) {
      if (c.rfind("binding", 0) != 0) out.push_back(c);
    }
    return out;
  }
};

// The JSON library keeps object keys sorted, so the dumped text does not depend on the order in
// which a row writes its fields.
std::string call(const std::string& head, const json& args) {
  return head + " " + args.dump();
}

// One push with the screens open for it. A screen that is not listed in open stays closed, which
// is how a row shows that a missing screen is skipped without losing the rest of the push.
struct Row {
  const char* name;
  std::vector<const char*> open;
  json body;
  Calls now;
  // Empty by default, so a row without delayed steps also proves that nothing follows.
  Calls later = {};  // after the delayed steps
};

// One row per test of the dispatch table (and the relay kinds), with the calls it must make.
TEST_F(Dispatcher, DispatchTable) {
  // The waiting room gets the index of the last row: one user gives 0, an empty list gives -1.
  const json users = json::array({{{"uid", "G1"}}});
  const json score = json::array({{{"uid", "G1"}, {"score", 5}}});
  // Several rows show how strictly a field is read. A field set to 0 counts as present, so t with
  // 0 counts down, while false counts as absent. gameOver must be the boolean true, not text. g
  // takes the text 1 as correct, but hOrNot must be a number: 0 marks extra time, 1 marks a hint
  // and the text 1 marks nothing. A missing gameTime becomes 60, and in a ct push a missing
  // dispTime or drawerUid becomes null.
  std::vector<Row> rows = {
      {"tl with migrate",
       {"MAINMENU_UI_CLASS", "PARTY_DEALER_CLASS"},
       {{"tl", 1}, {"migrate", true}, {"users", users}},
       {"PARTY_DEALER_CLASS.SetCurrentPartyDetails", "LOBBY_CLASS.new \"menu.group\"",
        "LOBBY_CLASS.create",
        call("LOBBY_CLASS.createPlayers",
             json::array(
                 {0, json::array({{{"friends", false}, {"uid", "G1"}, {"trophies", 0}}})}))}},
      {"tl without migrate leaves the party",
       {"MAINMENU_UI_CLASS", "PARTY_DEALER_CLASS"},
       {{"tl", 0}, {"users", json::array()}},
       {"LOBBY_CLASS.new \"menu.group\"", "LOBBY_CLASS.create",
        call("LOBBY_CLASS.createPlayers", json::array({-1, json::array()}))}},
      {"tl without the main menu", {"PARTY_DEALER_CLASS"}, {{"tl", 1}, {"users", users}}, {}},
      {"ps",
       {"LOBBY_CLASS", "END_GAME_CLASS"},
       {{"ps", 1}},
       {call("LOBBY_CLASS.PREGAMESTART", {{"ps", 1}}), "END_GAME_CLASS.destroy"}},
      {"ps without a waiting room", {"END_GAME_CLASS"}, {{"ps", 1}}, {"END_GAME_CLASS.destroy"}},
      {"t", {"LOBBY_CLASS"}, {{"t", 0}}, {call("LOBBY_CLASS.COUNTDOWN", {{"t", 0}})}},
      {"t without a waiting room", {}, {{"t", 4}}, {}},
      {"al",
       {"LOBBY_CLASS", "PARTY_DEALER_CLASS"},
       {{"al", true}},
       {"LOBBY_CLASS.destroy", "PARTY_DEALER_CLASS.SetCurrentPartyDetails"}},
      {"k",
       {"LOBBY_CLASS", "PARTY_DEALER_CLASS"},
       {{"k", "G5"}},
       {"PARTY_DEALER_CLASS.onActorLeave \"G5\""}},
      {"ct",
       {"SWAP_WORD_CLASS", "INTER_SCORE_BOARD"},
       {{"ct", 1}, {"timer", 7}, {"dispTime", 5}, {"drawerUid", "G3"}},
       {"SWAP_WORD_CLASS.timerFunction 7",
        call("INTER_SCORE_BOARD.setCountDownText", json::array({7, 5, "G3"}))}},
      {"ct on the board alone",
       {"INTER_SCORE_BOARD"},
       {{"ct", 1}, {"timer", 3}},
       {call("INTER_SCORE_BOARD.setCountDownText", json::array({3, nullptr, nullptr}))}},
      {"et",
       {"INTER_SCORE_BOARD"},
       {{"et", 1}, {"timer", 9}, {"dispTime", 5}},
       {call("INTER_SCORE_BOARD.setCountDownText", json::array({9, nullptr, nullptr}))}},
      {"em",
       {"END_GAME_CLASS"},
       {{"msgType", "em"}, {"msg", "gg"}},
       {call("END_GAME_CLASS.createMessage", {{"msgType", "em"}, {"msg", "gg"}})}},
      {"s",
       {},
       {{"s", 1}, {"users", users}},
       {call("GAME_CLASS.new",
             json::array({"GAME_SCENE.view",
                          {{"isInParty", false}, {"users", users}, {"gameTime", 60}}}))}},
      {"s with gameTime",
       {},
       {{"s", 1}, {"users", users}, {"gameTime", 90}},
       {call("GAME_CLASS.new",
             json::array({"GAME_SCENE.view",
                          {{"isInParty", false}, {"users", users}, {"gameTime", 90}}}))}},
      {"st, the player draws",
       {"GAME_CLASS"},
       {{"st", 1}, {"Uid", "G100"}, {"gw", "cat"}},
       {"GAME_CLASS.removeWordButtons", "GAME_CLASS.createText",
        call("GAME_CLASS.playerWhoGoingtoDraw", {{"st", 1}, {"Uid", "G100"}, {"gw", "cat"}}),
        "GAME_CLASS.GameStateData_setcurrentGuesser [null]"}},
      {"st, another draws",
       {"GAME_CLASS"},
       {{"st", 1}, {"Uid", "G5"}},
       {"GAME_CLASS.removeWordButtons", "GAME_CLASS.createText",
        call("GAME_CLASS.playerWhoGoingtoGuess", {{"st", 1}, {"Uid", "G5"}}),
        "GAME_CLASS.GameStateData_setcurrentGuesser [null]"}},
      {"st without a game", {}, {{"st", 1}, {"Uid", "G5"}}, {}},
      {"te with gameOver true",
       {"GAME_CLASS"},
       {{"te", 1}, {"score", score}, {"gameOver", true}},
       {call("GAME_CLASS.setScore", json::array({score})), "GAME_CLASS.clearAfterEveryRound",
        "GAME_CLASS.createText", "audio.playSound INGAME_TIMEUP 1.0",
        call("GAME_CLASS.createInterScoreBoard", {{"showReward", true}})}},
      {"te with gameOver as text",
       {"GAME_CLASS"},
       {{"te", 1}, {"score", score}, {"gameOver", "true"}},
       {call("GAME_CLASS.setScore", json::array({score})), "GAME_CLASS.clearAfterEveryRound",
        "GAME_CLASS.createText", "audio.playSound INGAME_TIMEUP 1.0"}},
      {"g correct as text",
       {"GAME_CLASS"},
       {{"g", "1"}, {"Uid", "G5"}, {"pt", "cat"}, {"name", "five"}},
       {"GAME_CLASS.GameStateData_setcurrentGuesser [\"G5\"]", "GAME_CLASS.disableDraw",
        call("GAME_CLASS.guessed",
             {{"Uid", "G5"}, {"pt", "cat"}, {"name", "five"}, {"bool", true}})}},
      {"g wrong, extra-time notice, name from the store",
       {"GAME_CLASS"},
       {{"g", 0}, {"Uid", "P9"}, {"pt", "x"}, {"hOrNot", 0}},
       {call("GAME_CLASS.guessed",
             {{"Uid", "P9"}, {"pt", "x"}, {"name", "me"}, {"extendTime", true}, {"bool", false}})}},
      {"g hint notice",
       {"GAME_CLASS"},
       {{"g", 0}, {"Uid", "G5"}, {"pt", "h"}, {"hOrNot", 1}},
       {call("GAME_CLASS.guessed",
             {{"Uid", "G5"}, {"pt", "h"}, {"name", "Guest"}, {"hint", true}, {"bool", false}})}},
      {"g with hOrNot as text marks nothing",
       {"GAME_CLASS"},
       {{"g", 0}, {"Uid", "G5"}, {"pt", "h"}, {"hOrNot", "1"}},
       {call("GAME_CLASS.guessed",
             {{"Uid", "G5"}, {"pt", "h"}, {"name", "Guest"}, {"bool", false}})}},
      {"e",
       {"GAME_CLASS", "INTER_SCORE_BOARD"},
       {{"e", 1}},
       {"scenes.newFreeGroup", "END_GAME_CLASS.new \"free\"", "END_GAME_CLASS.create \"game\"",
        "GAME_CLASS.GameOver", "INTER_SCORE_BOARD.removeSelf"}},
      {"gt",
       {"GAME_CLASS"},
       {{"gt", 12}, {"noDrawerTime", 0}},
       {call("GAME_CLASS.timer", {{"gt", 12}, {"noDrawerTime", 0}})}},
      {"am",
       {"GAME_CLASS"},
       {{"am", 1}, {"Word", "cat"}},
       {call("GAME_CLASS.gussedAnimation", {{"am", 1}, {"Word", "cat"}})}},
      {"d",
       {"GAME_CLASS"},
       {{"d", 1}, {"data", "[\"a00000000000000001\",\"b\"]"}},
       {"GAME_CLASS.draw \"a00000000000000001\"", "GAME_CLASS.draw \"b\""}},
      {"d that is not JSON", {"GAME_CLASS"}, {{"d", 1}, {"data", "{oops"}}, {}},
      {"d without data", {"GAME_CLASS"}, {{"d", 1}}, {}},
      {"w, the player chooses",
       {"GAME_CLASS"},
       {{"w", 1}, {"Uid", "G100"}, {"dw", "a"}},
       {call("GAME_CLASS.chooseWord", {{"w", 1}, {"Uid", "G100"}, {"dw", "a"}}),
        "GAME_CLASS.GameStateData_setcurrentDrawer [\"G100\"]"}},
      {"w without Uid",
       {"GAME_CLASS"},
       {{"w", 1}, {"DN", "x"}},
       {call("GAME_CLASS.waitTillSelect", {{"w", 1}, {"DN", "x"}})}},
      {"ia",
       {"INTER_SCORE_BOARD"},
       {{"ia", 1}, {"uidR", "G1"}, {"uidS", "G2"}, {"exp", 3}},
       {call("INTER_SCORE_BOARD.appreciationPopUP",
             {{"uidR", "G1"}, {"uidS", "G2"}, {"expVal", 3}})}},
      {"fd and empty bodies do nothing", {"GAME_CLASS", "LOBBY_CLASS"}, {{"msgType", "fd"}}, {}},
      {"a field set to false is absent", {"GAME_CLASS", "LOBBY_CLASS"}, {{"t", false}}, {}},
      {"m then t: chat steps first",
       {"LOBBY_CLASS", "MAINMENU_UI_CLASS"},
       {{"msgType", "m"}, {"uid", "G7"}, {"friendUid", "G100"}, {"msg", "hi"}, {"t", 5}},
       {call("MAINMENU_UI_CLASS.recentChatFun", {{"fuid", "G7"}}), "profile.setConversation",
        "profile.setChatCount", "profile.setChatCountForMain true",
        "MAINMENU_UI_CLASS.friendsCount",
        call("LOBBY_CLASS.COUNTDOWN",
             {{"msgType", "m"}, {"uid", "G7"}, {"friendUid", "G100"}, {"msg", "hi"}, {"t", 5}})}},
      {"m echoed while that chat is open",
       {"CHAT_CLASS"},
       {{"msgType", "m"}, {"uid", "G100"}, {"friendUid", "G7"}, {"msg", "yo"}},
       {"profile.setConversation",
        call("CHAT_CLASS.createMessage",
             json::array(
                 {{{"friendUid", "G7"}, {"msg", "yo"}, {"uidOfMsgToDisplay", "G7"}}, true}))}},
      {"m while the friends screen is up",
       {"FRIENDS_CLASS"},
       {{"msgType", "m"}, {"uid", "G8"}, {"friendUid", "G100"}, {"msg", "hey"}},
       {"profile.setConversation", "profile.setChatCount", "FRIENDS_CLASS.chatCountFunc"}},
      {"m naming no conversation",
       {"MAINMENU_UI_CLASS"},
       {{"msgType", "m"}, {"uid", "G8"}, {"friendUid", "G9"}, {"msg", "?"}},
       {}},
      {"uf",
       {"FRIENDS_CLASS", "CHAT_CLASS"},
       {{"msgType", "uf"}, {"ufEvent", {{"f_UID", "G2"}}}},
       {"profile.setfriends", "CHAT_CLASS.removeMainGrp"},
       {"FRIENDS_CLASS.transition", "FRIENDS_CLASS.friends_list"}},
      {"uf without f_UID", {"FRIENDS_CLASS"}, {{"msgType", "uf"}, {"ufEvent", json::object()}}, {}},
      {"pm to the party screen",
       {"PARTY_DEALER_CLASS", "PARTY_UI_CLASS"},
       {{"msgType", "pm"}, {"msg", "yo"}},
       {call("PARTY_DEALER_CLASS.setChat", {{"msgType", "pm"}, {"msg", "yo"}}),
        call("PARTY_UI_CLASS.createMessage",
             json::array({{{"msgType", "pm"}, {"msg", "yo"}}, true}))}},
      {"pm counted on the menu",
       {"PARTY_DEALER_CLASS", "MAINMENU_UI_CLASS"},
       {{"msgType", "pm"}, {"msg", "yo"}},
       {call("PARTY_DEALER_CLASS.setChat", {{"msgType", "pm"}, {"msg", "yo"}}),
        "profile.setPartyChatCount true", "MAINMENU_UI_CLASS.partyCount"}},
      {"pm before the party exists", {"MAINMENU_UI_CLASS"}, {{"msgType", "pm"}, {"msg", "yo"}}, {}},
      {"fr",
       {"FRIENDS_CLASS", "MAINMENU_UI_CLASS"},
       {{"msgType", "fr"}, {"event", {{"uid", "G4"}}}},
       {"profile.setfriends", "profile.setFriendCount true", "MAINMENU_UI_CLASS.friendsCount"},
       {"FRIENDS_CLASS.transition", "FRIENDS_CLASS.friends_list"}},
      {"fr without uid", {"MAINMENU_UI_CLASS"}, {{"msgType", "fr"}, {"event", json::object()}}, {}},
      {"af on a plain level",
       {"FRIENDS_CLASS", "BACKGROUND_CLASS"},
       {{"msgType", "af"}, {"event", {{"uid", "G4"}}}},
       {"profile.setfriends"},
       {"FRIENDS_CLASS.transition", "FRIENDS_CLASS.friends_list"}},
      {"pi with lives",
       {"PARTY_DEALER_CLASS"},
       {{"msgType", "pi"}, {"fromUserName", "bob"}, {"rid", "r1"}},
       {call("PARTY_DEALER_CLASS.showPartyPopUp",
             {{"msgType", "pi"}, {"fromUserName", "bob"}, {"rid", "r1"}})}},
  };

  // The chat partner stays G7 for all rows but matters while CHAT_CLASS is open: a message in that
  // conversation is then shown there, yet it is counted as unread in the row that has just the
  // lobby and menu open.
  world.setChatPartner("G7");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Closes every registered screen so that none left open by the row before can answer.
    for (auto& [key, s] : world.registry)
      world.setOpen(key, false);
    // Life is JSON kept as text inside the profile. Two lives let the invitation row through.
    world.profile->profileData = {{"life", "{\"count\":2}"}};
    // Installed anew for every row, because a ps push makes the set hold later pushes until
    // another set arrives; without this the rows after ps could wait instead of dispatching.
    net.setGameCallBack();
    for (const char* k : row.open)
      world.setOpen(k, true);
    calls();
    push(row.body);
    EXPECT_EQ(calls(), row.now);
    // Longer than the delay of the friends screen refresh, and far shorter than the wait that
    // releases pushes held after ps.
    rt.advance(600);
    EXPECT_EQ(calls(), row.later);
  }
}

TEST_F(Dispatcher, UidsAreComparedAsTextInTurnsButAsTheyAreInChat) {
  // Set before the installation, because that is when the id is read.
  world.profile->uid = "100";
  net.setGameCallBack();
  open({"GAME_CLASS", "CHAT_CLASS"});
  calls();
  // The number 100 and the text 100 match for turns, so the player is the one who draws. Index 2
  // skips removeWordButtons and createText, which come first for st.
  push({{"st", 1}, {"Uid", 100}});
  EXPECT_EQ(calls()[2], call("GAME_CLASS.playerWhoGoingtoDraw", {{"st", 1}, {"Uid", 100}}));
  push({{"w", 1}, {"Uid", 100}});
  EXPECT_EQ(calls()[0], call("GAME_CLASS.chooseWord", {{"w", 1}, {"Uid", 100}}));
  push({{"msgType", "m"}, {"uid", 100}, {"friendUid", "G7"}, {"msg", "x"}});
  EXPECT_TRUE(calls().empty());  // 100 is not the text "100": no conversation
}

TEST_F(Dispatcher, ThePlayerIdAndPartyFlagAreFixedAtInstallation) {
  net.setGameCallBack(json{{"isInParty", true}});
  world.profile->uid = "G999";  // changed later: the set keeps the id it read
  open({"GAME_CLASS"});
  calls();
  // G100 was the id at installation, so this still counts as the player's own turn although the
  // profile now says G999.
  push({{"st", 1}, {"Uid", "G100"}});
  EXPECT_EQ(calls()[2], call("GAME_CLASS.playerWhoGoingtoDraw", {{"st", 1}, {"Uid", "G100"}}));
  // The push carries no users and no gameTime: users becomes null, gameTime 60, and the party flag
  // comes from the installation.
  push({{"s", 1}});
  EXPECT_EQ(calls()[0],
            call("GAME_CLASS.new",
                 json::array({"GAME_SCENE.view",
                              {{"isInParty", true}, {"users", nullptr}, {"gameTime", 60}}})));
  // Without a game scene to show, the start creates no game.
  world.scenes->gameSceneExists = false;
  push({{"s", 1}});
  EXPECT_TRUE(calls().empty());
}

// The game's start may arrive before the scene change that "ps" asked for has run.
TEST_F(Dispatcher, PushesAfterThePreGameStartWaitForTheGameScenesSet) {
  // The party flag is true here while the first set is installed with no argument, so a match
  // proves that the new set, not the old one, handled the held start.
  const json gameNew = call(
      "GAME_CLASS.new", json::array({"GAME_SCENE.view",
                                     {{"isInParty", true}, {"users", nullptr}, {"gameTime", 60}}}));
  net.setGameCallBack();
  open({"LOBBY_CLASS", "GAME_CLASS"});
  calls();
  // From here on pushes are queued. The pre-game call itself still goes out at once.
  push({{"ps", true}});
  push({{"s", 1}});
  push({{"w", 1}, {"Uid", "G5"}});
  EXPECT_EQ(calls(), (Calls{call("LOBBY_CLASS.PREGAMESTART", {{"ps", true}})}));
  // Installing the new set empties the queue in order of arrival, s before w, so the game is
  // created before a word is awaited.
  net.setGameCallBack(json{{"isInParty", true}});  // the game scene's own set
  Calls released = calls();
  // At least two, as the w push can make a further call after waitTillSelect.
  ASSERT_GE(released.size(), 2u);
  EXPECT_EQ(released.front(), gameNew);
  EXPECT_EQ(released[1], call("GAME_CLASS.waitTillSelect", {{"w", 1}, {"Uid", "G5"}}));

  // A scene that never installs its set: the held pushes go on through the old one.
  open({"LOBBY_CLASS"});
  push({{"ps", true}});
  push({{"s", 1}});
  EXPECT_EQ(calls(), (Calls{call("LOBBY_CLASS.PREGAMESTART", {{"ps", true}})}));
  // 4900 ms is still within the wait and 5100 ms is past it, so the hold lasts about five seconds
  // before the installed set takes the pushes.
  rt.advance(4900);
  EXPECT_TRUE(calls().empty());
  rt.advance(200);
  EXPECT_EQ(calls(), (Calls{gameNew}));
  // The hold is over, so this one is dispatched at once.
  push({{"w", 1}, {"Uid", "G5"}});
  EXPECT_EQ(calls().at(0), call("GAME_CLASS.waitTillSelect", {{"w", 1}, {"Uid", "G5"}}));
}

TEST_F(Dispatcher, ActorPushesAndTheIgnoredKeys) {
  net.setGameCallBack();
  open({"LOBBY_CLASS", "PARTY_DEALER_CLASS"});
  calls();
  auto& link = world.bindings.current();
  // A join goes to the waiting room and the party; the leave reaches the waiting room alone,
  // although the party screen is open. The other three events cause no call on either screen.
  link.fire(PomeloNetworker::ON_ACTOR_JOIN, {{"uid", "G3"}});
  link.fire(PomeloNetworker::ON_ACTOR_LEAVE, {{"uid", "G3"}});
  link.fire(PomeloNetworker::ON_ACTORS_JOIN, {{"uid", "G3"}});
  link.fire(PomeloNetworker::ON_JOIN_LOBBY, json::object());
  link.fire(PomeloNetworker::ON_ERROR, json::object());
  EXPECT_EQ(calls(), (Calls{"LOBBY_CLASS.onActorJoin {\"uid\":\"G3\"}",
                            "PARTY_DEALER_CLASS.onActorJoin {\"uid\":\"G3\"}",
                            "LOBBY_CLASS.onActorLeave {\"uid\":\"G3\"}"}));
  // Under another set, pushes reach no screen and are not replayed later.
  net.setEmptyCallbacks();
  push({{"t", 3}});
  net.loadPrevCallback();
  EXPECT_TRUE(calls().empty());
}

TEST_F(Dispatcher, StoredChatKeepsTheNewestHundred) {
  net.setGameCallBack();
  json list = json::array();
  for (int i = 0; i < 150; ++i)
    list.push_back(
        {{"friendUid", "G100"}, {"msg", std::to_string(i)}, {"uidOfMsgToDisplay", "G7"}});
  world.profile->msgTable = {{"G7", list}, {"G8", json::array({{{"msg", "other"}}})}};
  // 150 stored plus 1 new make 151; dropping the oldest 51, numbered 0 to 50, leaves 51 as the
  // first of 100.
  push({{"msgType", "m"}, {"uid", "G7"}, {"friendUid", "G100"}, {"msg", "new"}});
  const json& kept = world.profile->msgTable["G7"];
  ASSERT_EQ(kept.size(), 100u);
  EXPECT_EQ(kept.front()["msg"], "51");
  EXPECT_EQ(kept.back()["msg"], "new");
  EXPECT_EQ(world.profile->msgTable["G8"].size(), 1u);

  // Under 100 the new one is simply appended; the unread count rises per message.
  push({{"msgType", "m"}, {"uid", "G9"}, {"friendUid", "G100"}, {"msg", "a"}});
  push({{"msgType", "m"}, {"uid", "G9"}, {"friendUid", "G100"}, {"msg", "b"}});
  EXPECT_EQ(world.profile->msgTable["G9"].size(), 2u);
  EXPECT_EQ(world.profile->chatCount["G9"]["count"], 2);

  // The player's own message echoed after closing that chat counts as unread from the friend.
  push({{"msgType", "m"}, {"uid", "G100"}, {"friendUid", "G9"}, {"msg", "c"}});
  // The conversation is chosen by the other person in it: for the player's own message that is
  // friendUid, so it is filed under G9, not G100.
  EXPECT_EQ(world.profile->chatCount["G9"]["count"], 3);
  EXPECT_EQ(world.profile->msgTable["G9"].back()["uidOfMsgToDisplay"], "G9");
}

TEST_F(Dispatcher, FriendStoreRelays) {
  net.setGameCallBack();
  world.profile->friendsStore = {{"friends", {{{"uid", "G2"}}, {{"uid", "G3"}}}},
                                 {"pending", {{{"uid", "G4"}}}}};
  push({{"msgType", "fr"}, {"event", {{"uid", "G5"}, {"name", "five"}}}});
  // The same request again is not stored twice, so pending holds G4 and G5, yet the count still
  // goes to 2.
  push({{"msgType", "fr"}, {"event", {{"uid", "G5"}, {"name", "five"}}}});
  EXPECT_EQ(world.profile->friendsStore["pending"].size(), 2u);
  EXPECT_EQ(world.profile->friendCount, 2);

  // Moves G4 from pending to friends: 2 + 1 = 3 friends, with G5 left waiting.
  push({{"msgType", "af"}, {"event", {{"uid", "G4"}}}});
  EXPECT_EQ(world.profile->friendsStore["friends"].size(), 3u);
  EXPECT_EQ(world.profile->friendsStore["pending"],
            (json::array({{{"uid", "G5"}, {"name", "five"}}})));
  calls();
  push({{"msgType", "af"}, {"event", {{"uid", "G4"}}}});  // already a friend: nothing stored
  EXPECT_TRUE(calls().empty());

  push({{"msgType", "uf"}, {"ufEvent", {{"f_UID", "G2"}}}});
  EXPECT_EQ(world.profile->friendsStore["friends"],
            (json::array({{{"uid", "G3"}}, {{"uid", "G4"}}})));
}

// Another player's message or friend event is what lands in the victim's stored record: a
// message that is not text is dropped, long texts are cut to what the chat keeps (at a
// character boundary), and nested event fields never reach the store.
TEST_F(Dispatcher, HostileRelaysNeverReachTheStoreWhole) {
  net.setGameCallBack();
  json deep = "x";
  // Nests 120 objects, used below both as a message and as an event field.
  for (int i = 0; i < 120; ++i)
    deep = json{{"a", deep}};
  // Object, number, array and null are each not text. Dropping them must leave no trace: neither a
  // conversation nor an unread count is created for G7.
  for (const json& bad : {deep, json(7), json::array({"hi"}), json(nullptr)}) {
    push({{"msgType", "m"}, {"uid", "G7"}, {"friendUid", "G100"}, {"msg", bad}});
  }
  EXPECT_FALSE(world.profile->msgTable.contains("G7"));
  EXPECT_FALSE(world.profile->chatCount.contains("G7"));

  // 199 ASCII bytes then a two-byte letter: the letter would pass 200, so it goes whole.
  const std::string longText = std::string(199, 'a') + "\xc3\xa9" + std::string(1 << 20, 'b');
  push({{"msgType", "m"}, {"uid", "G7"}, {"friendUid", "G100"}, {"msg", longText}});
  ASSERT_EQ(world.profile->msgTable["G7"].size(), 1u);
  EXPECT_EQ(world.profile->msgTable["G7"][0]["msg"], std::string(199, 'a'));

  // The stored entry is built from known fields: the name is cut from 300 to 200 characters and
  // deep is left behind.
  push({{"msgType", "fr"},
        {"event", {{"uid", "G5"}, {"name", std::string(300, 'n')}, {"deep", deep}}}});
  // Numbers such as currentAvatar are kept. G6 is stored as a friend without having been pending.
  push({{"msgType", "af"}, {"event", {{"uid", "G6"}, {"currentAvatar", 3}, {"deep", deep}}}});
  EXPECT_EQ(world.profile->friendsStore["pending"],
            (json::array({{{"uid", "G5"}, {"name", std::string(200, 'n')}}})));
  EXPECT_EQ(world.profile->friendsStore["friends"],
            (json::array({{{"uid", "G6"}, {"currentAvatar", 3}}})));
}

TEST_F(Dispatcher, AcceptedFriendOnAFriendLevelUpdatesTheMapLater) {
  net.setGameCallBack();
  open({"BACKGROUND_CLASS"});
  world.profile->level = 17;
  calls();
  push({{"msgType", "af"}, {"event", {{"uid", "G4"}}}});
  EXPECT_EQ(calls(), (Calls{"profile.setfriends"}));
  // The map is updated after a delay: nothing at 400 ms, the call by 600 ms. Storing the friend
  // does not wait for it.
  rt.advance(400);
  EXPECT_TRUE(calls().empty());
  rt.advance(200);
  EXPECT_EQ(calls(), (Calls{"BACKGROUND_CLASS.updateLevel"}));

  // A level without a task row skips the check (even where the catalogue would answer the
  // nearest row); a map closed during the wait is not touched.
  world.unlocks->friendLevels[99] = true;
  world.profile->level = 99;
  push({{"msgType", "af"}, {"event", {{"uid", "G6"}}}});
  world.profile->level = 19;
  push({{"msgType", "af"}, {"event", {{"uid", "G7"}}}});
  // Closed between the push and the step, which then has to look the map up again instead of using
  // the one seen at push time.
  world.setOpen("BACKGROUND_CLASS", false);
  rt.advance(600);
  EXPECT_EQ(calls(), (Calls{"profile.setfriends", "profile.setfriends"}));
}

TEST_F(Dispatcher, DelayedFriendRefreshLooksTheScreenUpAgain) {
  net.setGameCallBack();
  open({"FRIENDS_CLASS"});
  push({{"msgType", "fr"}, {"event", {{"uid", "G5"}}}});
  // Closed during the wait: the step must find the screen anew, since a pointer kept from the push
  // could name a screen that is gone.
  world.setOpen("FRIENDS_CLASS", false);
  calls();
  rt.advance(600);
  EXPECT_TRUE(calls().empty());
}

TEST_F(Dispatcher, PartyInvitations) {
  net.setGameCallBack();
  const json body = {{"msgType", "pi"}, {"fromUserName", "bob"}, {"rid", "r1"}};
  struct Case {
    json profileData;
    bool party;
    Calls want;
  };
  // A count of 0 leads to the outOfLifes popup naming the sender, and 1 is enough for the
  // invitation. A life without count, unreadable text, a missing life and a null profile all cause
  // nothing, rather than being taken as 0 lives. The last case has 3 lives but no party screen, so
  // it too stays silent.
  std::vector<Case> cases = {
      {{{"life", "{\"count\":0}"}},
       true,
       {"popup.createPopUp outOfLifes {\"fromUserName\":\"bob\"}"}},
      {{{"life", "{\"count\":1}"}}, true, {call("PARTY_DEALER_CLASS.showPartyPopUp", body)}},
      {{{"life", "{\"lastTime\":5}"}}, true, {}},
      {{{"life", "not json"}}, true, {}},
      {json::object(), true, {}},
      {nullptr, true, {}},
      {{{"life", "{\"count\":3}"}}, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profileData.dump());
    // Changed without a new installation: the life is read when the invitation arrives.
    world.profile->profileData = c.profileData;
    world.setOpen("PARTY_DEALER_CLASS", c.party);
    calls();
    push(body);
    EXPECT_EQ(calls(), c.want);
  }
}

}  // namespace
