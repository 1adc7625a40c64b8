// Whole games in the app against the stand-in's game engine: as a guesser of the bots'
// drawings, as the drawer who chooses a word and draws it, with the feed, hints and extra time.
#include <gtest/gtest.h>

#include <engine/display/Display.hpp>
#include <testing/Driver.hpp>

#include "game_flow_fixture.hpp"
#include "scripts/SceneModule.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/drawClass.hpp"
#include "scripts/class/popupuiClass.hpp"
#include "support/RawPlayer.hpp"

namespace {

using nlohmann::json;
namespace ed = engine::display;

constexpr const char* kGuess = "connector.gameHandler.patternGuessCheck";

class GamePlay : public gameflow::GameFlowTest {
 protected:
  void start(const json& more = json::object()) {
    settings(gameflow::fastGame(more));
    launchGuest();
    join();
    ASSERT_TRUE(until([&] { return game() != nullptr; }));
  }
  bool feedHas(const std::string& line) {
    auto g = game();
    if (!g) return false;
    for (const auto& l : g->feed())
      if (l == line) return true;
    return false;
  }
  bool feedContains(const std::string& fragment) {
    auto g = game();
    if (!g) return false;
    for (const auto& l : g->feed())
      if (l.find(fragment) != std::string::npos) return true;
    return false;
  }
  // The running turn is a guessing turn with its pattern built.
  bool guessing() {
    auto g = game();
    return g && g->textField() && !g->pattern().empty() && !serverWord().empty();
  }
};

TEST_F(GamePlay, AGuesserSeesTheBotsDrawGuessesRightAndReachesTheEnd) {
  start({{"botsDrawFirst", true},
         {"bots", 1},
         {"tickMs", 30},
         {"turnSeconds", 80},
         {"botCorrectAtPercent", 95}});
  // The bot's turn stays until the app has seen its own right guess.
  holdClock(true);
  ASSERT_TRUE(until([&] { return guessing(); }));
  auto g = game();
  const std::string word = serverWord();
  // One cell per byte: "_ " for a letter, two blanks for a blank.
  ASSERT_EQ(g->pattern().size(), word.size());
  EXPECT_EQ(g->hintLimit(), word.size() > 4 ? 2 : 1);
  EXPECT_EQ(g->wordText()->text().substr(0, 2), "_ ");
  // The bot's drawing forms on the canvas as its items arrive.
  ASSERT_TRUE(until([&] { return g->drawTable() && g->drawTable()->size() > 20; }));
  EXPECT_GT(g->canvas()->fields().strokes.size(), 0u);
  ASSERT_TRUE(shot("guessing_turn"));

  // A wrong guess comes back as a feed line; the own guess is never echoed before that.
  type("  zebra ");
  ASSERT_TRUE(until([&] { return feedContains(" : zebra"); }));
  EXPECT_EQ(sent(kGuess).back(), (json{{"t", "zebra"}}));
  EXPECT_EQ(g->textField()->text(), "");
  EXPECT_TRUE(g->placeholder()->isVisible());
  // Only blanks: nothing goes out.
  const auto before = sent(kGuess).size();
  type("   ");
  wait(100);
  EXPECT_EQ(sent(kGuess).size(), before);

  // The right word.
  type(word);
  ASSERT_TRUE(until([&] { return feedHas("You have guessed!!"); }));
  EXPECT_FALSE(g->canvas()->isActive());
  auto rows = g->feedRows();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0]->text(), "You have guessed!!");
  holdClock(false);

  // The game runs to its end push: the screen is gone.
  ASSERT_TRUE(until([&] { return game() == nullptr; }, 15000));
  EXPECT_FALSE(events("action_gameEnded").empty());
  EXPECT_EQ(events("action_gameStarted").size(), 2u);
  EXPECT_TRUE(serverGame().is_null());
}

