// The level map: return button, friends' markers, chests, the task panel and the level update.
#include <gtest/gtest.h>

#include <engine/display/Display.hpp>
#include <testing/Driver.hpp>

#include "menu_fixture.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/class/backGroundClass.hpp"
#include "scripts/class/levelMapLayout.hpp"
#include "scripts/class/spinnerClass.hpp"
#include "scripts/class/treasureAnimClass.hpp"

using client::backGroundClass;
using nlohmann::json;

namespace {

constexpr const char* kLevelRoute = "connector.dataBaseHandler.getLevelDetails";

class LevelMap : public menu_test::MenuTest {
 protected:
  std::shared_ptr<backGroundClass> open(int level) {
    profile->setLevel(level);
    auto map = backGroundClass::create(display().stageShared(), {{"fromLoadingScene", true}});
    driver.advance(100);
    return map;
  }
  std::size_t visibleNamed(const std::string& prefix) {
    std::size_t n = 0;
    for (auto kind : {engine::display::Kind::Image, engine::display::Kind::Rect}) {
      for (auto& o : driver.findAll(kind)) {
        if (o->name().rfind(prefix, 0) == 0 && engine::test::Driver::onScreen(*o)) ++n;
      }
    }
    return n;
  }
  std::size_t named(const std::string& name) {
    std::size_t n = 0;
    for (auto kind : {engine::display::Kind::Image, engine::display::Kind::Rect})
      for (auto& o : driver.findAll(kind))
        n += o->name() == name && o->exists();
    return n;
  }
};

TEST(LevelMapLayout, ReturnButtonRowsAtBothEnds) {
  namespace lm = client::level_map;
  struct Row {
    int level;
    double y;
    std::optional<bool> hidden;
  };
  const Row rows[] = {
      {1, *lm::scrollOffset(1), true},
      {1, *lm::scrollOffset(-2), true},       // row -2 is the lower bound at level 1
      {1, *lm::scrollOffset(4), true},        // row 4 the upper one
      {1, *lm::scrollOffset(4) + 1, false},   // beyond it
      {1, *lm::scrollOffset(-2) - 1, false},  // below it
      {50, *lm::scrollOffset(47), true},
      {50, *lm::scrollOffset(53), true},
      {50, *lm::scrollOffset(47) - 1, false},
      {25, *lm::scrollOffset(30), false},
      {25, *lm::scrollOffset(27), true},
      {51, -900, std::nullopt},  // row 54 does not exist: no change
  };
  for (const Row& r : rows) {
    EXPECT_EQ(backGroundClass::returnButtonHidden(r.level, r.y), r.hidden)
        << "level " << r.level << " at " << r.y;
  }
}

TEST(LevelMapLayout, SlotsAndChestsClimbThePath) {
  namespace lm = client::level_map;
  // Every row lies on the drawn tiles, higher levels higher up, and each chest between the
  // slot of its chest level and the slot before it (give or take the sample rows).
  const double top = lm::kTileHeight / 2, bottom = top + lm::kTiles * lm::kTileHeight;
  for (std::size_t i = 0; i < lm::levelSlotPositions.size(); ++i) {
    const auto& r = lm::levelSlotPositions[i];
    EXPECT_GT(r.y, top);
    EXPECT_LT(r.y, bottom);
    EXPECT_GE(r.levelBase - r.y, 200);
    EXPECT_LE(r.levelBase - r.y, 230);
    if (i > 0) {
      EXPECT_LT(r.y, lm::levelSlotPositions[i - 1].y) << "level " << i + 1;
    }
  }
  const int chestLevels[] = {3,  5,  8,  10, 13, 15, 18, 20, 23, 25,
                             28, 30, 33, 35, 38, 40, 43, 45, 48, 50};
  for (std::size_t n = 0; n < 20; ++n) {
    const int L = chestLevels[n];
    const double y = lm::treasureChestPositions[n].y;
    EXPECT_LT(y, lm::levelSlotPositions[static_cast<std::size_t>(L - 2)].y) << "chest " << n + 1;
    EXPECT_GT(y, lm::levelSlotPositions[static_cast<std::size_t>(L - 1)].y - 100)
        << "chest " << n + 1;
  }
  // Scroll rows rise with the level and each brings its level into a 1920-unit view.
  for (int level = 1; level <= 50; ++level) {
    const double pos = *lm::scrollOffset(level);
    const double onScreen = lm::levelSlotPositions[static_cast<std::size_t>(level - 1)].y + pos;
    EXPECT_GT(onScreen, 300) << level;
    EXPECT_LT(onScreen, 1700) << level;
    EXPECT_LT(*lm::scrollOffset(level - 1), pos);
  }
}

TEST(LevelMapLayout, FriendsGroupByLevelAndBadLevelsStayOff) {
  json friends = json::array({
      {{"uid", "a"}, {"level", 4}},
      {{"uid", "b"}, {"level", 4}},
      {{"uid", "c"}, {"level", 9}},
      {{"uid", "d"}},                  // no level
      {{"uid", "e"}, {"level", "7"}},  // not a number
      {{"uid", "f"}, {"level", 51}},   // finished the map: no slot
      {{"uid", "g"}, {"level", 0}},    // below the map
      {{"uid", "h"}, {"level", 4.5}},  // no such level
      {{"uid", "i"}, {"level", 4}},
      "junk",
  });
  auto groups = backGroundClass::friendsByLevel(friends);
  ASSERT_EQ(groups.size(), 2u);
  ASSERT_EQ(groups[4].size(), 3u);
  EXPECT_EQ(groups[4][0]["uid"], "a");
  EXPECT_EQ(groups[4][1]["uid"], "b");
  EXPECT_EQ(groups[4][2]["uid"], "i");
  EXPECT_EQ(groups[9].size(), 1u);
  EXPECT_TRUE(backGroundClass::friendsByLevel(json()).empty());
}

TEST(LevelMapLayout, ChestDueTable) {
  struct Row {
    int to, opened;
    std::optional<int> chest;
  };
  const Row rows[] = {
      {5, 1, 2},             // level 5 carries chest 2, one opened
      {6, 1, std::nullopt},  // level 6 has none
      {8, 1, 2},             // the next unopened one, not chest 3
      {8, 3, std::nullopt},  // already opened
      {3, 0, 1},
      {50, 19, 20},
      {51, 19, 20},  // a finished player walks to 50
      {50, 20, std::nullopt},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(backGroundClass::chestDue(r.to, r.opened), r.chest) << r.to << " " << r.opened;
  }
}

TEST(LevelMapLayout, TaskPanelProgressTable) {
  struct Row {
    int shown;
    json reply;
    double storedDone, storedTarget;
    std::optional<std::array<double, 3>> expect;
  };
  const Row rows[] = {
      {1, {{"level", 1}, {"ld", 0}, {"tc", 2}}, 0, 0, std::array<double, 3>{0, 2, 0}},
      {1, {{"level", 1}, {"ld", 1}, {"tc", 2}}, 0, 2, std::array<double, 3>{1, 2, 50}},
      {1, {{"level", 1}, {"ld", 2}, {"tc", 2}}, 0, 2, std::array<double, 3>{2, 2, 100}},
      {4, {{"level", 5}, {"ld", 0}, {"tc", 3}}, 0, 7, std::array<double, 3>{7, 7, 100}},
      {50, {{"level", 51}, {"ld", 300}, {"tc", 300}}, 0, 300, std::array<double, 3>{300, 300, 100}},
      {50, {{"level", 50}, {"ld", 300}, {"tc", 300}}, 0, 300, std::array<double, 3>{300, 300, 100}},
      {3, {{"level", 3}, {"ld", 1}}, 0, 0, std::nullopt},               // no tc
      {3, {{"level", 3}, {"ld", "1"}, {"tc", 2}}, 0, 0, std::nullopt},  // ld not a number
      {3, {{"level", 3}, {"ld", 1}, {"tc", 4}}, 2, 4, std::nullopt},    // stored count above
      {3, json("junk"), 0, 0, std::nullopt},
  };
  for (const Row& r : rows) {
    auto got = backGroundClass::progressFor(r.shown, r.reply, r.storedDone, r.storedTarget);
    ASSERT_EQ(got.has_value(), r.expect.has_value()) << r.reply.dump();
    if (!got) continue;
    EXPECT_EQ(got->done, (*r.expect)[0]) << r.reply.dump();
    EXPECT_EQ(got->target, (*r.expect)[1]) << r.reply.dump();
    EXPECT_EQ(got->percent, (*r.expect)[2]) << r.reply.dump();
  }
}

TEST_F(LevelMap, BuildsPathSlotsAndScrollsToTheLevel) {
  auto map = open(20);
  ASSERT_EQ(backGroundClass::getInstace(), map);
  EXPECT_DOUBLE_EQ(map->scrollView->contentY(), *client::level_map::scrollOffset(20));
  EXPECT_FALSE(map->returnButton->group()->isVisible());
  // Nothing of the level layer before the first redraw.
  EXPECT_EQ(map->_levelGroup, nullptr);
  // Dragging far down the path shows the return button; it brings the map back.
  driver.drag(540, 300, 540, 1800, 10);
  driver.advance(2000);
  EXPECT_TRUE(map->returnButton->group()->isVisible());
  ASSERT_TRUE(driver.tap(*map->returnButton->group()));
  EXPECT_EQ(eventCount("mainmenu_scrollToOurLevelButton"), 1u);
  driver.advance(1100);
  EXPECT_DOUBLE_EQ(map->scrollView->contentY(), *client::level_map::scrollOffset(20));
  EXPECT_FALSE(map->returnButton->group()->isVisible());
  map->removeGroup();
  EXPECT_EQ(backGroundClass::getInstace(), nullptr);
}

TEST_F(LevelMap, ChestsFollowTheOpenedCount) {
  for (int opened : {0, 7, 20}) {
    auto map = open(30);
    for (int i = 0; i < opened; ++i)
      profile->increaseTreasureOpenedCount();
    map->currentLevelSlot();
    EXPECT_EQ(visibleNamed("openChest"), static_cast<std::size_t>(opened)) << opened;
    EXPECT_EQ(visibleNamed("chest"), static_cast<std::size_t>(20 - opened)) << opened;
    // Drawing the open chests again replaces them, it does not pile them up.
    map->openedTreaure();
    EXPECT_EQ(visibleNamed("openChest"), static_cast<std::size_t>(opened)) << opened;
    map->removeGroup();
    profile->record()["profile_details"]["treasureOpened"] = 0;
  }
}

TEST_F(LevelMap, NameTagsDrawOnceAfterAQuickRedraw) {
  json store = profile->getfriends();
  store["friends"] = json::array({{{"uid", "G1"}, {"nametoview", "ann"}, {"level", 3}},
                                  {{"uid", "G2"}, {"nametoview", "bob"}, {"level", 7}},
                                  {{"uid", "G3"}, {"nametoview", "cy"}, {"level", 7}},
                                  {{"uid", "G4"}, {"nametoview", "dee"}, {"level", 5}}});
  profile->setfriends(store);
  auto map = open(5);
  map->currentLevelSlot();
  driver.advance(50);
  map->currentLevelSlot();  // within 100 ms of the first
  driver.advance(200);
  // Levels 3 and 7 have pins with a tag each; level 5 is the player's own.
  EXPECT_EQ(named("friendNameTag"), 2u);
  ASSERT_TRUE(driver.findText("ann"));
  ASSERT_TRUE(driver.findText("bob"));
  EXPECT_FALSE(driver.findText("cy"));  // the group shows its first friend
  map->removeGroup();
}

TEST_F(LevelMap, FriendsOnTheOwnLevelShowABadgeFromTwoOn) {
  json store = profile->getfriends();
  store["friends"] = json::array({{{"uid", "G1"}, {"level", 6}},
                                  {{"uid", "G2"}, {"level", 6}},
                                  {{"uid", "G3"}, {"level", 6}},
                                  {{"uid", "G4"}, {"level", 9}},
                                  {{"uid", "G5"}, {"level", 9}},
                                  {{"uid", "G6"}, {"level", 9}},
                                  {{"uid", "G7"}, {"level", 9}},
                                  {{"uid", "G8"}, {"level", 9}}});
  profile->setfriends(store);
  auto map = open(6);
  map->currentLevelSlot();
  EXPECT_TRUE(driver.findText("+2"));  // three on the player's level
  EXPECT_TRUE(driver.findText("+3"));  // five on level 9
  map->removeGroup();
}

TEST_F(LevelMap, PanelShowsTheRatioAndStoresTheTarget) {
  auto map = open(1);
  map->currentLevelSlot();
  ASSERT_TRUE(answer(kLevelRoute, {{"level", 1}, {"ld", 0}, {"tc", 2}}));
  EXPECT_EQ(map->_levelProgressBarText->text(), "0/2");
  EXPECT_EQ(profile->getTasksCompleted(), 0);
  EXPECT_EQ(profile->getTasksToComplete(), 2);
  // The skip button starts disabled.
  ASSERT_TRUE(map->skipBtn);
  EXPECT_FALSE(map->skipBtn->enabled());
  EXPECT_TRUE(map->skipBtn->group()->isVisible());
  map->removeGroup();
  // A late reply after the teardown touches nothing.
  auto again = open(1);
  again->currentLevelSlot();
  again->removeGroup();
  EXPECT_TRUE(answer(kLevelRoute, {{"level", 1}, {"ld", 1}, {"tc", 2}}));
}

TEST_F(LevelMap, TwoUpdatesInFlightEndInOneCallback) {
  liveMenu();
  auto map = open(3);
  int first = 0, second = 0;
  map->updateLevel([&] { ++first; });
  driver.advance(300);
  map->updateLevel([&] { ++second; });
  driver.advance(1600);
  // One redraw (its own request) and one update request.
  EXPECT_EQ(sentOn(kLevelRoute).size(), 2u);
  EXPECT_EQ(client::spinnerModule::get().count(), 1u);
  // The redraw's and the update's replies, in either order.
  net.answer(sentOn(kLevelRoute)[1], {{"level", 3}, {"ld", 1}, {"tc", 2}});
  net.answer(sentOn(kLevelRoute)[0], {{"level", 3}, {"ld", 1}, {"tc", 2}});
  driver.advance(800);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  ASSERT_FALSE(menu->locks.empty());
  EXPECT_TRUE(menu->locks.back());
  map->removeGroup();
}

TEST_F(LevelMap, UpdateWithoutAMenuNeverCallsBack) {
  auto map = open(3);
  int called = 0;
  map->updateLevel([&] { ++called; });
  driver.advance(1600);
  ASSERT_TRUE(answer(kLevelRoute, {{"level", 3}, {"ld", 1}, {"tc", 2}}));
  driver.advance(1000);
  EXPECT_EQ(called, 0);
  map->removeGroup();
}

TEST_F(LevelMap, LevelUpWalksViaTheDueChest) {
  liveMenu();
  profile->increaseTreasureOpenedCount();  // chest 1 opened
  auto map = open(4);
  map->updateLevel();
  driver.advance(1600);
  ASSERT_TRUE(answer(kLevelRoute, {{"level", 5}, {"ld", 0}, {"tc", 1}}));
  EXPECT_EQ(profile->getLevel(), 5);
  driver.advance(2600 + 2600);  // the walk starts, then the chest opens 2500 ms later
  driver.advance(2100);         // the chest's own 2000 ms shake
  // The level chest's request goes out with an empty body, counted before any reply.
  auto chests = sentOn(client::treasureAnimClass::kRoute);
  ASSERT_EQ(chests.size(), 1u);
  EXPECT_EQ(net.sent[chests[0]].msg, json::object());
  EXPECT_EQ(profile->getTreasureOpenedCount(), 2);
  EXPECT_EQ(visibleNamed("openChest"), 2u);
  map->removeGroup();
}

TEST_F(LevelMap, FinishedPlayerStays51WithoutReplays) {
  liveMenu();
  profile->record()["profile_details"]["treasureOpened"] = 20;  // no chest left on the way
  auto map = open(50);
  map->updateLevel();
  driver.advance(1600);
  ASSERT_TRUE(answer(kLevelRoute, {{"level", 51}, {"ld", 300}, {"tc", 300}}));
  EXPECT_EQ(profile->getLevel(), 51);
  driver.advance(20000);  // walk, redraw and scroll, level-up and title-award effects
  ASSERT_FALSE(menu->locks.empty());
  EXPECT_TRUE(menu->locks.back());
  EXPECT_EQ(profile->getLevel(), 51);  // the drawing clamps, the store does not
  EXPECT_EQ(map->drawnLevel, 50);
  // The next update sees 51 against 51: no walk, no level-up, the menu unlocks at once.
  menu->locks.clear();
  map->updateLevel();
  driver.advance(1600);
  ASSERT_TRUE(answer(kLevelRoute, {{"level", 51}, {"ld", 300}, {"tc", 300}}));
  driver.advance(100);
  EXPECT_EQ(menu->locks, (std::vector<bool>{false, true}));
  map->removeGroup();
}

TEST_F(LevelMap, ReplyWithoutLevelCountsAsUnchanged) {
  liveMenu();
  auto map = open(7);
  map->updateLevel();
  driver.advance(1600);
  ASSERT_TRUE(answer(kLevelRoute, {{"ld", 1}, {"tc", 2}}));
  driver.advance(800);
  EXPECT_EQ(profile->getLevel(), 7);
  EXPECT_TRUE(menu->locks.back());
  map->removeGroup();
}

TEST_F(LevelMap, ScreenshotsAtLevels1_25_50) {
  json store = profile->getfriends();
  store["friends"] = json::array({{{"uid", "G1"}, {"nametoview", "ann"}, {"level", 24}},
                                  {{"uid", "G2"}, {"nametoview", "bob"}, {"level", 2}}});
  profile->setfriends(store);
  for (int level : {1, 25, 50}) {
    auto map = open(level);
    for (int i = 0; i < level / 3; ++i)
      profile->increaseTreasureOpenedCount();
    map->currentLevelSlot();
    answer(kLevelRoute, {{"level", level}, {"ld", 1}, {"tc", 2}});
    driver.advance(2500);
    EXPECT_TRUE(driver.screenshot(shotPath("level_map_" + std::to_string(level))));
    map->removeGroup();
    profile->record()["profile_details"]["treasureOpened"] = 0;
  }
}

}  // namespace

namespace {

TEST_F(LevelMap, FoundByItsTypeAndByTheScene) {
  auto map = open(2);
  EXPECT_EQ(client::find<BackGroundScreen>().get(), static_cast<BackGroundScreen*>(map.get()));
  auto* scene = dynamic_cast<client::LevelMapModule*>(client::config->ui.find("BACKGROUND_CLASS"));
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->getInstace().get(), static_cast<client::LevelMapScreen*>(map.get()));
  map->currentLevelSlot();
  client::find<BackGroundScreen>()->skipBtn_setEnabled(true);
  EXPECT_TRUE(map->skipBtn->enabled());
  scene->getInstace()->removeGroup();
  EXPECT_EQ(client::find<BackGroundScreen>(), nullptr);
}

}  // namespace
