// A level rise whose task awards a title: the level-up hands over to the title effect.
#include "assets_fixture.hpp"
#include "fakes.hpp"
#include "scripts/class/anim/levelup.hpp"
#include "scripts/class/anim/titleAnim.hpp"
#include "scripts/class/unlockManager.hpp"
#include "support/NullScreens.hpp"

namespace {

class LevelTitle : public assets_test::AssetsTest {
 protected:
  // The member initialisers below have run by the time this body starts, so the profile, the
  // unlock manager and the menu already exist when they are registered here.
  LevelTitle() {
    profile->setLogSink([](const std::string&) {});
    unlocks->setLogSink([](const std::string&) {});
    profile->initialize();
    client::config->class_.put("UNLOCK_MANAGER", client::hold(unlocks));
    // A main menu that counts its "NEW" badges.
    client::config->ui = client::ScreenRegistry(
        std::vector<client::RegistryEntry>{{"MAINMENU_UI_CLASS", "test/mainMenu"}});
    // The factory may run more than once: each Menus it makes wraps the same menu, so the badges
    // land in one counter.
    state().modules.override("test/mainMenu", [this] { return std::make_shared<Menus>(menu); });
    driver.advance(60000);
  }
  std::shared_ptr<MemoryProfileStorage> storage = std::make_shared<MemoryProfileStorage>();
  std::shared_ptr<ProfileManager> profile = std::make_shared<ProfileManager>(storage);
  // Takes a reference to the profile, so it has to stay declared after it; members are built in
  // declaration order.
  std::shared_ptr<unlockManager> unlocks = std::make_shared<unlockManager>(*profile, nullptr);
  struct Menu : NullMainMenuUiScreen {
    explicit Menu(int& n) : badges(n) {}
    void profileNewCount() override { ++badges; }
    // Refers to the fixture's counter, which is declared before the menu and so outlives the
    // fixture's own hold on it.
    int& badges;
  };
  struct Menus : client::ScreenModule, MainMenuUiModule {
    explicit Menus(std::shared_ptr<Menu> m) : menu(std::move(m)) {}
    std::shared_ptr<MainMenuUiScreen> getInstace() override { return menu; }
    std::shared_ptr<Menu> menu;
  };
  int badges = 0;
  std::shared_ptr<Menu> menu = std::make_shared<Menu>(badges);
};

TEST_F(LevelTitle, TitleEffectFollowsTheFadeAndTheCallbackRunsOnceAtItsEnd) {
  // Completing level 35 is what earns the title, hence the effect below rises from 35 to 36.
  ASSERT_TRUE(unlocks->didIgotTitleByCompleteingLevel(35));
  int calls = 0;
  auto fx = client::levelup::create({{"level", 36}, {"previousLevel", 35}}, [&] { ++calls; });
  driver.advance(4350 + 70);  // the level-up has faded and removed itself
  EXPECT_TRUE(fx->removed());
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(audio->records().count("MAINMENU_TITLE"), 1u);
  driver.advance(825 + 40);
  EXPECT_EQ(badges, 1);  // the title image is shown and the menu flags its profile button
  // The title has run 865 ms so far, so this step stops at 5900, 100 short of its 6000 ms end. The
  // next 200 ms reach 6100 and cross it.
  driver.advance(6000 - 865 - 100);
  EXPECT_EQ(calls, 0);
  driver.advance(200);
  EXPECT_EQ(calls, 1);
  // Runs well past the end to show that the callback is not called a second time.
  driver.advance(3000);
  EXPECT_EQ(calls, 1);
}

TEST_F(LevelTitle, TitleImageUsesTheCataloguedFrame) {
  auto fx =
      client::titleAnim::create({{"titleID", *unlocks->didIgotTitleByCompleteingLevel(35)}}, [] {});
  driver.advance(900);
  auto image = std::dynamic_pointer_cast<engine::display::Image>(fx->titleImage.lock());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->xScale(), 2);
  EXPECT_EQ(image->width(), 353);
}

}  // namespace
