/*
 * Runs the main menu scene and the game scene inside the started app and watches what they do to
 * the modules around them. Recorder modules replace the real level map, menu and leaderboard, and
 * all of them append to one shared log, so a test can check the order of calls as well as their
 * arguments. The overrides are registered in the fixture's constructor and so are in place before
 * start() runs. A test then calls start(), sets flags or profile values, and opens the scene,
 * which reads them while it builds.
 */
#include <engine/display/Display.hpp>

#include "libs/custom_libs/textureManager.hpp"
#include "scenes_fixture.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/authentication/LeaderBoard.hpp"
#include "scripts/class/popupuiClass.hpp"
#include "scripts/scenes/GameScene.hpp"
#include "scripts/scenes/MainmenuScene.hpp"
#include "scripts/scenes/ScenePorts.hpp"
#include "support/TempDir.hpp"

namespace scenes_test {
namespace {

using client::MainmenuScene;

// Stand-ins for the level map, the main menu and the leaderboard.
struct Log {
  // Kept in call order. The first test compares the whole vector, so a further line logged while
  // the menu is being built would fail it.
  std::vector<std::string> lines;
  bool has(const std::string& l) const {
    return std::find(lines.begin(), lines.end(), l) != lines.end();
  }
};

struct Map : client::LevelMapScreen {
  Log& log;
  explicit Map(Log& l) : log(l) {}
  void removeGroup() override { log.lines.push_back("map.removeGroup"); }
};
struct MapModule : client::ScreenModule, client::LevelMapModule {
  Log& log;
  std::shared_ptr<Map> live;
  explicit MapModule(Log& l) : log(l) {}
  // Logs the options as compact JSON, which lets a test match them as one string.
  std::shared_ptr<client::LevelMapScreen> create(const client::SceneGroup& g,
                                                 const json& o) override {
    log.lines.push_back("map.create " + o.dump());
    group = g;
    live = std::make_shared<Map>(log);
    return live;
  }
  // Null even after create(), so the scene can reach the map only through the pointer that
  // create() returned. The "map.removeGroup" line in the first test depends on that.
  std::shared_ptr<client::LevelMapScreen> getInstace() override { return nullptr; }
  client::SceneGroup group;
};
struct Menu : client::MainMenuScreen {
  Log& log;
  engine::TimerHandle timer;
  explicit Menu(Log& l) : log(l) {}
  void friendsCount() override { log.lines.push_back("menu.friendsCount"); }
  void partyCount() override { log.lines.push_back("menu.partyCount"); }
  void remove() override { log.lines.push_back("menu.remove"); }
  std::optional<engine::TimerHandle> playTimer() override { return timer; }
};
struct MenuModule : client::ScreenModule, client::MainMenuModule {
  Log& log;
  std::shared_ptr<Menu> live;
  explicit MenuModule(Log& l) : log(l) {}
  std::shared_ptr<client::MainMenuScreen> create(const client::SceneGroup&,
                                                 const json& o) override {
    log.lines.push_back("menu.create " + o.dump());
    live = std::make_shared<Menu>(log);
    // A real timer with an empty callback, so that playTimer() returns a handle the running timer
    // service knows.
    live->timer = engine::Runtime::current().timers().performWithDelay(
        1000, [](const engine::TimerEvent&) {}, 0);
    return live;
  }
  std::shared_ptr<client::MainMenuScreen> getInstace() override { return live; }
};

class MenuScene : public AppTest {
 protected:
  MenuScene() {
    state().modules.override("scripts/class/backGroundClass",
                             [this] { return std::make_shared<MapModule>(log); });
    state().modules.override("scripts/class/mainMenuUiClass",
                             [this] { return std::make_shared<MenuModule>(log); });
    state().modules.override("scripts/authentication/GoogleManager", [this] {
      struct Board : client::Module, client::LeaderBoard {
        explicit Board(Log& l) : log(l) {}
        void showLeaderBoard() override {}
        void setTrophies(const json& record) override {
          log.lines.push_back("setTrophies " + record.dump());
        }
        Log& log;
      };
      return std::make_shared<Board>(log);
    });
  }
  // Runs two frames after the request, so callers find the scene built and shown.
  void openMenu(const json& params = json::object(), const client::SceneGroup& group = nullptr) {
    MainmenuScene::open(params, group);
    driver.step();
    driver.step();
  }
  MainmenuScene* menuScene() {
    auto* s = driver.scenes().getScene(MainmenuScene::kPath);
    return dynamic_cast<MainmenuScene*>(s);
  }
  // A text that is found counts only while its display object still exists, so a removed dialog
  // reads as not shown.
  bool textShown(const std::string& text) {
    auto t = driver.findText(text);
    return t && t->exists();
  }
  client::textureManager& textures() { return client::require<client::textureManager>(); }
  Log log;
};

TEST_F(MenuScene, BuildsTheMapAndTheMenuFromTheLoadingScene) {
  start();
  // Loaded by hand first. Without this the later check that "lobby" is not loaded would pass even
  // if the scene released nothing.
  textures().getTexture("lobby");
  openMenu();
  ASSERT_EQ(scene(), "MAINMENU_SCENE");
  EXPECT_TRUE(client::canExitApp);
  EXPECT_FALSE(textures().isLoaded("lobby"));
  EXPECT_TRUE(textures().isLoaded("shopAssests"));
  // The map is created before the menu, and both counters are refreshed only once the menu exists.
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"map.create {\"fromLoadingScene\":true}", "menu.create {}",
                                      "menu.friendsCount", "menu.partyCount"}));
  // The trophy count is submitted 5000 ms later even when the menu has gone by then.
  client::gotoScene("LOADING_SCENE");
  driver.step();
  driver.step();
  EXPECT_TRUE(log.has("menu.remove"));
  EXPECT_TRUE(log.has("map.removeGroup"));
  EXPECT_FALSE(client::canExitApp);
  // Leaving releases the listed atlases, while "mainmenu" stays loaded.
  for (const char* atlas : MainmenuScene::kReleasedAtlases)
    EXPECT_FALSE(textures().isLoaded(atlas)) << atlas;
  EXPECT_TRUE(textures().isLoaded("mainmenu"));
  // Only a few frames have passed, far short of the delay, so nothing may have been submitted yet.
  EXPECT_FALSE(log.has("setTrophies {\"trophy\":null}"));
  driver.advance(MainmenuScene::kTrophyDelayMs);
  EXPECT_TRUE(log.has("setTrophies {\"trophy\":null}"));
}

