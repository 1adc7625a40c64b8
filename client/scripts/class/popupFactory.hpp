#pragma once

// The dialog factory's screen module (POPUPUI_CLASS) as a typed neighbour: the back key asks it
// for the quit dialog and keeps what it made, to tell later whether that dialog is still up.

#include <memory>
#include <string>

#include <engine/core/Lifetime.hpp>

namespace client {

struct popUpOptions;

struct PopupFactoryModule {
  static constexpr const char* kKey = "POPUPUI_CLASS";
  virtual ~PopupFactoryModule() = default;
  // Shows the dialog of that kind; answers the dialog it made (empty when it made none).
  virtual std::weak_ptr<const engine::Lifetime> createPopUp(const std::string& kind,
                                                            const popUpOptions& options) = 0;
};

}  // namespace client
