/*
 * Makes window objects that only carry their options, and logs a line when asked to show or
 * destroy one.
 */
#include "scripts/class/windowbaseUiClass.hpp"

#include <engine/core/Console.hpp>
#include <string>

namespace client {
namespace {

const RegisterModule kModule(windowbaseUiClass::kPath, [] { return makeWindowbaseUiClass(); });

}  // namespace

std::shared_ptr<windowbaseUiClass> makeWindowbaseUiClass() {
  // Uses new because the constructor is protected: this friend function may call it, but
  // make_shared could not.
  return std::shared_ptr<windowbaseUiClass>(new windowbaseUiClass("windowbaseUiClass"));
}

std::shared_ptr<WindowObject> windowbaseUiClass::newWindow(const nlohmann::json& params) {
  auto window = std::make_shared<WindowObject>();
  // Anything but an object, the default null included, leaves the window's params an empty object.
  if (params.is_object()) window->params = params;
  return window;
}

void windowbaseUiClass::showWindow(const std::shared_ptr<WindowObject>& window) {
  if (!window) return;
  engine::print(std::string(name_) + ": no base window to show this window with");
}

void windowbaseUiClass::destroyWindow(const std::shared_ptr<WindowObject>& window) {
  if (!window) return;
  engine::print(std::string(name_) + ": no base window to destroy this window with");
}

}  // namespace client
