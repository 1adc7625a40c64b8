// A game's results against the stand-in's game engine: the boards with an appreciation, the
// game-over screen with the bots' chat line and the refreshed record, the way back to the main
// menu; the score popup's report and leave.
#include <gtest/gtest.h>

#include <engine/display/Display.hpp>
#include <testing/Driver.hpp>

#include "game_flow_fixture.hpp"
#include "scripts/SceneModule.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/drawToolbar.hpp"
#include "scripts/class/endGameClass.hpp"
#include "scripts/class/inter_scoreBoard.hpp"
#include "scripts/class/reportplayerClass.hpp"
#include "scripts/class/scoreboardClass.hpp"

namespace {

using nlohmann::json;
namespace ed = engine::display;

class Results : public gameflow::GameFlowTest {
 protected:
  Results() : GameFlowTest("results-flow") {}

  void start(const json& more) {
    settings(gameflow::fastGame(more));
    launchGuest();
    join();
    ASSERT_TRUE(until([&] { return game() != nullptr; }));
  }
  std::shared_ptr<client::inter_scoreBoard> board() {
    return client::inter_scoreBoardModule::get().live();
  }
  std::shared_ptr<client::endGameClass> endGame() { return client::endGameModule::get().live(); }
  const client::inter_scoreBoard::Row* rowOf(const std::string& uid) {
    auto b = board();
    if (!b) return nullptr;
    for (const auto& r : b->rows())
      if (r.uid == uid) return &r;
    return nullptr;
  }
  json accountOf(const std::string& uid) {
    json out;
    server->call([&](pictorio::server::State& s) { out = s.data["accounts"][uid]; });
    return out;
  }
};

TEST_F(Results, AWholeGameToTheGameOverScreenAndBackToTheMainMenu) {
  // One bot draws first, then the guest; each board stays up for well over a second of wall
  // time, so a loaded machine still sees it count up and re-rank.
  start({{"tickMs", 40},
         {"bots", 1},
         {"botsDrawFirst", true},
         {"botChooseSeconds", 45},
         {"wordChoiceSeconds", 50},
         {"dispTime", 5},
         {"turnSeconds", 10},
         {"botCorrectAtPercent", 40},
         {"endSeconds", 45}});
  const json before = accountOf(guest);
  // The guest guesses the bot's word.
  ASSERT_TRUE(until([&] { return game() && game()->textField() && !serverWord().empty(); }));
  type(serverWord());

  // The guest's board after the bot's turn: counted up, re-ranked, the bot can be appreciated.
  std::string bot;
  ASSERT_TRUE(until([&] {
    auto b = board();
    auto own = rowOf(guest);
    if (!b || b->rows().size() != 2 || !own) return false;
    auto gain = own->incrementalScoreVal.lock();
    if (!gain || !gain->isVisible() || gain->text() == "+ 0pts") return false;
    for (const auto& r : b->rows()) {
      auto ap = r.appreciaion.lock();
      if (r.uid != guest && ap && ap->isVisible()) bot = r.uid;
    }
    return !bot.empty();
  }));
  ASSERT_TRUE(driver->tap(*rowOf(bot)->appreciaion.lock()));
  ASSERT_TRUE(until([&] { return board() && board()->bubbleOnShow(guest); }));
  ASSERT_TRUE(shot("between_turn_board"));
  EXPECT_EQ(accountOf(bot).is_null(), true);  // a bot has no record to count in

  // The board hands over to the word choice; the guest draws and the bot guesses.
  ASSERT_TRUE(until([&] {
    auto p = wordPanel();
    return p && p->group() && p->group()->isVisible() && !board();
  }));
  ASSERT_TRUE(press(wordPanel()->buttons()[0]));

  // The final board counts down the game's end.
  ASSERT_TRUE(until([&] {
    auto b = board();
    auto row = rowOf(guest);
    return b && row && row->incrementalScoreVal.lock()->isVisible() &&
           b->countdownText()->text() != "10s";
  }));
  wait(2100);
  ASSERT_TRUE(shot("final_board"));

  // The game-over screen: cards, the join line, the bot's chat line, the refreshed record.
  ASSERT_TRUE(until([&] { return endGame() && !board() && game() == nullptr; }));
  auto screen = endGame();
  ASSERT_EQ(screen->cards().size(), 2u);
  EXPECT_FALSE(screen->winnerUid().empty());
  ASSERT_TRUE(until([&] { return driver->findText("Guest has joined the chat") != nullptr; }));
  ASSERT_TRUE(until([&] { return driver->findText("Good game, well played!") != nullptr; }));
  ASSERT_TRUE(until([&] {
    return profile().getTrophyCount().value_or(0) > before["profile"].value("trophies", 0);
  }));
  const json after = accountOf(guest);
  EXPECT_EQ(after["stats"]["gamesCount"], before["stats"].value("gamesCount", 0) + 1);
  EXPECT_GT(after["profile"]["coins"], before["profile"]["coins"]);
  EXPECT_EQ(screen->endGameSceneParams()["oldTrophy"], before["profile"].value("trophies", 0));
  ASSERT_TRUE(shot("game_over"));

  // Back to the main menu: the leave line, then the menu scene takes the screen down.
  ASSERT_TRUE(press(std::dynamic_pointer_cast<ed::Group>(driver->findByName("mainmenuup"))));
  EXPECT_FALSE(screen->boolcanSendChat());
  ASSERT_TRUE(
      until([&] { return client::currentSceneKey() == "MAINMENU_SCENE" && endGame() == nullptr; }));
  bool left = false;
  for (const auto& m : sent("connector.friendsHandler.partyMessage"))
    left |= m.value("msg", "") == "Guest has left the chat";
  EXPECT_TRUE(left);
}

TEST_F(Results, EveryTurnEndCarriesTheRewardsOfItsStandingsAndTheLastOnePaysThem) {
  // The game waits at its end until the app has taken in the last standings, however slow the
  // machine: one slow pass could otherwise take the last turn end and the game's end together.
  holdEnd(true);
  start({{"bots", 2}, {"tickMs", 25}});
  const json before = accountOf(guest);
  // The standings lists the game screen keeps from the turn ends, current and previous (the seed
  // list has no rewards).
  std::vector<json> lists;
  auto keep = [&](const json& s) {
    if (s.empty() || !s[0].contains("trophies")) return;
    for (const auto& l : lists)
      if (l == s) return;
    lists.push_back(s);
  };
  auto sample = [&] {
    if (auto g = game()) {
      keep(g->getPreviousRoundScore());
      keep(g->getScore());
    }
  };
  const int trophiesBefore = before["profile"].value("trophies", 0);
  // The last turn end has paid once the record grows; its push went out just before.
  ASSERT_TRUE(until([&] {
    sample();
    return accountOf(guest)["profile"].value("trophies", 0) != trophiesBefore;
  }));
  // Answered after that push on the same link: once it is in, the app has the last standings.
  constexpr const char* kBarrier = "connector.testHandler.barrier";
  server->routes().add(
      kBarrier, [](pictorio::server::Request&) -> std::optional<json> { return json::object(); });
  bool answered = false;
  net().request(kBarrier, json::object(), [&answered](const json&) { answered = true; });
  ASSERT_TRUE(pumpStill([&] {
    sample();
    return answered;
  }));
  sample();
  holdEnd(false);
  ASSERT_TRUE(until([&] { return endGame() != nullptr && game() == nullptr; }));
  ASSERT_GE(lists.size(), 2u);  // at least one between turns, and the last
  const int trophies[] = {10, 6, 3}, coins[] = {50, 30, 20};
  for (const json& list : lists) {
    ASSERT_EQ(list.size(), 3u) << list;
    // The places: highest score first, ties in the game's order.
    std::vector<json> ranked(list.begin(), list.end());
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const json& a, const json& b) { return a["score"] > b["score"]; });
    for (std::size_t i = 0; i < ranked.size(); ++i) {
      EXPECT_EQ(ranked[i]["trophies"], trophies[i]) << list;
      EXPECT_EQ(ranked[i]["coins"], coins[i]) << list;
    }
  }
  // Only the last turn end pays: the guest's record grew by its figures there, once.
  json last;
  for (const auto& e : lists.back())
    if (e["uid"] == guest) last = e;
  ASSERT_TRUE(last.is_object());
  const json after = accountOf(guest);
  EXPECT_EQ(after["profile"]["trophies"].get<int>(),
            before["profile"].value("trophies", 0) + last["trophies"].get<int>());
  EXPECT_EQ(after["profile"]["coins"].get<int>(),
            before["profile"].value("coins", 0) + last["coins"].get<int>());
}

