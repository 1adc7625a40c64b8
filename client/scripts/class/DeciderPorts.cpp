/*
 * Answers the decider's questions about the running app by looking each screen up with find() at
 * every call, so a screen that is not up reads as null and its action is skipped. Nothing is kept
 * between calls.
 */
#include "scripts/class/DeciderPorts.hpp"

#include <engine/core/Console.hpp>
#include <engine/core/Runtime.hpp>

#include "CustomConfig.hpp"
#include "scripts/Lookup.hpp"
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
  // Without the login module cb is dropped and never runs, so no later step may depend on it.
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

}  // namespace client
