#pragma once

#include <memory>

#include "scripts/AnalyticsPort.hpp"
#include "scripts/ArtPort.hpp"
#include "scripts/DataHandlerPort.hpp"
#include "scripts/PlatformPort.hpp"
#include "scripts/ProfilePort.hpp"
#include "scripts/ServerPort.hpp"
#include "scripts/SoundPort.hpp"
#include "scripts/SpinnerPort.hpp"
#include "scripts/UnlocksPort.hpp"
#include "scripts/class/PopupPorts.hpp"

namespace client {

// Everything the dialogs reach outside themselves, one port per neighbour. None is ever null:
// each starts as its do-nothing version, which skips the step it stands for.
struct PopupHost {
  std::shared_ptr<ArtPort> art = std::make_shared<NullArtPort>();
  std::shared_ptr<SoundPort> sound = std::make_shared<NullSoundPort>();
  std::shared_ptr<AnalyticsPort> analytics = std::make_shared<NullAnalyticsPort>();
  std::shared_ptr<ServerPort> server = std::make_shared<NullServerPort>();
  std::shared_ptr<ProfilePort> profile = std::make_shared<NullProfilePort>();
  std::shared_ptr<DataHandlerPort> data = std::make_shared<NullDataHandlerPort>();
  std::shared_ptr<UnlocksPort> unlocks = std::make_shared<NullUnlocksPort>();
  std::shared_ptr<PopupAds> ads = std::make_shared<NullPopupAds>();
  std::shared_ptr<PlatformPort> platform = std::make_shared<NullPlatformPort>();
  std::shared_ptr<SpinnerPort> spinner = std::make_shared<NullSpinnerPort>();
  std::shared_ptr<PopupScreens> screens = std::make_shared<NullPopupScreens>();
};

// The host the dialog factory starts with: the app's wiring (scripts/class/popupHost) installs
// its maker when the program loads, so the factory reaches the game without depending on it.
// Before that, the do-nothing host.
PopupHost appPopupHost();
void installAppPopupHost(PopupHost (*make)());

}  // namespace client
