#pragma once

#include "scripts/RegistryKey.hpp"
#include "scripts/class/windowbaseUiClass.hpp"

namespace client {

// Window module of a skip-level dialog (the dialog factory makes the one the app shows): a new
// window loads the "skiplevel" atlas; showing and destroying go to the missing base window.
class skipLevelPopup : public windowbaseUiClass {
 public:
  static constexpr const char* kPath = "scripts/class/skipLevelPopup";
  static constexpr client::ScreenKey kKey{"SKIP_LEVEL_POPUP"};

  skipLevelPopup() : windowbaseUiClass("skipLevelPopup") {}
  std::shared_ptr<WindowObject> newWindow(const nlohmann::json& params = nullptr) override;
};

}  // namespace client