// Old counts in the parameters make the map start with fromEndGame instead of fromLoadingScene.
TEST_F(MenuScene, FromTheGameOverScreenWithTheOldCounts) {
  start();
  // Set to true beforehand, so the check at the end proves that opening the scene clears it.
  profile().setLoginPopupForFirstTime(true);
  openMenu({{"oldTrophy", 10}, {"oldCoins", 250}});
  EXPECT_TRUE(log.has("map.create {\"fromEndGame\":true}"));
  // The scene passes oldTrophy on under the key "oldtrophy". The JSON object sorts its keys by
  // byte value, so the capital C of oldCoins puts it first.
  EXPECT_TRUE(log.has("menu.create {\"oldCoins\":250,\"oldtrophy\":10}"));
  EXPECT_FALSE(profile().getLoginPopupForFirstTime());
}

TEST_F(MenuScene, MandatoryUpdateHoldsEverythingBack) {
  start();
  client::mandateUpdate = true;
  client::run().keyVerCode = 1024;
  openMenu();
  EXPECT_TRUE(textShown("Mandatory Update"));
  EXPECT_TRUE(log.lines.empty());
  EXPECT_TRUE(client::canExitApp);
  // Goes 100 ms past the trophy delay: a held-back menu must not submit the trophy count later
  // either.
  driver.advance(MainmenuScene::kTrophyDelayMs + 100);
  EXPECT_TRUE(log.lines.empty());
}

// The key version code is raised here as well, but mandateUpdate is not set, and the menu is built
// as usual.
TEST_F(MenuScene, OptionalUpdateBuildsTheNormalMenu) {
  start();
  client::run().keyVerCode = 1030;
  openMenu();
  EXPECT_TRUE(log.has("menu.create {}"));
}