TEST_F(Results, TheScorePopupReportsAPlayerAndLeavesTheGame) {
  start({{"tickMs", 40},
         {"bots", 2},
         {"botsDrawFirst", true},
         {"botChooseSeconds", 1},
         {"turnSeconds", 300},
         {"botCorrectAtPercent", 100}});
  ASSERT_TRUE(until([&] { return game() && game()->textField() && !board(); }));
  ASSERT_TRUE(until([&] { return game()->toolbar() && game()->toolbar()->scoreButton(); }));
  // A tap while the turn's first touches are still held back does nothing: tap until it opens.
  ASSERT_TRUE(until([&] {
    if (auto g = game(); g && g->toolbar() && g->toolbar()->scoreButton())
      driver->tap(*g->toolbar()->scoreButton());
    auto open = client::scoreboardModule::get().getInstace();
    return open && open->open();
  }));
  auto popup = client::scoreboardModule::get().getInstace();
  ASSERT_TRUE(popup && popup->open());
  ASSERT_EQ(popup->rows().size(), 3u);
  ASSERT_TRUE(press(std::dynamic_pointer_cast<ed::Group>(driver->findByName("reportplayerup"))));
  auto report = client::reportplayerModule::get().getInstance();
  ASSERT_TRUE(report);
  ASSERT_EQ(report->tiles().size(), 2u);
  const std::string reported = report->tiles()[0].uid;
  driver->tap(*report->tiles()[0].group.lock());
  driver->tap(*driver->findByName("abusivemsgup"));
  report->detailsBox()->focus();
  report->detailsBox()->type("rude");
  ASSERT_TRUE(press(std::dynamic_pointer_cast<ed::Group>(driver->findByName("submitup"))));
  ASSERT_TRUE(until([&] { return !report->open() && !popup->open(); }));
  json reports;
  server->call([&](pictorio::server::State& s) { reports = s.data["reports"]; });
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["reporter_id"], guest);
  EXPECT_EQ(reports[0]["reported_id"], reported);
  EXPECT_EQ(reports[0]["custom_text"],
            "reporting about draw  false  reporting about chat  true  HisMsg:rude");
  EXPECT_EQ(*game()->reportedPlayers(), json({reported}));

  // Leave, confirmed: the server lets the guest go and the main menu opens.
  ASSERT_TRUE(driver->tap(*game()->toolbar()->scoreButton()));
  ASSERT_TRUE(press(std::dynamic_pointer_cast<ed::Group>(driver->findByName("leaveup"))));
  ASSERT_TRUE(press(std::dynamic_pointer_cast<ed::Group>(driver->findByName("yesredup"))));
  ASSERT_TRUE(until([&] { return client::currentSceneKey() == "MAINMENU_SCENE" && !game(); }));
  EXPECT_EQ(sent("connector.gameHandler.forceQuitGame").size(), 1u);
  EXPECT_FALSE(spinnerUp());
}

}  // namespace
