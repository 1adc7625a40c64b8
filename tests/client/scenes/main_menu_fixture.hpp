/*
 * Builds the stage for the menu tests: the constructor replaces seven screen modules with
 * recording ones, and reachMenu then plays the server's side of the login until the menu scene is
 * up. The recorders write to one shared journal, whose order tells a test what the menu called and
 * when. Tests steer the party by setting fields on its live recorder, and steer the server by
 * answering pending requests. The menu pointer is refreshed by reachMenu, rebuildMenu and
 * freshMenu, so a copy taken earlier goes stale after the last two.
 */
#pragma once

// The real main menu reached through the loading scene on a scripted link, with recording
// panels, a recording level map and party state in the screen registry.

#include <engine/display/Display.hpp>
#include <engine/plugins/Analytics.hpp>

#include "../recording_panels.hpp"
#include "scenes_fixture.hpp"
#include "scripts/class/mainMenuParts.hpp"
#include "scripts/class/mainMenuUiClass.hpp"
#include "scripts/class/spinnerClass.hpp"
#include "scripts/network/NetworkPorts.hpp"
#include "scripts/scenes/ScenePorts.hpp"

namespace menu_test {

using nlohmann::json;
using panels_test::Journal;
namespace display = engine::display;

// Routes are compared as whole strings, so their odd spellings must stay exactly as the client
// sends them.
inline constexpr const char* kLivesRoute = "connector.gameHandler.getLifeCountAndTime";
inline constexpr const char* kAdPollRoute = "connector.dataBaseHandler.getTimeLastHePlayedAd";
inline constexpr const char* kAdPlayRoute = "connector.dataBaseHandler.setTimeWhenPlayAd";
inline constexpr const char* kJoinRoute = "connector.roomHandler.joinRoom";
inline constexpr const char* kChestRoute = "connector.gameHandler.GiveTreasure";

// One object stands behind both map interfaces, so calls from either side land in the same
// journal.
struct MapRec : client::Module, client::LevelMapScreen, BackGroundScreen {
  Journal& j;
  explicit MapRec(Journal& jj) : j(jj) {}
  void removeGroup() override { j.add("map.removeGroup"); }
  void updateLevel() override { j.add("map.updateLevel"); }
  void skipBtn_setEnabled(bool enabled) override {
    j.add(std::string("map.skip ") + (enabled ? "on" : "off"));
  }
};
// The map's two faces, as the real map has them: the scenes' and the rest of the game's.
struct MapScenePort : client::LevelMapModule {
  std::shared_ptr<MapRec> live;
  // Null until create has run.
  std::shared_ptr<client::LevelMapScreen> getInstace() override { return live; }
};
// Both module interfaces declare getInstace with different return types, and one class cannot
// override two functions that differ only in that. Each gets its own small base, and mapLive lets
// this one reach the instance that the other holds.
struct MapNetPort : BackGroundModule {
  virtual std::shared_ptr<MapRec> mapLive() = 0;
  std::shared_ptr<BackGroundScreen> getInstace() override { return mapLive(); }
};
struct MapModule : client::ScreenModule, MapScenePort, MapNetPort {
  Journal& j;
  // The lambda reads live when it is called, not now: the base is built before live exists. It
  // captures this, so the module must stay at one address.
  explicit MapModule(Journal& jj)
      : ScreenModule([this]() -> std::shared_ptr<client::Module> { return live; }), j(jj) {}
  std::shared_ptr<client::LevelMapScreen> create(const client::SceneGroup&, const json&) override {
    // A second create replaces the recorder, and both ports return the new one from then on.
    live = std::make_shared<MapRec>(j);
    return live;
  }
  std::shared_ptr<MapRec> mapLive() override { return live; }
};

// Stands in for the party state with plain fields that tests set. The two user figures are
// independent: others feeds getNumberOfUsers and members feeds getCurrentPartyUserIDs, so setting
// one leaves the other unchanged.
struct PartyRec : PartyDealer {
  Journal& j;
  bool inParty = false;
  int others = 0;
  std::vector<std::string> members;
  // The latest start request's callback, kept until a test calls it; empty if no start was asked
  // for.
  std::function<void(bool)> pendingStart;
  explicit PartyRec(Journal& jj) : j(jj) {}
  void SetCurrentPartyDetails() override {}
  void onActorJoin(const json&) override {}
  void onActorLeave(const json&) override {}
  void setChat(const json&) override {}
  void showPartyPopUp(const json&) override {}
  bool isInParty() const override { return inParty; }
  int getNumberOfUsers() const override { return others; }
  // Clears inParty but leaves others and members alone, and never runs the callback it is given.
  void leaveParty(std::function<void(const json&)>) override {
    j.add("party.leaveParty");
    inParty = false;
  }
  std::vector<std::string> getCurrentPartyUserIDs() const override { return members; }
  void startPartyGame(std::function<void(bool)> done) override {
    j.add("party.startPartyGame");
    pendingStart = std::move(done);
  }
  void migrateToNormal(std::function<void(bool)> done) override {
    j.add("party.migrateToNormal");
    pendingStart = std::move(done);
  }
};
struct PartyModule : client::ScreenModule, PartyDealerModule {
  Journal& j;
  std::shared_ptr<PartyRec> live;
  explicit PartyModule(Journal& jj) : j(jj) {}
  std::shared_ptr<PartyDealer> getInstance() override { return live; }
  // Each call starts over with default fields and an empty pendingStart; a pointer to the earlier
  // recorder no longer affects what the menu sees.
  std::shared_ptr<PartyDealer> new_() override {
    j.add("party.new");
    live = std::make_shared<PartyRec>(j);
    return live;
  }
};

class MainMenuTest : public scenes_test::AppTest {
 protected:
  // The factories are registered before start is called. Each pointer stays null until the
  // registry runs its factory, so tests may use the modules only after reachMenu.
  MainMenuTest() {
    auto& m = state().modules;
    m.override("scripts/class/shopClass", [this] {
      shop = std::make_shared<panels_test::ShopModule>("shop", j);
      return shop;
    });
    m.override("scripts/class/friendsClass", [this] {
      friends = std::make_shared<panels_test::FriendsModule>("friends", j);
      return friends;
    });
    m.override("scripts/class/partyUiClass", [this] {
      // This panel and the party state both log under the party name, so journal checks need the
      // full entry, such as party.leaveParty.
      partyUi = std::make_shared<panels_test::PartyModule>("party", j);
      return partyUi;
    });
    m.override("scripts/class/profileClass", [this] {
      profilePanel = std::make_shared<panels_test::ProfileModule>("profile", j);
      return profilePanel;
    });
    m.override("scripts/class/privateChatClass", [this] {
      chat = std::make_shared<panels_test::ChatModule>(j);
      return chat;
    });
    m.override("scripts/class/backGroundClass", [this] {
      map = std::make_shared<MapModule>(j);
      return map;
    });
    m.override("scripts/class/partyClass", [this] {
      party = std::make_shared<PartyModule>(j);
      return party;
    });
  }

