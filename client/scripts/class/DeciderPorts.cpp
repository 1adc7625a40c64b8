#include "scripts/class/DeciderPorts.hpp"

#include <engine/core/Console.hpp>
#include <engine/core/Runtime.hpp>
#include <engine/plugins/providers/ShareSheet.hpp>

#include "CustomConfig.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/Settings.hpp"
#include "scripts/class/loginClass.hpp"
#include "scripts/network/NetworkPorts.hpp"

namespace client {

bool AppDeciderScreens::isOtherSceneExist() {
  return find<MainMenuUiScreen>() && !find<LobbyScreen>() && !find<SwapWordScreen>() &&
         !find<InterScoreBoardScreen>() && !find<GameScreen>();
}

bool AppDeciderScreens::levelMapUp() {
  return find<BackGroundScreen>() != nullptr;
}

void AppDeciderScreens::showRateUs() {
  if (auto map = find<BackGroundScreen>()) map->showRateUs();
}

void AppDeciderScreens::openLogin(const std::string& msg, std::function<void()> cb) {
  auto* login = find<loginClassModule>();
  if (!login) {
    engine::print("popUpDecider: no login popup");
    return;
  }
  LoginCreateOptions create;
  create.callingFrom = "endGameCalss";
  create.msg = msg;
  create.cb = std::move(cb);
  login->create(create);
  if (auto popup = loginClassModule::getInstance())
    popup->loginPageFromEndGame(nlohmann::json::object());
}

void AppDeciderPlatform::share(const std::string& service, const std::string& message,
                               const std::string& url, std::function<void()> done) {
  auto& sheet = engine::Runtime::current().service<engine::providers::ShareSheet>();
  sheet.showSocialPopup(service, message, "", {url}, [done = std::move(done)] {
    if (done) done();
  });
}

std::string AppDeciderPlatform::storeLink() {
  return settings::storeUrl();
}

}  // namespace client
