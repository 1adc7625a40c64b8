/*
 * Checks how client::find, findShared and require turn a type into a service or an open screen.
 * Services come from the configuration's class_ table; screens come from its ui registry, whose
 * modules are loaded through the module table, where a test can put its own module under a path. A
 * failed find gives null, and where require is tried on the same type it throws RegistryError. The
 * last test follows disableEnableButtons from the dialogs and from the network ports to one
 * recording menu.
 */
#include <gtest/gtest.h>

#include "frame_fixture.hpp"
#include "libs/custom_libs/textureManager.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/loginClass.hpp"
#include "scripts/class/popupHost.hpp"
#include "scripts/class/popupuiClass.hpp"
#include "scripts/network/AppNetworkPorts.hpp"
#include "scripts/network/PomeloNetworker.hpp"
#include "scripts/paths.hpp"
#include "support/NullScreens.hpp"

namespace {

using frame_test::FrameTest;

class Lookups : public FrameTest {
 protected:
  Lookups() { startLogger(); }
};

struct Menu : NullMainMenuUiScreen {
  void friendsCount() override { ++counts; }
  void disableEnableButtons(bool on) override { buttons.push_back(on); }
  int counts = 0;
  std::vector<bool> buttons;
};

// Stands in for the menu's module. While live is null the module is registered but its screen is
// closed, so the module and the screen can be looked up with different results.
struct MenuModule : client::ScreenModule, MainMenuUiModule {
  std::shared_ptr<MainMenuUiScreen> getInstace() override { return live; }
  std::shared_ptr<Menu> live;
};

TEST_F(Lookups, AnswerNullBeforeTheConfigurationAndThrowOnRequire) {
  // Guards the premise: with a configuration already made, the null results below would not show
  // what happens without one.
  ASSERT_EQ(client::config, nullptr);
  EXPECT_EQ(client::find<ProfileManager>(), nullptr);
  EXPECT_EQ(client::find<client::textureManager>(), nullptr);
  EXPECT_EQ(client::find<MainMenuUiScreen>(), nullptr);
  EXPECT_THROW(client::require<ProfileManager>(), client::RegistryError);
}

TEST_F(Lookups, ServicesAreFoundByTypeUnderTheirOwnKey) {
  auto& cfg = state().makeConfig();
  // A configuration without the entry behaves like no configuration at all: null from find, an
  // exception from require.
  EXPECT_EQ(client::find<ProfileManager>(), nullptr);
  EXPECT_THROW(client::require<ProfileManager>(), client::RegistryError);
  cfg.class_.put("PROFILE_MANAGER", state().modules.require("scripts/class/ProfileManager"));
  ProfileManager* store = client::find<ProfileManager>();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(&client::require<ProfileManager>(), store);
  EXPECT_EQ(client::findShared<ProfileManager>().get(), store);
  // Another kind under the key a type names is no match.
  cfg.class_.put("POMELO_NETWORKER", state().modules.require("scripts/class/ProfileManager"));
  EXPECT_EQ(client::find<PomeloNetworker>(), nullptr);
  EXPECT_THROW(client::require<PomeloNetworker>(), client::RegistryError);
}

TEST_F(Lookups, LiveScreensAreFoundByTheirInterface) {
  auto& cfg = state().makeConfig();
  cfg.ui = client::ScreenRegistry({client::paths::_UI.begin(), client::paths::_UI.end()});
  auto module = std::make_shared<MenuModule>();
  // The factory shares ownership of this same module, so setting live later changes what the next
  // lookup finds without registering anything again.
  state().modules.override("scripts/class/mainMenuUiClass", [module] { return module; });
  EXPECT_NE(client::find<MainMenuUiModule>(), nullptr);
  EXPECT_EQ(client::find<MainMenuUiScreen>(), nullptr);
  EXPECT_THROW(client::require<MainMenuUiScreen>(), client::RegistryError);
  module->live = std::make_shared<Menu>();
  ASSERT_EQ(client::find<MainMenuUiScreen>(), module->live);
  client::require<MainMenuUiScreen>()->friendsCount();
  EXPECT_EQ(module->live->counts, 1);
  // A screen whose module is not there is simply not open.
  EXPECT_EQ(client::find<FriendsScreen>(), nullptr);
  // A screen module of the game's own kind comes as itself.
  EXPECT_NE(client::find<client::loginClassModule>(), nullptr);
}

// The dialogs and the link reach the menu through the one typed operation, with the same
// argument: a dialog once handed the menu {"flag": on} where the link handed it a bare bool.
TEST_F(Lookups, DialogsAndTheLinkTurnTheMenuButtonsThroughOneOperation) {
  auto& cfg = state().makeConfig();
  cfg.ui = client::ScreenRegistry({client::paths::_UI.begin(), client::paths::_UI.end()});
  auto module = std::make_shared<MenuModule>();
  module->live = std::make_shared<Menu>();
  state().modules.override("scripts/class/mainMenuUiClass", [module] { return module; });
  client::PopupHost dialogs = client::defaultPopupHost();
  ASSERT_TRUE(dialogs.screens->mainMenuUp());
  dialogs.screens->disableEnableButtons(false);
  dialogs.screens->disableEnableButtons(true);
  NetworkPorts link = appNetworkPorts();
  // The cast gives null if the registered module lacks the menu interface, so it is checked before
  // use.
  auto menus = std::dynamic_pointer_cast<MainMenuUiModule>(
      link.screenRegistry->screenModule("MAINMENU_UI_CLASS"));
  ASSERT_NE(menus, nullptr);
  menus->getInstace()->disableEnableButtons(false);
  // The order shows both routes ended at the same menu: false and true came from the dialogs, the
  // final false from the link.
  EXPECT_EQ(module->live->buttons, (std::vector<bool>{false, true, false}));
}

}  // namespace