TEST_F(GamePlay, TheDrawerChoosesAWordDrawsItAndSeesItGuessed) {
  // Slower clocks: the test chooses and draws while they run.
  start({{"tickMs", 40},
         {"bots", 1},
         {"wordChoiceSeconds", 1000},
         {"dispTime", 997},
         {"turnSeconds", 150},
         {"botCorrectAtPercent", 40}});
  // The word panel shows once the board hands over (or at once without a board).
  ASSERT_TRUE(until(
      [&] { return wordPanel() && wordPanel()->group() && wordPanel()->group()->isVisible(); }));
  auto panel = wordPanel();
  ASSERT_TRUE(shot("word_choice"));
  auto buttons = panel->buttons();
  ASSERT_EQ(buttons.size(), 4u);
  // A new guest holds free swaps: the third word is taken as "free".
  // The first press may land while the last board is still going away: press until it counts.
  ASSERT_TRUE(until([&] {
    press(buttons[3]);
    return !sent("connector.gameHandler.selectGuessWord").empty();
  }));
  const json choice = sent("connector.gameHandler.selectGuessWord")[0];
  EXPECT_EQ(choice["cID"], "free");
  EXPECT_EQ(choice["p"], true);
  const std::string word = choice["dw"].get<std::string>();

  // The turn starts with the chosen word, in capitals, and a canvas to draw on.
  ASSERT_TRUE(until([&] { return game() && game()->toolbar() && game()->picSave(); }));
  auto g = game();
  std::string upper = word;
  for (char& c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(g->wordText()->text(), upper);
  EXPECT_TRUE(g->canvas()->isActive());
  EXPECT_FALSE(wordPanel());
  // The drawer's hint is covered for the whole turn.
  EXPECT_TRUE(g->hintCover()->isVisible());
  auto box = g->canvas()->container()->contentBounds();
  const double x = (box.xMin + box.xMax) / 2, y = (box.yMin + box.yMax) / 2;
  ASSERT_TRUE(until([&] {
    driver->drag(x - 200, y - 100, x + 200, y + 150, 8);
    return sent("connector.gameHandler.draw").size() >= 3;
  }));
  ASSERT_TRUE(shot("drawing_turn"));
  // A bot guesses it: input stops on the drawer's canvas too.
  ASSERT_TRUE(until([&] { return feedContains(" have guessed!!"); }));
  EXPECT_FALSE(g->canvas()->isActive());
  // The engine kept the drawer's strokes for a reconnection.
  EXPECT_GE(serverGame().value("drawData", json::array()).size(), 3u);
  // The bot's turn: guessed at once, and the game ends.
  ASSERT_TRUE(until([&] { return guessing() && serverWord() != word; }));
  type(serverWord());
  ASSERT_TRUE(until([&] { return game() == nullptr; }, 15000));
}

TEST_F(GamePlay, HintsAndExtraTimeWithFreeCountsCoinsAndTooFewCoins) {
  start({{"botsDrawFirst", true},
         {"tickMs", 30},
         {"turnSeconds", 1000},
         {"botCorrectAtPercent", 100},
         {"extendSeconds", 50},
         {"words", {"ice cream", "pancake", "rainbow", "lighthouse"}}});
  ASSERT_TRUE(until([&] { return guessing(); }));
  auto g = game();
  const std::string word = serverWord();
  ASSERT_GT(word.size(), 2u);
  // A free hint: asked with useHint, spent once the server answers with a letter.
  ASSERT_EQ(profile().getRewards()["hintCount"], 3);
  // The first press of the turn may land while the last board is still going away.
  ASSERT_TRUE(until([&] {
    press(g->hintButton());
    return !events("gameScene_Hint").empty();
  }));
  ASSERT_TRUE(until([&] { return g->hintCount() == 1; }))
      << sent("connector.gameHandler.hint").size() << " " << events("gameScene_Hint").size();
  EXPECT_EQ(sent("connector.gameHandler.hint").back()["useHint"], true);
  EXPECT_EQ(profile().getRewards()["hintCount"], 2);
  EXPECT_EQ(g->freeHintText()->text(), "x2");
  int revealed = 0;
  for (const auto& cell : g->pattern())
    revealed += cell != "_ " && cell != "  ";
  EXPECT_EQ(revealed, 1);
  ASSERT_TRUE(until([&] { return feedHas("Guest used a hint") || feedContains(" used a hint"); }));

  // Extra time, free: the extend action goes out through the draw route, then the notice. (Each
  // press's burst blocks touches for a second.)
  wait(1100);
  ASSERT_TRUE(press(g->extendButton()));
  ASSERT_TRUE(until([&] { return feedContains(" extended time"); }))
      << json(sent(kGuess)).dump() << json(sent("connector.gameHandler.draw")).dump()
      << events("gameScene_extendTime").size();
  bool extended = false;
  for (const auto& d : sent("connector.gameHandler.draw"))
    extended |= d.value("ac", "") == "ET" && d.value("useFreeExtend", false);
  EXPECT_TRUE(extended);
  EXPECT_TRUE(g->extendCover()->isVisible());
  EXPECT_FALSE(g->extendButton()->isVisible());
  // The clock goes above the turn's length: the time bar moves left of its full place.
  ASSERT_TRUE(until(
      [&] { return g->countDownText() && std::stoi("0" + g->countDownText()->text()) > 200; }));

  ASSERT_EQ(g->hintLimit(), 2);
  // No free hints left and no coins on the server: the reply "NC" changes nothing.
  profile().setRewards(json{{"hintCount", 0}});
  server->call([this](pictorio::server::State& s) {
    s.data["accounts"][guest]["profile"]["coins"] = 0;
    s.data["accounts"][guest]["rewards"]["hintCount"] = 0;
  });
  wait(1100);
  ASSERT_TRUE(press(g->hintButton()));
  ASSERT_TRUE(
      until([&] { return driver->findText("Oops! You don't have enough coins!") != nullptr; }));
  EXPECT_EQ(sent("connector.gameHandler.hint").back()["useHint"], false);
  EXPECT_EQ(g->hintCount(), 1);
  // Too few coins on the device: nothing is asked.
  const auto asked = sent("connector.gameHandler.hint").size();
  profile().setCoinsCount(json(10));
  if (auto* d = client::popupuiClass::getInstace()) d->destroy();
  wait(1100);
  ASSERT_TRUE(press(g->hintButton()));
  wait(100);
  EXPECT_EQ(sent("connector.gameHandler.hint").size(), asked);
  // With coins on both sides the last hint is bought and the cover comes.
  profile().setCoinsCount(json(500));
  server->call(
      [this](pictorio::server::State& s) { s.data["accounts"][guest]["profile"]["coins"] = 500; });
  if (auto* d = client::popupuiClass::getInstace()) d->destroy();
  wait(1100);
  ASSERT_TRUE(press(g->hintButton()));
  ASSERT_TRUE(until([&] { return g->hintCount() == 2; }));
  EXPECT_EQ(profile().getCoinsCount(), 400);
  EXPECT_TRUE(g->hintCover()->isVisible());
}

}  // namespace

