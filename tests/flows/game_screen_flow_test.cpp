// The game screen's rules on a screen the test builds in the app, fed through the real push
// dispatcher by pushes of the stand-in server: the feed, the clock, the turn end, the result
// effect, the hint replies and the restore after a reconnection.
#include <gtest/gtest.h>

#include <engine/display/Display.hpp>
#include <testing/Driver.hpp>

#include "game_flow_fixture.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/drawClass.hpp"
#include "scripts/class/popupuiClass.hpp"
#include "scripts/network/PomeloNetworker.hpp"

namespace {

using nlohmann::json;
namespace ed = engine::display;

constexpr const char* kHint = "connector.gameHandler.hint";

class GameScreen : public gameflow::GameFlowTest {
 protected:
  static constexpr const char* kBarrier = "connector.testHandler.barrier";
  void SetUp() override {
    GameFlowTest::SetUp();
    launchGuest();
    server->routes().add(kBarrier,
                         [](pictorio::server::Request&) -> std::optional<json> { return json{}; });
  }
  json users() {
    return json::array({json{{"uid", guest}, {"nametoview", "Me"}, {"currentAvatar", "a2"}},
                        json{{"uid", "G-bot"}, {"nametoview", "Bot"}},
                        json{{"uid", "G-other"}, {"nametoview", "Other"}}});
  }
  std::shared_ptr<client::gameClass> build(int gameTime = 60) {
    group = ed::newGroup(nullptr);
    client::gameModule::get()->new_(
        group, json{{"isInParty", false}, {"users", users()}, {"gameTime", gameTime}});
    return game();
  }
  // One push through the link and the dispatcher (a little wall time lets it arrive).
  // The push, then a request the server answers after it on the same link: once the answer is
  // in, the client has handled the push, however slow the machine.
  void push(const json& body) {
    server->pushAll("onChat", body);
    bool answered = false;
    client::require<PomeloNetworker>().request(kBarrier, json::object(),
                                               [&answered](const json&) { answered = true; });
    ASSERT_TRUE(pumpStill([&] { return answered; }));
    pump([] { return false; }, 40);
  }
  void guessTurn(const std::string& word = "pizza") {
    push(json{{"st", true}, {"Uid", "G-bot"}, {"gw", word}});
  }
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    for (const auto& r : game()->feedRows())
      out.push_back(r ? r->text() : "?");
    return out;
  }
  std::shared_ptr<ed::Group> group;
};

TEST_F(GameScreen, FeedLinesAndTheCorrectGuessRow) {
  auto g = build();
  guessTurn();
  push(json{{"g", 0}, {"Uid", "G-bot"}, {"pt", "cat"}, {"name", "Bot"}});
  push(json{{"g", 0}, {"Uid", "G-other"}, {"pt", "used a hint"}, {"name", "Other"}, {"hOrNot", 1}});
  push(json{{"g", 0}, {"Uid", "G-bot"}, {"pt", "dog"}});  // no name: the profile's fallback
  EXPECT_EQ(g->feed().at(1), "Other used a hint");
  EXPECT_EQ(g->feed().at(2), "Bot : cat");
  EXPECT_NE(g->feed().at(0).find(" : dog"), std::string::npos);
  // A correct guess rewrites row 1 only; the next line rewrites every row from the list.
  push(json{{"g", "1"}, {"Uid", "G-other"}, {"name", "Other"}});
  auto r = rows();
  EXPECT_EQ(r[0], "Other have guessed!!");
  EXPECT_EQ(r[1], "Other used a hint");
  EXPECT_EQ(r[2], "Bot : cat");
  EXPECT_FALSE(g->canvas()->isActive());
  EXPECT_EQ(g->getGameStateData()["guesser"], "G-other");
  push(json{{"g", 0}, {"Uid", "G-bot"}, {"pt", "extended time"}, {"name", "Bot"}, {"hOrNot", 0}});
  r = rows();
  EXPECT_EQ(r[0], "Bot extended time");
  EXPECT_EQ(r[1], "Other have guessed!!");
  EXPECT_NE(r[2].find(" : dog"), std::string::npos);  // the line the correct guess covered
  // g 2 and "0" are no correct guesses; the own correct guess reads as the player's.
  push(json{{"g", 2}, {"Uid", guest}, {"pt", "x"}, {"name", "Me"}});
  EXPECT_EQ(g->feed().front(), "Me : x");
  push(json{{"g", 1}, {"Uid", guest}, {"name", "Me"}});
  EXPECT_EQ(g->feed().front(), "You have guessed!!");
  // The turn end drops the feed.
  push(json{{"te", true}, {"score", json::array()}});
  EXPECT_TRUE(g->feed().empty());
  EXPECT_TRUE(g->feedRows().empty());
}

