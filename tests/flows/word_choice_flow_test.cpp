// The word choice panel in the app against the stand-in server: which word and cID each button
// sends, with and without free word swaps, the countdown's cut-off and what a reply changes.
#include <gtest/gtest.h>

#include <engine/display/Display.hpp>
#include <testing/Driver.hpp>

#include "game_flow_fixture.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/popupuiClass.hpp"

namespace {

using nlohmann::json;
namespace ed = engine::display;

constexpr const char* kRoute = "connector.gameHandler.selectGuessWord";

class WordChoice : public gameflow::GameFlowTest {
 protected:
  void SetUp() override {
    GameFlowTest::SetUp();
    launchGuest();
    // The coins and swap count differ from what the tests start with, so a value taken from the
    // reply can be told from an old one.
    reply(json{{"totalCoins", 777}, {"rewards", {{"swapWordCount", 1}, {"hintCount", 3}}}});
  }
  void reply(const json& r) {
    server->routes().add(kRoute,
                         [r](pictorio::server::Request&) -> std::optional<json> { return r; });
  }
  // The rewards are set first because the panel decides from them whether to offer a free swap.
  // The words dw, fw, sw and tw belong to buttons 0 to 3 in that order.
  std::shared_ptr<client::swapWordClass> open(int freeSwaps) {
    profile().setRewards(json{{"swapWordCount", freeSwaps}, {"hintCount", 3}});
    group = ed::newGroup(nullptr);
    auto panel = client::swapWordModule::get()->new_(group);
    panel->create(json{{"w", true},
                       {"dw", "sun"},
                       {"fw", "house"},
                       {"sw", "tree"},
                       {"tw", "fish"},
                       {"fc", 20},
                       {"sc", 40},
                       {"tc", 60}});
    return panel;
  }
  json lastChoice() {
    // The request arrives some time after the press; if none comes, the caller gets a null json.
    until([&] { return !sent(kRoute).empty(); });
    return sent(kRoute).empty() ? json() : sent(kRoute).back();
  }
  std::shared_ptr<ed::Group> group;
};

// The id sent is the button's index, except that with free swaps left button 2 sends the text
// "free" in place of 2.
TEST_F(WordChoice, EachButtonSendsItsWordAndChoiceId) {
  struct Case {
    int freeSwaps;
    std::size_t button;
    json body;
  } cases[] = {
      {0, 0, {{"dw", "sun"}, {"p", true}, {"cID", 0}}},
      {0, 1, {{"dw", "house"}, {"p", true}, {"cID", 1}}},
      {0, 3, {{"dw", "fish"}, {"p", true}, {"cID", 3}}},
      {2, 0, {{"dw", "sun"}, {"p", true}, {"cID", 0}}},
      {2, 2, {{"dw", "tree"}, {"p", true}, {"cID", "free"}}},
  };
  for (const auto& c : cases) {
    // Clearing first makes sure the last choice read below belongs to this case.
    server->clearReceived();
    auto panel = open(c.freeSwaps);
    EXPECT_EQ(panel->swapsBadge() != nullptr, c.freeSwaps > 0);
    if (c.freeSwaps > 0) {
      EXPECT_EQ(panel->swapsBadge()->text(), "x" + std::to_string(c.freeSwaps));
      EXPECT_TRUE(driver->findText("free"));
    }
    ASSERT_TRUE(press(panel->buttons()[c.button])) << c.button;
    EXPECT_EQ(lastChoice(), c.body) << c.freeSwaps << " " << c.button;
    panel->removeAll();
  }
}

TEST_F(WordChoice, ReplyStoresRewardsAndCoinsAndEndsTheChoice) {
  auto panel = open(0);
  ASSERT_TRUE(press(panel->buttons()[1]));
  // Disabled buttons are the sign that the reply has been handled, so the values below are read
  // after this.
  ASSERT_TRUE(until([&] { return !panel->buttonsEnabled(); }));
  EXPECT_EQ(profile().getCoinsCount(), 777);
  EXPECT_EQ(panel->coinsText()->text(), "777");
  EXPECT_EQ(profile().getRewards()["swapWordCount"], 1);
  EXPECT_EQ(events("swapWord_purchaseWord1").size(), 1u);
  // A second press sends nothing.
  const auto asked = sent(kRoute).size();
  // The result of this press is ignored on purpose: a disabled button may refuse it, and what
  // counts is that no further request follows.
  press(panel->buttons()[2]);
  wait(200);
  EXPECT_EQ(sent(kRoute).size(), asked);
}

TEST_F(WordChoice, TooFewCoinsShowsTheDialogAndStillEndsTheChoice) {
  // The refusal is a plain string, not an object, so there are no coins or rewards to store and
  // the balance stays at 1000.
  reply(json("NC"));
  auto panel = open(0);
  ASSERT_TRUE(press(panel->buttons()[3]));
  ASSERT_TRUE(until([&] { return driver->findText("You don't have enough coins") != nullptr; }));
  ASSERT_TRUE(until([&] { return !panel->buttonsEnabled(); }));
  EXPECT_EQ(profile().getCoinsCount(), 1000);
}

TEST_F(WordChoice, TheCountdownEndsThePresses) {
  auto panel = open(0);
  panel->timerFunction(json(1));
  EXPECT_EQ(panel->countdownText()->text(), "1");
  EXPECT_TRUE(panel->canPress());
  // At 0 presses are cut off without the server's help: the tap below still lands on the button,
  // but nothing is sent.
  panel->timerFunction(json(0));
  EXPECT_FALSE(panel->canPress());
  ASSERT_TRUE(press(panel->buttons()[0]));
  wait(200);
  EXPECT_TRUE(sent(kRoute).empty());
  // Hidden behind the board until it hands over.
  panel->HideSwapWordClass();
  EXPECT_FALSE(panel->group()->isVisible());
  panel->ShowSwapWordClass();
  EXPECT_TRUE(panel->group()->isVisible());
}

}  // namespace