namespace {

TEST_F(GamePlay, TwoPlayersInOneRoomDrawAndGuessEachOther) {
  // The room starts once both are in.
  settings(gameflow::fastGame({{"bots", 0},
                               {"tickMs", 30},
                               {"maxPlayers", 2},
                               {"waitSeconds", 300},
                               {"wordChoiceSeconds", 4},
                               {"turnSeconds", 400}}));
  launchGuest();
  join();
  // A full room starts at once: held, it stays open while the app's room is looked at.
  holdClock(true);
  testsupport::RawPlayer other(port, "G-rae");
  ASSERT_TRUE(other.ready());
  other.request("connector.roomHandler.joinRoom",
                json{{"options", {{"username", "Rae"}, {"VCode", 1023}}}});
  // The app's room sees the second player join.
  ASSERT_TRUE(until([&] { return lobby() && lobby()->players().size() == 2; }));
  holdClock(false);

  // Turn 1: the app draws, the other player's link gets the strokes and guesses the word.
  ASSERT_TRUE(until([&] { return game() && game()->toolbar() && game()->picSave(); }));
  ASSERT_TRUE(other.waitFor([](const auto&) { return true; }, 10));
  const auto starts = other.chat("st");
  ASSERT_FALSE(starts.empty());
  const std::string word = starts.back()["gw"];
  auto box = game()->canvas()->container()->contentBounds();
  const double x = (box.xMin + box.xMax) / 2, y = (box.yMin + box.yMax) / 2;
  until([&] {
    driver->drag(x - 150, y, x + 150, y + 100, 6);
    return sent("connector.gameHandler.draw").size() >= 3;
  });
  ASSERT_TRUE(other.waitFor(
      [](const std::vector<testsupport::RawPlayer::Push>& all) {
        std::size_t items = 0;
        for (const auto& p : all) {
          if (p.body.is_object() && p.body.contains("d") && p.body.contains("data"))
            items += json::parse(p.body["data"].get<std::string>()).size();
        }
        return items >= 3;
      },
      30000));
  // A guessed turn ends at once: held, it stays while its feed is looked at.
  holdClock(true);
  other.notify("connector.gameHandler.patternGuessCheck", json{{"t", word}});
  ASSERT_TRUE(until([&] { return feedHas("Rae have guessed!!"); }));
  holdClock(false);

  // Turn 2: the other player draws; the app sees the strokes form and guesses.
  ASSERT_TRUE(until([&] { return guessing() && serverWord() != word; }));
  holdClock(true);
  const std::string second = serverWord();
  const std::string packed[] = {"10000000-010000050", "010000000000000060", "010000000010000070",
                                "001000000020000080"};
  other.notify("connector.gameHandler.draw", json{{"x", -100}, {"y", 50}, {"b", true}});
  other.notify("connector.gameHandler.draw", json{{"x", 0}, {"y", 60}, {"m", true}});
  other.notify("connector.gameHandler.draw", json{{"x", 100}, {"y", 70}, {"m", true}});
  other.notify("connector.gameHandler.draw", json{{"x", 200}, {"y", 80}, {"e", true}});
  ASSERT_TRUE(until([&] { return game()->drawTable() && game()->drawTable()->size() == 4; }));
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_EQ(game()->drawTable()->at(i), packed[i]);
  EXPECT_EQ(game()->canvas()->fields().strokes.size(), 1u);
  type(second);
  ASSERT_TRUE(until([&] { return feedHas("You have guessed!!"); }));
  holdClock(false);
  ASSERT_TRUE(until([&] { return game() == nullptr; }, 10000));
  EXPECT_FALSE(other.chat("e").empty());
}

}  // namespace
