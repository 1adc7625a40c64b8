// The progress-conflict dialog of the account popup.
#include <engine/core/Console.hpp>

#include "scripts/class/loginClass.hpp"

namespace client {

void loginClass::loadPreviousLevel(const nlohmann::json&) {
  engine::print("loginClass: the progress-conflict dialog is not built yet");
}
void loginClass::loginPopOne(const std::string&, double, const nlohmann::json&) {}
void loginClass::removePopOne() {}
void loginClass::removeLoadPreviousLevel() {}

}  // namespace client
