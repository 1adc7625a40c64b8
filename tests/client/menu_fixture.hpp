#pragma once

// A headless run with what the level map, the chest and the shop reach: the profile store, the
// catalogues and the data-handler client over a recording link, the texture and audio managers,
// analytics and the dialog factory. Requests wait until a test answers them.

#include <gtest/gtest.h>

#include <engine/display/Display.hpp>
#include <filesystem>
#include <memory>
#include <string>

#include "assets_fixture.hpp"
#include "client/fakes.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/bottomPanel.hpp"
#include "scripts/class/dbDealer.hpp"
#include "scripts/class/menuParts.hpp"
#include "scripts/class/popupuiClass.hpp"
#include "scripts/class/unlockManager.hpp"
#include "scripts/paths.hpp"
#include "support/NullScreens.hpp"

namespace menu_test {

// A main menu that records what the map, the chest and the shop ask of it.
class RecordingMenu : public NullMainMenuUiScreen, public client::MainMenuPanelHost {
 public:
  void disableEnableButtons(bool enable) override { locks.push_back(enable); }
  void updateCoinsCount() override { calls.push_back({"updateCoinsCount", nullptr}); }
  void profileNewCount() override { calls.push_back({"profileNewCount", nullptr}); }
  void removingAdd() override { calls.push_back({"removingAdd", nullptr}); }
  void _showAddedTrophiesAndCoins(const nlohmann::json& counts) override {
    calls.push_back({"_showAddedTrophiesAndCoins", counts});
  }
  void tofrontForFriend() override { calls.push_back({"tofrontForFriend", nullptr}); }
  double adspaceY() override { return 97; }
  double adspaceHeight() override { return 194; }
  std::size_t count(const std::string& op) const {
    std::size_t n = 0;
    for (auto& c : calls)
      n += c.first == op;
    return n;
  }
  std::vector<bool> locks;
  std::vector<std::pair<std::string, nlohmann::json>> calls;
};

// The module under MAINMENU_UI_CLASS: the recording menu while a test has made one.
struct RecordingMenuModule : client::ScreenModule, MainMenuUiModule {
  explicit RecordingMenuModule(std::function<std::shared_ptr<RecordingMenu>()> live)
      : client::ScreenModule([live]() -> std::shared_ptr<client::Module> { return live(); }),
        live_(std::move(live)) {}
  std::shared_ptr<MainMenuUiScreen> getInstace() override { return live_(); }
  std::function<std::shared_ptr<RecordingMenu>()> live_;
};

class MenuTest : public assets_test::AssetsTest {
 protected:
  MenuTest() {
    driver.display();
    driver.input();
    profile = std::make_shared<ProfileManager>(storage);
    profile->setLogSink([](const std::string&) {});
    profile->initialize();
    profile->setUserID("P100");
    profile->setUserName("painter");
    client::config->class_.put("PROFILE_MANAGER", client::hold(profile));
    unlocks = std::make_shared<unlockManager>(*profile, &net);
    unlocks->setLogSink([](const std::string&) {});
    unlocks->setDialogs(unlockManager::factoryDialogs());
    client::config->class_.put("UNLOCK_MANAGER", client::hold(unlocks));
    db = std::make_shared<dbDealer>(*profile, &net, rt().timers());
    client::config->class_.put("DATABASE_HANDLER", client::hold(db));
    client::MenuRun::current().net = &net;
    client::config->ui =
        client::ScreenRegistry({client::paths::_UI.begin(), client::paths::_UI.end()});
    state().modules.override("scripts/class/mainMenuUiClass", [this] {
      return std::make_shared<RecordingMenuModule>([this] { return menu; });
    });
  }
  ~MenuTest() override { client::MenuRun::current().net = nullptr; }

  // Makes a recording main menu the live one.
  std::shared_ptr<RecordingMenu> liveMenu() {
    menu = std::make_shared<RecordingMenu>();
    return menu;
  }

  // Indices of the requests sent on a route.
  std::vector<std::size_t> sentOn(const std::string& route) const {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < net.sent.size(); ++i)
      if (net.sent[i].route == route) out.push_back(i);
    return out;
  }
  // Answers the last unanswered request on a route; false when there is none.
  bool answer(const std::string& route, const nlohmann::json& reply) {
    for (std::size_t i = net.sent.size(); i-- > 0;) {
      if (net.sent[i].route == route && net.sent[i].callback) {
        net.answer(i, reply);
        return true;
      }
    }
    return false;
  }
  std::filesystem::path shotPath(const std::string& name) const {
    auto dir = std::filesystem::path(::testing::TempDir()) / "pictorio-shots";
    std::filesystem::create_directories(dir);
    return dir / (name + ".png");
  }

  std::shared_ptr<MemoryProfileStorage> storage = std::make_shared<MemoryProfileStorage>();
  std::shared_ptr<ProfileManager> profile;
  RecordingRequester net;
  std::shared_ptr<unlockManager> unlocks;
  std::shared_ptr<dbDealer> db;
  std::shared_ptr<RecordingMenu> menu;
};

}  // namespace menu_test