TEST_F(MenuScene, BanDialogs) {
  start();
  profile().setisBanned(1);
  profile().setprofiledata({{"shouldWarn", 1}});
  // Both conditions are set at once, which shows that the ban dialog takes precedence over the
  // warning.
  openMenu();
  EXPECT_TRUE(textShown("Banned"));
  EXPECT_FALSE(textShown("Ban Imminent"));
  auto ok = driver.findByName("okayup");
  ASSERT_TRUE(ok);
  driver.tap(*ok);
  driver.step();
  EXPECT_TRUE(textShown("Banned"));  // the suspension stays

  client::gotoScene("LOADING_SCENE");
  driver.step();
  driver.step();
  // (The loading scene loaded the stored profile again.)
  profile().setisBanned(0);
  profile().setprofiledata({{"shouldWarn", 1}});
  openMenu();
  EXPECT_TRUE(textShown("Ban Imminent"));
  EXPECT_TRUE(textShown(MainmenuScene::kWarnText));
  ok = driver.findByName("okayup");
  ASSERT_TRUE(ok);
  driver.tap(*ok);
  driver.step();
  // Unlike the suspension, the warning goes away when its button is tapped.
  EXPECT_FALSE(textShown("Ban Imminent"));
}

TEST_F(MenuScene, HandedOverGroupGoes1000msAfterTheSceneShows) {
  start();
  auto group = engine::display::newGroup();
  openMenu({{"from", "login_page"}}, group);
  // 900 ms and then 200 ms put the two checks on either side of the 1000 ms mark, with room for
  // the frames openMenu() already ran.
  driver.advance(900);
  EXPECT_TRUE(group->exists());
  driver.advance(200);
  EXPECT_FALSE(group->exists());
}

// Overriding a module with nullptr makes it absent. The scene then has to draw its own background
// and install the push listener itself.
TEST_F(MenuScene, WithoutMapAndMenuShowsTheBackgroundAndListensForPushes) {
  state().modules.override("scripts/class/backGroundClass", nullptr);
  state().modules.override("scripts/class/mainMenuUiClass", nullptr);
  start();
  openMenu();
  EXPECT_TRUE(driver.findByName("menu background"));
  EXPECT_TRUE(network().currentCallbacks()->count(PomeloNetworker::ON_MESSAGE));
  EXPECT_TRUE(printed("no main menu yet; installing the push dispatcher"));
  testsupport::TempDir shots("menu-shot");
  ASSERT_TRUE(driver.screenshot(shots / "menu.png"));
  // A rough check that the picture has real content; the exact pixels are not compared.
  EXPECT_GT(std::filesystem::file_size(shots / "menu.png"), 1000u);
}

class GameSceneTest : public AppTest {};

TEST_F(GameSceneTest, DropsTheCoverAndInstallsTheDispatcher) {
  start();
  auto cover = engine::display::newGroup();
  client::GameScene::open(json::object(), cover);
  driver.step();
  driver.step();
  ASSERT_EQ(scene(), "GAME_SCENE");
  auto& textures = client::require<client::textureManager>();
  EXPECT_TRUE(textures.isLoaded("gameScreen"));
  // The cover must outlast the first 300 ms and be gone by 600 ms, which leaves the exact moment
  // open.
  driver.advance(300);
  EXPECT_TRUE(cover->exists());
  driver.advance(300);
  EXPECT_FALSE(cover->exists());
  // The push dispatcher is the set now (the loading scene's had no message listener).
  EXPECT_TRUE(network().currentCallbacks()->count(PomeloNetworker::ON_MESSAGE));

  // The main menu removes what is left of the game once it is on screen.
  MainmenuScene::open();
  driver.advance(1000);
  EXPECT_EQ(scene(), "MAINMENU_SCENE");
  // A null result means the game scene was removed from the scene list, not just hidden behind the
  // menu.
  EXPECT_EQ(driver.scenes().getScene(client::GameScene::kPath), nullptr);
}

}  // namespace
}  // namespace scenes_test
