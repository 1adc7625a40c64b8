// Wires the dialog factory to the rest of the game: every neighbour is looked up in the
// registries of `config` when a dialog uses it, so a module that loads later (or never) is found
// (or the step is skipped).
#include <engine/core/Console.hpp>
#include <engine/core/Platform.hpp>
#include <engine/core/Runtime.hpp>
#include <engine/display/Display.hpp>
#include <engine/system/System.hpp>
#include <exception>

#include "CustomConfig.hpp"
#include "PngLib.hpp"
#include "scripts/DataHandlerPort.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/PlatformPort.hpp"
#include "scripts/ProfilePort.hpp"
#include "scripts/ServerPort.hpp"
#include "scripts/Settings.hpp"
#include "scripts/SoundPort.hpp"
#include "scripts/SpinnerPort.hpp"
#include "scripts/UnlocksPort.hpp"
#include "scripts/class/Admob.hpp"
#include "scripts/class/AppDataHandlerPort.hpp"
#include "scripts/class/AppUnlocksPort.hpp"
#include "scripts/class/adWrapperBase.hpp"
#include "scripts/class/popupHost.hpp"
#include "scripts/network/AppServerPort.hpp"
#include "scripts/network/NetworkPorts.hpp"

namespace client {

using nlohmann::json;

namespace {

// The ad module is looked up on each call instead of once, so the answer follows whatever is
// registered at that moment. It is a plain pointer to the base type, and the host neither owns nor
// keeps it.
class AppAds : public PopupAds {
 public:
  AdWrapperBase* admob() override { return find<Admob>(); }
};

// Each method does its own lookup and keeps no pointer between calls, so a screen may come or go
// while a dialog is open. With the screen absent, the queries answer false and the actions do
// nothing, which a caller cannot tell from a completed action.
class AppScreens : public PopupScreens {
 public:
  bool mainMenuUp() override { return find<MainMenuUiScreen>() != nullptr; }
  void disableEnableButtons(bool enable) override {
    if (auto menu = find<MainMenuUiScreen>()) menu->disableEnableButtons(enable);
  }
  void updateCoinsCount() override {
    if (auto menu = find<MainMenuUiScreen>()) menu->updateCoinsCount();
  }
  bool levelMapUp() override { return find<BackGroundScreen>() != nullptr; }
  void updateLevel() override {
    if (auto map = find<BackGroundScreen>()) map->updateLevel();
  }
  void setSkipButtonEnabled(bool enabled) override {
    if (auto map = find<BackGroundScreen>()) map->skipBtn_setEnabled(enabled);
  }
  bool chatPanelUp() override { return find<PrivateChatScreen>() != nullptr; }
  void removeMainGrp() override {
    if (auto chat = find<PrivateChatScreen>()) chat->removeMainGrp();
  }
  void showTextFeild() override {
    if (auto chat = find<PrivateChatScreen>()) chat->showTextFeild();
  }
  void setTextFieldVisiblility(bool visible) override {
    if (auto chat = find<PrivateChatScreen>()) chat->setTextFieldVisiblility(visible);
  }
  // The friend confirmation in popupuiClass asks this first, then calls friendsTransition and
  // friendsList in that order.
  bool friendsScreenUp() override { return find<FriendsScreen>() != nullptr; }
  void friendsTransition() override {
    if (auto friends = find<FriendsScreen>()) friends->transition();
  }
  void friendsList() override {
    if (auto friends = find<FriendsScreen>()) friends->friends_list();
  }
};

}  // namespace

// Starts from the do-nothing ports and replaces all eleven. A port added to PopupHost needs a line
// here too; without one it stays the do-nothing version and its step is skipped with no error.
// Each call makes new port objects, so two hosts share none of them. The static initialiser below
// stores only this function's address; the ports are made when appPopupHost is called.
PopupHost defaultPopupHost() {
  PopupHost h;
  h.art = std::make_shared<AppArtPort>();
  h.sound = std::make_shared<AppSoundPort>();
  h.analytics = std::make_shared<AppAnalyticsPort>();
  h.server = std::make_shared<AppServerPort>();
  h.profile = std::make_shared<AppProfilePort>();
  h.data = std::make_shared<AppDataHandlerPort>();
  h.unlocks = std::make_shared<AppUnlocksPort>();
  h.ads = std::make_shared<AppAds>();
  h.platform = std::make_shared<AppPlatformPort>();
  h.spinner = std::make_shared<AppSpinnerPort>();
  h.screens = std::make_shared<AppScreens>();
  return h;
}

namespace {

// The dialog factory starts every run with this host.
[[maybe_unused]] const bool kInstalled = (installAppPopupHost(&defaultPopupHost), true);

}  // namespace

}  // namespace client