TEST_F(GameScreen, ClockTurnEndAndScores) {
  auto g = build(40);
  push(json{{"gt", 5}});  // before any turn: only the countdown changes
  EXPECT_EQ(g->countDownText(), nullptr);
  guessTurn("ice cream");
  EXPECT_EQ(g->hintLimit(), 2);
  EXPECT_EQ(g->wordText()->text(), "_ _ _   _ _ _ _ _ ");
  EXPECT_EQ(g->countDownText()->text(), "40");
  const double full = g->timeBar()->x();
  push(json{{"gt", 30}});
  wait(1100);
  EXPECT_NEAR(g->timeBar()->x(), full + 2 * full * 0.25, 1);
  // Extra time above the turn's length moves the bar left of its full place.
  push(json{{"gt", 50}});
  wait(1100);
  EXPECT_LT(g->timeBar()->x(), full);
  // The drawer-absent notice follows noDrawerTime.
  push(json{{"gt", 20}, {"noDrawerTime", 7}});
  ASSERT_TRUE(g->drawerAbsentNotice());
  EXPECT_TRUE(g->drawerAbsentNotice()->isVisible());
  EXPECT_EQ(g->drawerAbsentSeconds()->text(), "7");
  push(json{{"gt", 19}, {"noDrawerTime", 0}});
  EXPECT_FALSE(g->drawerAbsentNotice()->isVisible());
  // Time up covers both helps.
  push(json{{"gt", 0}});
  EXPECT_TRUE(g->hintCover()->isVisible());
  EXPECT_TRUE(g->extendCover()->isVisible());

  // The turn end: scores of players of this game only; the previous list is the seed.
  push(json{
      {"te", true},
      {"gameOver", "true"},
      {"score",
       json::array(
           {json{{"uid", "G-bot"}, {"score", 30}, {"name", "Bot"}, {"trophy", 0}, {"coins", 0}},
            json{{"uid", "G-nobody"}, {"score", 9}}})}});
  EXPECT_EQ(g->getScore().size(), 1u);
  EXPECT_EQ(g->getScore()[0]["score"], 30);
  EXPECT_EQ(g->getPreviousRoundScore().size(), 3u);
  EXPECT_EQ(g->getPreviousRoundScore()[0]["score"], 0);
  EXPECT_EQ(g->countDownText()->text(), "40");
  EXPECT_FALSE(g->wordText());
  EXPECT_FALSE(g->drawTable());
  // "true" as text opens no final board.
  auto board = client::find<InterScoreBoardScreen>();
  EXPECT_FALSE(board);
}

TEST_F(GameScreen, ResultEffectsAndTheGameEnd) {
  auto g = build();
  guessTurn();
  // Own user id as both guesser and drawer: the guessed effect, at once.
  push(json{{"am", true}, {"Word", "pizza"}, {"Gid", guest}, {"Did", guest}});
  wait(1600);  // the effect writes the word after its opening
  EXPECT_TRUE(driver->findTextContaining("PIZZA"));
  EXPECT_FALSE(g->textField() && g->textField()->view()->isVisible());
  // A delayed effect still shows after the game has ended within its 500 ms.
  push(json{{"am", true}, {"Word", "salad"}, {"Did", "G-bot"}});
  push(json{{"e", true}});
  EXPECT_FALSE(game());
  wait(1500);
  EXPECT_TRUE(driver->findTextContaining("SALAD"));
  EXPECT_FALSE(events("action_gameEnded").empty());
}

TEST_F(GameScreen, ASecondGameStartReplacesTheScreen) {
  auto first = build();
  guessTurn();
  auto oldSub = first->subMainGroup();
  auto second = build();
  EXPECT_NE(first, second);
  EXPECT_FALSE(oldSub && oldSub->exists());
  EXPECT_FALSE(first->canvas());
  // The replaced screen sent no game-end analytics.
  EXPECT_TRUE(events("action_gameEnded").empty());
  // GameOver twice does nothing more.
  second->GameOver();
  second->GameOver();
  EXPECT_FALSE(game());
}

TEST_F(GameScreen, HintRepliesOutsideTheWordNcAndNoAnswer) {
  auto g = build();
  guessTurn("pizza");
  struct Case {
    const char* what;
    json reply;  // null: never answered
    int count;
    int freeLeft;
    std::string cell0;
  } cases[] = {
      {"letter at 1", json{{"i", 1}, {"ch", "p"}, {"totalCoins", 900}}, 1, 2, "P "},
      {"past the end", json{{"i", 99}, {"ch", "q"}}, 2, 1, "P "},
  };
  ASSERT_EQ(profile().getRewards()["hintCount"], 3);
  for (const auto& c : cases) {
    const json reply = c.reply;
    server->routes().add(
        kHint, [reply](pictorio::server::Request&) -> std::optional<json> { return reply; });
    ASSERT_TRUE(press(g->hintButton())) << c.what;
    ASSERT_TRUE(until([&] { return g->hintCount() == c.count; })) << c.what;
    EXPECT_EQ(profile().getRewards()["hintCount"], c.freeLeft) << c.what;
    EXPECT_EQ(g->pattern()[0], c.cell0) << c.what;
    wait(1100);
  }
  EXPECT_EQ(profile().getCoinsCount(), 900);
  EXPECT_TRUE(g->hintCover()->isVisible());  // the limit of a 5-byte word is 2

  // A new turn: "NC" and a request that is never answered keep the free count.
  guessTurn("soup");
  server->routes().add(
      kHint, [](pictorio::server::Request&) -> std::optional<json> { return json("NC"); });
  const auto before = profile().getRewards()["hintCount"];
  ASSERT_TRUE(press(g->hintButton()));
  ASSERT_TRUE(
      until([&] { return driver->findText("Oops! You don't have enough coins!") != nullptr; }));
  EXPECT_EQ(profile().getRewards()["hintCount"], before);
  EXPECT_EQ(g->hintCount(), 0);
  if (auto* d = client::popupuiClass::getInstace()) d->destroy();
  server->setDelay(kHint, -1);
  wait(1100);
  ASSERT_TRUE(press(g->hintButton()));
  wait(300);
  EXPECT_EQ(profile().getRewards()["hintCount"], before);
  EXPECT_EQ(g->hintCount(), 0);
}

