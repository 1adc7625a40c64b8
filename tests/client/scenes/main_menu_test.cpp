// The main menu's frame: what it builds, its controls and their lock, the panels it opens, and
// its teardown.
#include <engine/transition/Transition.hpp>

#include "Globals.hpp"
#include "main_menu_fixture.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/class/ProfileManager.hpp"

namespace menu_test {
namespace {

using Calls = std::vector<std::string>;

const char* const kControls[] = {"play",       "partyBtn",    "shopBtn2",
                                 "friendsBtn", "profile",     "rewardBtn",
                                 "inviteBtn",  "shopMoreBtn", "globalLeaderBoard"};

class MainMenu : public MainMenuTest {
 protected:
  int enabledControls() {
    int n = 0;
    for (const char* c : kControls) {
      auto* b = menu->control(c);
      n += b && b->enabled();
    }
    return n;
  }
};

TEST_F(MainMenu, BuildsFromTheLoadingSceneAndStartsItsPolls) {
  reachMenu();
  ASSERT_TRUE(menu->getGroup()->exists());
  for (const char* c : kControls)
    EXPECT_TRUE(menu->control(c)) << c;
  EXPECT_EQ(menu->trophyText()->text(), "3");
  EXPECT_EQ(menu->coinText()->text(), "1000");
  EXPECT_EQ(menu->coinText()->fontSize(), 50);
  EXPECT_TRUE(driver.findText("Refills in  00:00"));
  EXPECT_EQ(events("action_mainMenu").size(), 1u);
  EXPECT_TRUE(j.calls.size() >= 1 && j.calls[0] == "party.new");
  // The lives and the cooldown are asked for at once.
  auto polls = sent(kLivesRoute);
  ASSERT_EQ(polls.size(), 1u);
  EXPECT_EQ(polls[0], (json{{"uid", "G42"}, {"version_code", 1023}, {"platform", "device"}}));
  EXPECT_EQ(sent(kAdPollRoute).size(), 1u);
  // 500 ms later the level map checks the level.
  EXPECT_FALSE(std::count(j.calls.begin(), j.calls.end(), "map.updateLevel"));
  driver.advance(500);
  EXPECT_EQ(std::count(j.calls.begin(), j.calls.end(), "map.updateLevel"), 1);
  // Other modules reach the same menu by its type.
  auto typed = client::find<MainMenuUiScreen>();
  ASSERT_TRUE(typed);
  typed->disableEnableButtons(false);
  EXPECT_EQ(enabledControls(), 0);
}

TEST_F(MainMenu, EveryLockedPressHoldsEveryControlFor300ms) {
  reachMenu();
  j.calls.clear();
  ASSERT_TRUE(press("shopBtn2"));
  EXPECT_EQ(enabledControls(), 0);
  // The action first, then the lock, the level map's skip button first.
  EXPECT_EQ(j.calls.back(), "map.skip off");
  ASSERT_TRUE(shop->live);
  // A second press of any button inside the lock does nothing.
  driver.advance(100);
  press("shopBtn2");
  press("friendsBtn");
  driver.advance(150);
  EXPECT_EQ(std::count(j.calls.begin(), j.calls.end(), "shop.create"), 1);
  EXPECT_EQ(std::count(j.calls.begin(), j.calls.end(), "shop.destroy"), 0);
  EXPECT_FALSE(friends && friends->live);
  driver.advance(100);
  EXPECT_EQ(enabledControls(), 9);
  EXPECT_TRUE(std::find(j.calls.begin(), j.calls.end(), "map.skip on") != j.calls.end());
  EXPECT_EQ(events("mainmenu_shopBtn").size(), 1u);
  // Re-enabling is unconditional.
  menu->disableEnableButtons(false);
  menu->disableEnableButtons(true);
  EXPECT_EQ(enabledControls(), 9);
}

TEST_F(MainMenu, BottomButtonsDriveThePanelsAndTheirCounters) {
  reachMenu();
  profile().setChatCountForMain(true);
  menu->profileNewCount();
  ASSERT_TRUE(menu->badge("profile"));
  j.calls.clear();

  ASSERT_TRUE(press("friendsBtn"));
  EXPECT_EQ(profile().getChatCountForMain(), 0);
  ASSERT_TRUE(friends && friends->live);
  // The bottom bar and the badges stay above the open panel.
  auto& kids = menu->getGroup()->children();
  auto index = [&](const std::shared_ptr<display::DisplayObject>& o) {
    return std::find(kids.begin(), kids.end(), o) - kids.begin();
  };
  auto panelGroup = friends->live->slide().group().lock();
  ASSERT_TRUE(panelGroup);
  EXPECT_GT(index(menu->group_forFriendCls()), index(panelGroup));
  EXPECT_GT(index(menu->badge("profile")), index(menu->group_forFriendCls()));
  driver.advance(400);

  // Profile closes the friends screen, opens its own and drops the "NEW" badge.
  ASSERT_TRUE(press("profile"));
  EXPECT_FALSE(menu->badge("profile"));
  EXPECT_TRUE(profilePanel && profilePanel->live);
  EXPECT_EQ(events("mainmenu_profileButton").size(), 1u);
  driver.advance(400);
  EXPECT_FALSE(friends->live);

  // Shop "+" and Shop open the same shop; either closes it.
  ASSERT_TRUE(press("shopMoreBtn"));
  ASSERT_TRUE(shop && shop->live);
  driver.advance(400);
  ASSERT_TRUE(press("shopBtn2"));
  driver.advance(400);
  EXPECT_FALSE(shop->live);
  EXPECT_FALSE(profilePanel->live);
  EXPECT_FALSE(client::toMainmenu);

  // Party opens the party screen and, on a second press, closes it again.
  ASSERT_TRUE(press("partyBtn"));
  EXPECT_TRUE(partyUi && partyUi->live);
  driver.advance(400);
  ASSERT_TRUE(press("partyBtn"));
  driver.advance(400);
  EXPECT_FALSE(partyUi->live);
  EXPECT_EQ(events("mainmenu_PartyButton").size(), 2u);
}

TEST_F(MainMenu, AbsentPanelsLeaveTheirButtonsInert) {
  state().modules.override("scripts/class/shopClass", nullptr);
  reachMenu();
  ASSERT_TRUE(press("shopBtn2"));
  EXPECT_TRUE(printed("no shop yet"));
  EXPECT_FALSE(client::toMainmenu);
  driver.advance(400);
  ASSERT_TRUE(press("friendsBtn"));
  EXPECT_TRUE(friends->live);
}

TEST_F(MainMenu, TeardownWithAPanelOpenLetsTheNextMenuOpenItAgain) {
  reachMenu();
  ASSERT_TRUE(press("shopBtn2"));
  driver.advance(400);
  chat->open();  // as if the friends screen had opened it
  ASSERT_TRUE(shop->live);
  // A transition of something outside the menu keeps running through the teardown.
  auto outside = display::newRect(nullptr, 0, 0, 10, 10);
  engine::transition::Props to;
  to.x = 500;
  engine::transition::Options o;
  o.time = 1000;
  bool finished = false;
  o.onComplete = [&](display::DisplayObject&) { finished = true; };
  engine::transition::to(outside, to, o);

  auto old = menu;
  const std::size_t pollsBefore = sent(kLivesRoute).size();
  rebuildMenu();
  EXPECT_FALSE(old->alive());
  EXPECT_FALSE(old->getGroup()->exists());
  EXPECT_FALSE(shop->live);
  EXPECT_FALSE(chat->live);
  EXPECT_FALSE(client::toMainmenu);
  EXPECT_FALSE(client::tofriendClass);
  j.calls.clear();
  ASSERT_TRUE(press("shopBtn2"));
  EXPECT_TRUE(shop->live);
  EXPECT_EQ(j.calls[0], "shop.create");
  // The old menu's polls and timers are gone: only the new menu polls.
  driver.advance(1000);
  EXPECT_TRUE(finished);
  EXPECT_EQ(sent(kLivesRoute).size(), pollsBefore + 1);
  outside->removeSelf();
}

TEST_F(MainMenu, NoTimerOfTheMenuFiresAfterRemove) {
  reachMenu();
  ASSERT_TRUE(answer(kAdPollRoute, {{"showAdd", false}, {"m", 4}, {"s", 10}}));
  driver.advance(3000);  // the first lives poll is still unanswered
  auto old = menu;
  auto refill = old->lives()->rowText();
  auto cooldown = old->freeTreasure()->text();
  ASSERT_TRUE(old->lives()->polling());
  ASSERT_TRUE(old->freeTreasure()->polling());
  ASSERT_TRUE(old->freeTreasure()->counting());
  ASSERT_TRUE(old->playTimer());
  old->remove();
  EXPECT_FALSE(client::mainMenuUiClass::getInstace());
  EXPECT_FALSE(old->lives()->polling());
  EXPECT_FALSE(driver.runtime().timers().pending(*old->playTimer()));
  const std::string refillText = refill->text(), cooldownText = cooldown->text();
  const auto lifePolls = sent(kLivesRoute).size(), adPolls = sent(kAdPollRoute).size();
  driver.advance(30000);
  EXPECT_EQ(sent(kLivesRoute).size(), lifePolls);
  EXPECT_EQ(sent(kAdPollRoute).size(), adPolls);
  EXPECT_EQ(refill->text(), refillText);
  EXPECT_EQ(cooldown->text(), cooldownText);
  // A late reply finds no menu.
  const int before = profile().getLifeCount();
  ASSERT_TRUE(lives({{"CL", 1}, {"min", 2}, {"sec", 0}}));
  EXPECT_EQ(profile().getLifeCount(), before);
  EXPECT_EQ(profile().getValOflifeTimer(), json(false));
}

TEST_F(MainMenu, RemoveAdsPutsTheStripOutOfViewAndTheTopBarHigher) {
  reachMenu();
  const double stripY = menu->adspace()->y();
  const double coinsY = menu->coinText()->y();
  EXPECT_GT(stripY, 0);
  profile().setRemoveAdd(true);
  menu->removingAdd();
  EXPECT_EQ(menu->adspace()->y(), -stripY);
  EXPECT_LT(menu->coinText()->y(), coinsY);
  // The rebuilt top bar is usable: its buttons are new ones.
  ASSERT_TRUE(press("shopMoreBtn"));
  EXPECT_TRUE(shop->live);
  // A menu built with the flag set starts that way.
  rebuildMenu();
  EXPECT_EQ(menu->adspace()->y(), -menu->adspace()->height() / 2);
}

}  // namespace
}  // namespace menu_test
