// The link panel of the account popup and its Facebook and Google link flows.
#include <engine/core/Console.hpp>

#include "scripts/class/loginClass.hpp"

namespace client {

void loginClass::loginPageFromEndGame(const nlohmann::json&, std::function<void()>) {
  engine::print("loginClass: the link panel is not built yet");
}
void loginClass::pomeloCallBacks() {}
void loginClass::fbExecution() {}
void loginClass::googleExecution() {}
void loginClass::loginPopUp() {}
void loginClass::loginPage() {}

}  // namespace client
