// Wires the dialog factory to the rest of the game: every neighbour is looked up in the
// registries of `config` when a dialog uses it, so a module that loads later (or never) is found
// (or the step is skipped).
#include <engine/core/Console.hpp>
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
#include "scripts/class/Admob.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/adWrapperBase.hpp"
#include "scripts/class/dbDealer.hpp"
#include "scripts/class/popupuiClass.hpp"
#include "scripts/class/spinnerClass.hpp"
#include "scripts/class/unlockManager.hpp"
#include "scripts/network/PomeloNetworker.hpp"

namespace client {

using nlohmann::json;

namespace {

ProfileManager* profile() {
  return find<ProfileManager>();
}

std::string setting(const char* key, const char* fallback) {
  const auto& settings = engine::Runtime::current().options().settings;
  auto it = settings.find(key);
  return it != settings.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Calls an operation of a live screen; nothing when the screen or the operation is missing.
void call(const char* key, const char* op, json args = json::object()) {
  auto s = findScreenInstance(key);
  if (!s || !s->provides(op)) return;
  Call c;
  c.args = std::move(args);
  s->call(op, c);
}

}  // namespace

PopupHost defaultPopupHost() {
  PopupHost h;
  auto textures = []() -> textureManager* { return find<textureManager>(); };
  h.loadAtlas = [textures](const std::string& atlas) {
    if (auto* tm = textures()) tm->getTexture(atlas);
  };
  h.image = [textures](
                engine::display::Group& parent, const std::string& atlas,
                const std::string& frame) -> std::shared_ptr<engine::display::DisplayObject> {
    auto* tm = textures();
    if (!tm) return nullptr;
    auto texture = tm->getTexture(atlas);
    // A frame the atlas lacks would give an inert image nobody could press.
    if (!texture || !texture->getFrameIndex(frame)) return nullptr;
    ImageRectOptions o;
    o.texture = texture;
    o.frame = frame;
    o.parent = parent.shared_from_this();
    return tm->display.newImageRect(o);
  };
  h.fontFile = [textures] {
    auto* tm = textures();
    auto font = tm ? tm->getFontFileName("ExtraBold") : std::nullopt;
    return font.value_or("data/font/DOSIS-EXTRABOLD.ttf");
  };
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

  h.getValOflifeTimer = [] {
    auto* p = profile();
    return p ? p->getValOflifeTimer() : json(false);
  };
  h.setLifeCount = [](int n) {
    if (auto* p = profile()) p->setLifeCount(n);
  };
  h.setFaceNGmailIsLive = [](bool on) {
    if (auto* p = profile()) p->setFaceNGmailIsLive(on);
  };
  h.getLevel = [] {
    auto* p = profile();
    return p ? p->getLevel() : 1;
  };
  h.getUserID = [] {
    auto* p = profile();
    return p ? p->getUserID().value_or("") : std::string();
  };
  h.setCoinsCount = [](const json& coins) {
    if (auto* p = profile()) p->setCoinsCount(coins);
  };
  h.getfriends = [] {
    auto* p = profile();
    return p ? p->getfriends() : json::object();
  };
  h.setfriends = [](const json& store) {
    if (auto* p = profile()) p->setfriends(store);
  };
  h.getAudio = [] {
    auto* p = profile();
    return p ? p->getAudio() : true;
  };
  h.setAudio = [](bool on) {
    if (auto* p = profile()) p->setAudio(on);
  };
  h.setShowRateUs = [](bool never) {
    if (auto* p = profile()) p->setShowRateUs(never);
  };
  h.getCoinsToSkip = [](int level) {
    auto* unlocks = find<unlockManager>();
    return unlocks ? unlocks->getCoinsToSkip(level) : 0;
  };

  h.admob = [] { return static_cast<AdWrapperBase*>(find<Admob>()); };
  h.isIOS = [] { return engine::Runtime::current().options().platform == "ios"; };
  h.openStorePage = [] {
    bool ios = engine::Runtime::current().options().platform == "ios";
    std::string url = ios ? setting("iosStoreUrl", "https://apps.apple.com/app/pictorio-2")
                          : setting("androidStoreUrl",
                                    "https://play.google.com/store/apps/details?id=com.pictorio2");
    engine::Runtime::current().service<engine::system::System>().openURL(url);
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

  h.mainMenuUp = [] { return findScreenInstance("MAINMENU_UI_CLASS") != nullptr; };
  h.disableEnableButtons = [](bool on) {
    call("MAINMENU_UI_CLASS", "disableEnableButtons", {{"flag", on}});
  };
  h.updateCoinsCount = [] { call("MAINMENU_UI_CLASS", "updateCoinsCount"); };
  h.levelMapUp = [] { return findScreenInstance("BACKGROUND_CLASS") != nullptr; };
  h.updateLevel = [] { call("BACKGROUND_CLASS", "updateLevel"); };
  h.setSkipButtonEnabled = [](bool on) {
    call("BACKGROUND_CLASS", "skipBtn.setEnabled", {{"flag", on}});
  };
  h.chatPanelUp = [] { return findScreenInstance("CHAT_CLASS") != nullptr; };
  h.removeMainGrp = [] { call("CHAT_CLASS", "removeMainGrp"); };
  h.showTextFeild = [] { call("CHAT_CLASS", "showTextFeild"); };
  h.setTextFieldVisiblility = [](bool on) {
    call("CHAT_CLASS", "setTextFieldVisiblility", {{"flag", on}});
  };
  h.friendsScreenUp = [] { return findScreenInstance("FRIENDS_CLASS") != nullptr; };
  h.friendsTransition = [] { call("FRIENDS_CLASS", "transition"); };
  h.friendsList = [] { call("FRIENDS_CLASS", "friends_list"); };
  return h;
}

}  // namespace client
