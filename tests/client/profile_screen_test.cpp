// The profile screen: its header, the page and its sections' timing, the panel protocol, the
// "+" to the shop and the drag hand-over between the page and its strips.
#include <gtest/gtest.h>

#include <testing/Driver.hpp>

#include "Globals.hpp"
#include "back_key.hpp"
#include "profile_fixture.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/class/loginClass.hpp"
#include "scripts/class/shopClass.hpp"

using client::profileClass;
using nlohmann::json;

namespace {

class ProfileScreen : public profile_test::ProfileTest {
 protected:
  ~ProfileScreen() override {
    if (auto p = client::loginClassModule::getInstance()) p->removeAll();
    if (auto s = client::shopClass::getInstace()) s->clearAll();
  }
};

TEST_F(ProfileScreen, HeaderShowsTheStoredPlayer) {
  struct Row {
    const char* uid;
    std::optional<std::string> name;
    long long coins;
    std::optional<std::string> title;
    std::string shownName, shownTitle;
    double coinSize;
    bool loginButton;
  };
  const Row rows[] = {
      {"P100", "painter", 99999, std::nullopt, "painter", "NO TITLE", 50, false},
      {"P100", std::nullopt, 100000, "tc", "Guest", "DIVINE", 40, false},
      {"G200", "someone", 5, "zz", "Guest", "NO TITLE", 50, true},
  };
  for (const Row& r : rows) {
    profile->setUserID(r.uid);
    profile->setUserName(r.name);
    profile->setCoinsCount(r.coins);
    if (r.title) profile->setcurrentTitle(*r.title);  // the first row has none stored
    profile->setTrophyCount(17);
    auto p = open();
    ASSERT_TRUE(p) << r.uid;
    EXPECT_EQ(p->nameText->text(), r.shownName) << r.uid;
    EXPECT_EQ(p->titleCurText->text(), r.shownTitle) << r.uid;
    EXPECT_EQ(p->coinscountTxt->text(), std::to_string(r.coins)) << r.uid;
    EXPECT_DOUBLE_EQ(p->coinscountTxt->fontSize(), r.coinSize) << r.uid;
    EXPECT_EQ(p->trophyText->text(), "17");
    EXPECT_EQ(static_cast<bool>(p->loginBtn), r.loginButton) << r.uid;
    // The header sits below the menu's ad strip and the page below the header.
    EXPECT_GE(p->topBar->y() - p->topBar->contentHeight() / 2, 194 - 0.5);
    EXPECT_GE(p->page->y() - p->page->height() / 2,
              p->topBar->y() + p->topBar->contentHeight() / 2 - 0.5);
    p->clearAll();
  }
}

TEST_F(ProfileScreen, CoinRefreshKeepsTheSizeRule) {
  profile->setCoinsCount(10);
  auto p = open();
  ASSERT_TRUE(p);
  for (auto [coins, size] : {std::pair{99999LL, 50.0}, {100000LL, 40.0}, {7LL, 50.0}}) {
    profile->setCoinsCount(coins);
    p->updateCoinsCount();
    EXPECT_EQ(p->coinscountTxt->text(), std::to_string(coins));
    EXPECT_DOUBLE_EQ(p->coinscountTxt->fontSize(), size);
  }
}

TEST_F(ProfileScreen, GuestsLoginButtonOpensTheSignInPopup) {
  profile->setUserID("G300");
  auto p = open();
  ASSERT_TRUE(p && p->loginBtn);
  ASSERT_TRUE(driver.tap(*p->loginBtn));
  driver.step();
  EXPECT_TRUE(client::loginClassModule::getInstance());
  EXPECT_TRUE(onScreenText(profileClass::kLoginMsg));
  // It stands above everything: closing the profile leaves it up.
  p->destroy();
  driver.advance(400);
  EXPECT_FALSE(profileClass::getInstace());
  EXPECT_TRUE(onScreenText(profileClass::kLoginMsg));
}

TEST_F(ProfileScreen, SectionsFillAfterTheirDelayInOrder) {
  client::BottomPanels panels;
  group = engine::display::newGroup(display().stageShared());
  panels.toggleProfile(group);
  auto p = profileClass::getInstace();
  ASSERT_TRUE(p);
  EXPECT_TRUE(client::toMainmenu);
  driver.advance(300);
  for (int s = 0; s < 4; ++s)
    EXPECT_TRUE(up(p->sectionSpinner[s])) << s;
  EXPECT_FALSE(p->avatarStrip);
  driver.advance(100);
  for (int s = 0; s < 4; ++s)
    EXPECT_FALSE(p->sectionSpinner[s]) << s;
  ASSERT_TRUE(p->avatarStrip && p->titleStrip && p->drawingStrip);
  EXPECT_TRUE(driver.findByName("statsSection"));
  // Built in the order avatars, stats, titles, drawings: later groups paint above earlier ones.
  auto& kids = p->_mainScrollGroup->children();
  std::vector<std::string> order;
  for (auto& k : kids)
    if (k->name().find("Section") != std::string::npos) order.push_back(k->name());
  EXPECT_EQ(order, (std::vector<std::string>{"avatarSection", "statsSection", "titleSection",
                                             "drawingsSection"}));
  EXPECT_TRUE(client::toMainmenu);
}

TEST_F(ProfileScreen, ClosedBeforeTheSectionsFillBuildsNothing) {
  client::BottomPanels panels;
  group = engine::display::newGroup(display().stageShared());
  panels.toggleProfile(group);
  auto p = profileClass::getInstace();
  ASSERT_TRUE(p);
  driver.advance(30);
  panels.toggleProfile(group);  // the second press closes it
  EXPECT_FALSE(client::toMainmenu);
  driver.advance(1000);
  EXPECT_FALSE(profileClass::getInstace());
  EXPECT_FALSE(p->avatarStrip);
  EXPECT_FALSE(driver.findByName("avatarSection"));
  // A later header redraw or coin refresh finds nothing to draw.
  p->createProfile(json{{"picChange", true}});
  p->updateCoinsCount();
  p->createAvathars();
  // Opens again.
  panels.toggleProfile(group);
  EXPECT_TRUE(profileClass::getInstace());
}

TEST_F(ProfileScreen, ClearingAfterTheGroupWentStillFreesTheInstance) {
  auto p = open();
  ASSERT_TRUE(p);
  group->removeSelf();  // the menu's group went without a teardown
  driver.step();
  p->destroy();
  driver.advance(400);
  EXPECT_FALSE(profileClass::getInstace());
  group.reset();
  EXPECT_TRUE(open());
}

TEST_F(ProfileScreen, TheBackKeyClosesTheOpenScreen) {
  ASSERT_TRUE(open());
  ASSERT_TRUE(client::toMainmenu);
  EXPECT_FALSE(back_key_test::releaseBackKey());
  driver.advance(400);
  EXPECT_EQ(client::profileClass::getInstace(), nullptr);
  EXPECT_FALSE(client::toMainmenu);
}

TEST_F(ProfileScreen, CreateRefusedWhileOneIsLiveStillRaisesTheFlag) {
  auto p = open();
  ASSERT_TRUE(p);
  client::toMainmenu = false;
  EXPECT_FALSE(profileClass::create(group));
  EXPECT_TRUE(client::toMainmenu);
  EXPECT_EQ(profileClass::getInstace(), p);
}

TEST_F(ProfileScreen, PlusOpensTheShopOnItsTreasureTab) {
  auto p = open();
  ASSERT_TRUE(tapNamed("profileShop"));
  EXPECT_EQ(eventCount("mainmenu_profile_shop"), 1u);
  driver.advance(400);
  EXPECT_FALSE(profileClass::getInstace());
  auto shop = client::shopClass::getInstace();
  ASSERT_TRUE(shop);
  EXPECT_EQ(shop->shopOpened, "treasureBox");
  // A shop still sliding down: "+" closes it and opens none.
  shop->destroy();
  p = open(100);
  ASSERT_TRUE(client::shopClass::getInstace());
  ASSERT_TRUE(tapNamed("profileShop"));
  driver.advance(400);
  EXPECT_FALSE(profileClass::getInstace());
  EXPECT_FALSE(client::shopClass::getInstace());
}

TEST_F(ProfileScreen, CloseAndSettings) {
  auto p = open();
  ASSERT_TRUE(tapNamed("profileSettings"));
  EXPECT_EQ(eventCount("mainmenu_profile_settings"), 1u);
  EXPECT_TRUE(client::popupuiClass::getInstace());
  client::popupuiClass::getInstace()->destroy();
  ASSERT_TRUE(tapNamed("profileClose"));
  EXPECT_EQ(eventCount("mainmenu_profile_close"), 1u);
  EXPECT_FALSE(client::toMainmenu);
  driver.advance(400);
  EXPECT_FALSE(profileClass::getInstace());
}

TEST_F(ProfileScreen, DragsPassBetweenThePageAndTheStrips) {
  auto p = open();
  ASSERT_TRUE(p && p->avatarStrip && p->page);
  auto strip = p->avatarStrip;
  const auto b = strip->contentBounds();
  const double sx = (b.xMin + b.xMax) / 2, sy = (b.yMin + b.yMax) / 2;
  // Sideways on a strip: the strip scrolls, the page stays.
  driver.drag(sx + 300, sy, sx - 100, sy);
  EXPECT_LT(strip->contentX(), -300);
  EXPECT_DOUBLE_EQ(p->page->contentY(), 0);
  // Up from the strip: the page takes the rest of the drag.
  driver.drag(sx, sy + 200, sx, sy - 300, 10);
  EXPECT_LT(p->page->contentY(), -200);
  // Sideways from the page (below the strips): the strip touched last takes it.
  const double stripX = strip->contentX();
  const auto pb = p->page->contentBounds();
  const double py = pb.yMax - 60;
  ASSERT_FALSE(strip->contentBounds().contains(sx, py));
  driver.drag(sx + 300, py, sx - 100, py, 10);
  EXPECT_LT(strip->contentX(), stripX - 200);
  // A drag that starts on a tile's button scrolls too, and the button does nothing.
  strip->setContentPosition(0, 0);
  auto buy = p->avatarTiles["a1"].buy->group()->contentBounds();
  const double bx = (buy.xMin + buy.xMax) / 2, by = (buy.yMin + buy.yMax) / 2;
  driver.drag(bx, by, bx - 400, by, 8);
  EXPECT_LT(strip->contentX(), -300);
  EXPECT_EQ(eventCount("mainmenu_profile_buyAvatar"), 0u);
  EXPECT_FALSE(client::popupuiClass::getInstace());
  // Once cleared, nothing is marked: a sideways drag on the page moves no strip.
  p->clearAll();
  EXPECT_EQ(client::ProfileRun::current().marked, client::ProfileStrip::None);
}

TEST_F(ProfileScreen, TheSignInFlowReachesTheLiveScreen) {
  profile->setloginType(std::string("f"));
  auto p = open();
  ASSERT_TRUE(p);
  auto screen = client::find<::ProfileScreen>();
  ASSERT_EQ(screen.get(), static_cast<::ProfileScreen*>(p.get()));
  // The strip is rebuilt at once; the own picture replaces the header avatar, with no effect.
  auto before = p->avatarStrip;
  screen->createAvathars();
  EXPECT_NE(p->avatarStrip, before);
  EXPECT_FALSE(before->exists());
  profile->setcurrentavatar("a26");
  screen->createProfile(json{{"picChange", true}});
  EXPECT_TRUE(p->_fbProfilegroup);
  EXPECT_FALSE(p->avatarImage);
  p->clearAll();
  EXPECT_FALSE(client::find<::ProfileScreen>());
}

TEST_F(ProfileScreen, ScreenshotOfTheSections) {
  profile->setCoinsCount(4200);
  profile->setTitles(json::array({"tc", "t1"}));
  profile->setcurrentTitle("tc");
  profile->setavatar(json::array({"a3"}));
  profile->setcurrentavatar("a3");
  auto p = open();
  ASSERT_TRUE(p);
  EXPECT_TRUE(driver.screenshot(shotPath("profile_top")));
  p->page->setContentPosition(0, p->page->minY());
  driver.step();
  EXPECT_TRUE(driver.screenshot(shotPath("profile_bottom")));
}

}  // namespace