TEST_F(GameScreen, RestoreTheTurnWithItsDrawingHintsOrTheBoard) {
  auto g = build();
  guessTurn("banana");
  json items = json::array();
  for (int i = 0; i < 12; ++i)
    items.push_back(i == 0 ? "100000000000100010" : "010000000001200020");
  push(json{{"d", true}, {"data", items.dump()}});
  ASSERT_EQ(g->drawTable()->size(), 12u);
  EXPECT_EQ(g->drawTableSize(), 12u);

  // The same turn with three more items: the old ones, then the new ones.
  json more = json::array({"010000000001300030", "010000000001400040", "001000000001500050"});
  g->reconnection(json{{"currentGW", "banana"},
                       {"currentDrawer", "G-bot"},
                       {"hintPos",
                        {{"1", {{"positionOfGw", 0}, {"character", "b"}}},
                         {"2", {{"positionOfGw", 5}, {"character", "a"}}}}},
                       {"drawData", more}});
  ASSERT_TRUE(g->drawTable());
  EXPECT_EQ(g->drawTable()->size(), 15u);
  EXPECT_EQ(g->drawTable()->back(), more[2]);
  EXPECT_EQ(g->pattern()[0], "B ");
  EXPECT_EQ(g->pattern()[5], "A ");
  EXPECT_EQ(g->hintCount(), 2);
  EXPECT_TRUE(g->hintCover()->isVisible());
  EXPECT_EQ(g->getGameStateData()["drawer"], "G-bot");

  // The same turn and no drawData: the drawing on the device stays.
  g->reconnection(json{{"currentGW", "banana"}, {"currentDrawer", "G-bot"}});
  EXPECT_EQ(g->drawTable()->size(), 15u);
  // Another turn without drawData: nothing to replay.
  g->reconnection(json{{"currentGW", "kiwi"}, {"currentDrawer", "G-other"}});
  EXPECT_FALSE(g->drawTable());
  // A hint position outside the word shows nothing but counts.
  g->reconnection(json{{"currentGW", "kiwi"},
                       {"currentDrawer", "G-other"},
                       {"hintPos", {{"1", {{"positionOfGw", 40}, {"character", "z"}}}}}});
  EXPECT_EQ(g->hintCount(), 1);
  EXPECT_TRUE(g->hintCover()->isVisible());  // 4 bytes: one hint
  for (const auto& cell : g->pattern())
    EXPECT_EQ(cell, "_ ");

  // Between turns: the scores, the held list becomes the previous one.
  g->reconnection(
      json{{"score", json::array({json{{"uid", guest}, {"score", 40}, {"name", "Me"}}})}});
  EXPECT_EQ(g->getScore()[0]["score"], 40);
  EXPECT_EQ(g->getPreviousRoundScore().size(), 3u);
  EXPECT_FALSE(g->wordText());

  // The drawer comes back able to draw.
  g->reconnection(json{{"currentGW", "kiwi"}, {"currentDrawer", guest}});
  EXPECT_TRUE(g->canvas()->isActive());
  EXPECT_TRUE(g->picSave());
}

TEST_F(GameScreen, TheLinkDropsMidTurnAndTheDrawingComesBack) {
  settings(gameflow::fastGame({{"botsDrawFirst", true},
                               {"tickMs", 30},
                               {"turnSeconds", 1000},
                               {"botCorrectAtPercent", 100}}));
  join();
  ASSERT_TRUE(
      until([&] { return game() && game()->drawTable() && game()->drawTable()->size() > 10; }));
  server->dropAll();
  ASSERT_TRUE(until([&] { return !sent("connector.entryHandler.reconnect").empty(); }));
  const json asked = sent("connector.entryHandler.reconnect").back();
  ASSERT_TRUE(asked.contains("drawCount"));
  const std::size_t held = asked["drawCount"].get<std::size_t>();
  EXPECT_GT(held, 10u);
  // After the restore the list holds what the device had and what the server resent.
  ASSERT_TRUE(until([&] {
    auto g = game();
    return g && g->drawTable() && g->drawTable()->size() >= held && g->textField();
  }));
  EXPECT_FALSE(game()->pattern().empty());
}

}  // namespace