  // A new guest through the loading scene onto the menu; `details` fill the profile first.
  void reachMenu(const json& details = json{{"profile", {{"trophies", 3}, {"coins", 1000}}}}) {
    // The steps follow the login's order, each answer releasing the next request: connect, join,
    // guest id, id update, details. A failed assertion ends only this function, not the test, and
    // leaves menu null.
    start();
    ASSERT_TRUE(waitForProbe());
    ASSERT_TRUE(pumpUntil([&] { return connects() == 1; }, 4000));
    binding().join(json::object());
    ASSERT_TRUE(answer(scenes_test::kGuestRoute, {{"uid", "G42"}, {"sK", "secret-1"}}));
    ASSERT_TRUE(answer(scenes_test::kUpdateUidRoute, json::object()));
    ASSERT_TRUE(answer(scenes_test::kDetailsRoute, details));
    // The menu scene is not up as soon as the details arrive; this wait covers the change.
    driver.advance(600);
    ASSERT_EQ(scene(), "MAINMENU_SCENE");
    menu = client::mainMenuUiClass::getInstace();
    ASSERT_TRUE(menu);
  }
  // Leaves the scene and comes back: a new menu.
  void rebuildMenu() {
    client::gotoScene("LOADING_SCENE");
    driver.step();
    driver.step();
    // The old menu must be gone before the scene is entered again, or the pointer below could be
    // the old one.
    EXPECT_FALSE(client::mainMenuUiClass::getInstace());
    client::gotoScene("MAINMENU_SCENE");
    driver.step();
    driver.step();
    menu = client::mainMenuUiClass::getInstace();
    ASSERT_TRUE(menu);
  }

  // The menu torn down and built again in the same place, as the scene does.
  void freshMenu() {
    // Taken before remove, while the menu still has a group to ask for its parent.
    auto parent = menu->getGroup()->parentShared();
    menu->remove();
    client::mainMenuUiClass::CreateParams p;
    p.group = parent;
    menu = client::mainMenuUiClass::create(p);
    ASSERT_EQ(client::mainMenuUiClass::getInstace(), menu);
  }

  // False for a null menu, an unknown control or one whose group is gone, so a failed reachMenu
  // shows up here as a failed press and not a crash.
  bool press(const std::string& control) {
    auto* b = menu ? menu->control(control) : nullptr;
    if (!b || !b->group()->exists()) return false;
    const bool hit = driver.tap(*b->group());
    driver.step();
    return hit;
  }
  std::vector<json> events(const std::string& name) {
    std::vector<json> out;
    for (const auto& e : rt().service<engine::plugins::Analytics>().eventsNamed(name))
      out.push_back(e.params);
    return out;
  }
  bool spinnerUp() {
    auto s = client::spinnerModule::get().getInstace();
    return s && s->getGroup() && s->getGroup()->exists();
  }
  std::size_t pending(const std::string& route) {
    std::size_t n = 0;
    for (const auto& b : bindings.made) {
      // Looks through every binding made, not just the current one, and skips requests sent
      // without a callback, since nothing waits on those.
      for (const auto& s : b->sent)
        n += s.route == route && s.cb != nullptr;
    }
    return n;
  }
  // Answers the lives poll with {param: param}.
  bool lives(const json& param) { return answer(kLivesRoute, json{{"param", param}}); }

  // The recorders hold references to this journal, so it is declared before the pointers to their
  // modules and destroyed after them.
  Journal j;
  std::shared_ptr<panels_test::ShopModule> shop;
  std::shared_ptr<panels_test::FriendsModule> friends;
  std::shared_ptr<panels_test::PartyModule> partyUi;
  std::shared_ptr<panels_test::ProfileModule> profilePanel;
  std::shared_ptr<panels_test::ChatModule> chat;
  std::shared_ptr<MapModule> map;
  std::shared_ptr<PartyModule> party;
  // Shares ownership, so it still points to a menu that a test has removed.
  std::shared_ptr<client::mainMenuUiClass> menu;
};

}  // namespace menu_test
