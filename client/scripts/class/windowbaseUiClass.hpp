#pragma once

#include <memory>
#include <nlohmann/json.hpp>

#include "scripts/Module.hpp"

namespace client {

// A window made by a window module: its options and nothing else yet.
struct WindowObject {
  nlohmann::json params = nlohmann::json::object();
  bool shown = false;
};

// Window module. Showing and destroying hand over to a base window class that this app does
// not have, so both only say so on the console.
class windowbaseUiClass : public ScreenModule {
 public:
  static constexpr const char* kPath = "scripts/class/windowbaseUiClass";

  virtual std::shared_ptr<WindowObject> newWindow(const nlohmann::json& params = nullptr);
  void showWindow(const std::shared_ptr<WindowObject>& window);
  void destroyWindow(const std::shared_ptr<WindowObject>& window);

 protected:
  explicit windowbaseUiClass(const char* name) : name_(name) {}

 private:
  const char* name_;
  friend std::shared_ptr<windowbaseUiClass> makeWindowbaseUiClass();
};

std::shared_ptr<windowbaseUiClass> makeWindowbaseUiClass();

}  // namespace client
