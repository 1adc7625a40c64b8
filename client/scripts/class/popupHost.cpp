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
#include "libs/custom_libs/AudioManager.hpp"
#include "libs/custom_libs/textureManager.hpp"
#include "scripts/Firebase.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/ProfilePort.hpp"
#include "scripts/Settings.hpp"
#include "scripts/class/Admob.hpp"
#include "scripts/class/adWrapperBase.hpp"
#include "scripts/class/dbDealer.hpp"
#include "scripts/class/popupuiClass.hpp"
#include "scripts/class/spinnerClass.hpp"
#include "scripts/class/uiParts.hpp"
#include "scripts/class/unlockManager.hpp"
#include "scripts/network/PomeloNetworker.hpp"

namespace client {

using nlohmann::json;

namespace {}  // namespace

PopupHost defaultPopupHost() {
  PopupHost h;
  auto textures = []() -> textureManager* { return find<textureManager>(); };
  h.loadAtlas = [textures](const std::string& atlas) {
    if (auto* tm = textures()) tm->getTexture(atlas);
  };
  h.image = ui_parts::atlasFrame;
  h.fontFile = [] { return ui_parts::extraBoldFont().value_or("data/font/DOSIS-EXTRABOLD.ttf"); };
  h.newSpinner = [](double x, double y, double scale) -> std::function<void()> {
    auto spinner = spinnerModule::get().new_(json{{"x", x}, {"y", y}, {"scale", scale}});
    std::weak_ptr<spinnerClass> weak = spinner;
    return [weak] {
      if (auto s = weak.lock()) s->removeSelf();
    };
  };
  h.playSound = [](const std::string& key) {
    auto* audio = find<AudioManager>();
    if (!audio) return;
    // The close sound's key is "CLOSE"; the others are their own names.
    audio->playSound(key == "CLOSE_BTN" ? AudioManager::CLOSE_BTN : key, json{{"volume", 1}});
  };
  h.muteAll = [] {
    if (auto* audio = find<AudioManager>()) {
      audio->muteAll();
    }
  };
  h.unMuteAll = [] {
    if (auto* audio = find<AudioManager>()) {
      audio->unMuteAll();
    }
  };
  h.buttonPress = [](const std::string& event, const json& value) {
    auto* analytics = find<Firebase>();
    if (!analytics) return;
    if (value.is_null()) {
      analytics->buttonPress(event);
    } else {
      analytics->buttonPress(event, value);
    }
  };
  h.request = [](const std::string& route, const json& msg, PopupHost::Reply reply) {
    if (auto* net = find<PomeloNetworker>()) {
      net->request(route, msg, std::move(reply));
    }
  };
  h.fetchCoinsToSkipLevel = [](const json& msg, PopupHost::Reply reply) {
    if (auto* db = find<dbDealer>()) {
      db->fetchCoinsToSkipLevel(msg, std::move(reply));
    }
  };

  h.profile = std::make_shared<AppProfilePort>();
  h.getCoinsToSkip = [](int level) {
    auto* unlocks = find<unlockManager>();
    return unlocks ? unlocks->getCoinsToSkip(level) : 0;
  };

  h.admob = [] { return static_cast<AdWrapperBase*>(find<Admob>()); };
  h.isIOS = [] { return engine::isIOS(); };
  h.openStorePage = [] {
    engine::Runtime::current().service<engine::system::System>().openURL(settings::storeUrl());
  };
  h.getPngInfo = [](const std::string& file) -> std::optional<json> {
    try {
      auto info = PngLib::getPngInfo(file);
      return json{{"width", info.width}, {"height", info.height}};
    } catch (const std::exception& e) {
      engine::print(std::string("popupuiClass: ") + e.what());
      return std::nullopt;
    }
  };

  h.mainMenuUp = [] { return find<MainMenuUiScreen>() != nullptr; };
  h.disableEnableButtons = [](bool on) {
    if (auto menu = find<MainMenuUiScreen>()) menu->disableEnableButtons(on);
  };
  h.updateCoinsCount = [] {
    if (auto menu = find<MainMenuUiScreen>()) menu->updateCoinsCount();
  };
  h.levelMapUp = [] { return find<BackGroundScreen>() != nullptr; };
  h.updateLevel = [] {
    if (auto map = find<BackGroundScreen>()) map->updateLevel();
  };
  h.setSkipButtonEnabled = [](bool on) {
    if (auto map = find<BackGroundScreen>()) map->skipBtn_setEnabled(on);
  };
  h.chatPanelUp = [] { return find<PrivateChatScreen>() != nullptr; };
  h.removeMainGrp = [] {
    if (auto chat = find<PrivateChatScreen>()) chat->removeMainGrp();
  };
  h.showTextFeild = [] {
    if (auto chat = find<PrivateChatScreen>()) chat->showTextFeild();
  };
  h.setTextFieldVisiblility = [](bool on) {
    if (auto chat = find<PrivateChatScreen>()) chat->setTextFieldVisiblility(on);
  };
  h.friendsScreenUp = [] { return find<FriendsScreen>() != nullptr; };
  h.friendsTransition = [] {
    if (auto friends = find<FriendsScreen>()) friends->transition();
  };
  h.friendsList = [] {
    if (auto friends = find<FriendsScreen>()) friends->friends_list();
  };
  return h;
}

}  // namespace client
