// The menu's hearts, refill row and lives poll.
#include "libs/custom_libs/progress_bar.hpp"
#include "main_menu_fixture.hpp"
#include "scripts/class/ProfileManager.hpp"

namespace menu_test {
namespace {

class MenuLives : public MainMenuTest {
 protected:
  client::MenuLives& l() { return *menu->lives(); }
  int fullHearts() {
    int n = 0;
    for (const auto& h : l().hearts())
      n += h->getProgress() >= 100;
    return n;
  }
  int effects() {
    int n = 0;
    for (const auto& c : l().group()->children())
      n += c->name() == "heartFill";
    return n;
  }
  std::string row() { return l().rowText()->text(); }
};

TEST_F(MenuLives, ReplyTable) {
  struct Row {
    int CL;
    int full;         // hearts full once the fills are done
    bool rowShown;    // the refill row
    bool countdown;   // the refill countdown runs
    bool polling;     // the poll timer still runs
    int storedLives;  // -1: unchanged
    double time1, time2;
  };
  // Five hearts; 3 minutes 20 seconds to the next life.
  const Row rows[] = {
      {0, 0, true, true, true, 0, 200, 900}, {3, 3, false, true, true, 3, 0, 0},
      {4, 4, false, true, true, 4, 0, 200},  {5, 5, false, false, false, 5, 0, 200},
      {6, 0, false, false, true, -1, 0, 0},
  };
  reachMenu();
  for (const auto& r : rows) {
    SCOPED_TRACE("CL " + std::to_string(r.CL));
    freshMenu();
    profile().setLifeCount(2);
    profile().setLifeTimerOne(0);
    profile().setLifeTimerTwo(0);
    ASSERT_TRUE(
        lives({{"CL", r.CL}, {"PL", 1}, {"perc", 40}, {"tTP", 300}, {"min", 3}, {"sec", "20"}}));
    driver.advance(1200);
    EXPECT_EQ(fullHearts(), r.full);
    EXPECT_EQ(l().row()->isVisible(), r.rowShown);
    EXPECT_EQ(l().counting(), r.countdown);
    EXPECT_EQ(l().polling(), r.polling);
    EXPECT_EQ(profile().getLifeCount(), r.storedLives < 0 ? 2 : r.storedLives);
    EXPECT_EQ(profile().getLifeTimerOne(), r.time1);
    EXPECT_EQ(profile().getLifeTimerTwo(), r.time2);
    EXPECT_EQ(effects(), 0);  // no ordinary fill before: no effects
    // The next heart grows to `perc`; nothing grows past the last heart.
    if (r.CL < 5) {
      EXPECT_DOUBLE_EQ(l().hearts()[r.CL]->getProgress(), 40);
    }
    EXPECT_EQ(profile().getValOflifeTimer(), (json{{"currentLife", r.CL},
                                                   {"previousLife", 1},
                                                   {"percentage", 40},
                                                   {"timeRemainingTOProgress", 300},
                                                   {"minutes", 3},
                                                   {"seconds", 20}}));
    // Only lives below the maximum ask again.
    const auto polls = sent(kLivesRoute).size();
    driver.advance(5000);
    EXPECT_EQ(sent(kLivesRoute).size(), polls + (r.polling ? 1 : 0));
  }
}

TEST_F(MenuLives, CountdownRunsBetweenPollsAndStandsStillWithoutALink) {
  reachMenu();
  EXPECT_EQ(row(), "Refills in  00:00");
  ASSERT_TRUE(lives({{"CL", 1}, {"perc", 10}, {"tTP", 100}, {"min", 1}, {"sec", 0}}));
  EXPECT_EQ(row(), "Refills in  00:00");  // the first change comes a second later
  driver.advance(1000);
  EXPECT_EQ(row(), "Refills in  00:59");
  driver.advance(1000);
  EXPECT_EQ(row(), "Refills in  00:58");
  // The poll stops the countdown; the reply starts it from the server's time.
  driver.advance(3000);
  const std::string atPoll = row();
  driver.advance(2000);
  EXPECT_EQ(row(), atPoll);
  ASSERT_TRUE(lives({{"CL", 1}, {"perc", 20}, {"tTP", 100}, {"min", 2}, {"sec", 1}}));
  driver.advance(1000);
  EXPECT_EQ(row(), "Refills in  02:00");
  driver.advance(1000);
  EXPECT_EQ(row(), "Refills in  01:59");
  // Link down: no poll, and the text stands still once the poll timer has stopped the count.
  binding().lose();
  const auto polls = sent(kLivesRoute).size();
  driver.advance(10000);
  EXPECT_EQ(sent(kLivesRoute).size(), polls);
  const std::string frozen = row();
  driver.advance(3000);
  EXPECT_EQ(row(), frozen);
}

TEST_F(MenuLives, CountdownEndsAtZero) {
  reachMenu();
  ASSERT_TRUE(lives({{"CL", 0}, {"min", 0}, {"sec", 2}}));
  driver.advance(4000);
  EXPECT_EQ(row(), "Refills in  00:00");
}

TEST_F(MenuLives, RefillAfterAnOrdinaryFillPlaysOneEffectPerHeartAndStopsPolling) {
  reachMenu();
  ASSERT_TRUE(lives({{"CL", 2}, {"perc", 50}, {"tTP", 100}, {"min", 1}, {"sec", 0}}));
  driver.advance(600);
  ASSERT_TRUE(l().filledOnce());
  driver.advance(4500);
  ASSERT_TRUE(lives({{"CL", 5}, {"perc", 100}, {"tTP", 100}, {"min", 0}, {"sec", 0}}));
  EXPECT_FALSE(l().polling());
  EXPECT_FALSE(l().row()->isVisible());
  // Heart i arrives i seconds after its fill starts, each with its effect (which lasts a
  // little over a second): one effect at a time, a new one every second.
  driver.advance(1500);
  EXPECT_EQ(effects(), 0);
  for (int heart = 1; heart <= 5; ++heart) {
    driver.advance(1000);
    EXPECT_EQ(effects(), 1) << heart;
  }
  EXPECT_EQ(fullHearts(), 5);
  driver.advance(1000);
  EXPECT_EQ(effects(), 0);
  EXPECT_EQ(profile().getLifeCount(), 5);
}

TEST_F(MenuLives, AHeartThatGrowsToFullGetsTheEffect) {
  reachMenu();
  ASSERT_TRUE(lives({{"CL", 1}, {"perc", 100}, {"tTP", 200}, {"min", 0}, {"sec", 1}}));
  driver.advance(250);
  EXPECT_EQ(effects(), 0);
  driver.advance(200);
  EXPECT_EQ(effects(), 1);
}

TEST_F(MenuLives, BadRepliesTakeTheSafePath) {
  reachMenu();
  profile().setLifeCount(3);
  // No param: ignored.
  ASSERT_TRUE(answer(kLivesRoute, {{"CL", 0}}));
  EXPECT_EQ(profile().getLifeCount(), 3);
  EXPECT_EQ(profile().getValOflifeTimer(), json(false));
  // A negative count is none; without min and sec nothing counts down and no refill time is
  // stored.
  driver.advance(5000);
  ASSERT_TRUE(lives({{"CL", -3}, {"perc", "x"}}));
  driver.advance(500);
  EXPECT_EQ(profile().getLifeCount(), 0);
  EXPECT_FALSE(l().counting());
  EXPECT_EQ(profile().getLifeTimerOne(), 0);
  EXPECT_EQ(row(), "Refills in  00:00");
  EXPECT_TRUE(l().row()->isVisible());
  EXPECT_EQ(fullHearts(), 0);
}

TEST_F(MenuLives, ThreeHeartsWhenTheMaximumIsThree) {
  reachMenu();
  profile().setHeartsCount(3);
  freshMenu();
  EXPECT_EQ(l().hearts().size(), 3u);
  ASSERT_TRUE(lives({{"CL", 1}, {"min", 5}, {"sec", 0}}));
  EXPECT_FALSE(l().row()->isVisible());  // hidden from M - 2 upward
  // A maximum the five slots cannot show is shown as five.
  profile().setHeartsCount(9);
  freshMenu();
  EXPECT_EQ(l().hearts().size(), 5u);
}

}  // namespace
}  // namespace menu_test
