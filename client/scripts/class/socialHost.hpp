#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "scripts/AnalyticsPort.hpp"
#include "scripts/DataHandlerPort.hpp"
#include "scripts/DialogPort.hpp"
#include "scripts/ProfilePort.hpp"
#include "scripts/ServerPort.hpp"
#include "scripts/SoundPort.hpp"
#include "scripts/SpinnerPort.hpp"
#include "scripts/UnlocksPort.hpp"
#include "scripts/class/SocialPorts.hpp"
#include "scripts/class/chatBubbles.hpp"
#include "scripts/class/popupuiClass.hpp"  // popUpOptions, as the dialog calls take them

// Everything the friends screen, the private chat panel and the party screens reach outside
// themselves. The app's wiring (defaultSocialHost) is what a run starts with; tests install
// their own. A default-made host has the do-nothing neighbours and no art.
namespace client {

struct SocialHost {
  std::shared_ptr<chat_bubbles::ChatArt> art = std::make_shared<chat_bubbles::NullChatArt>();
  std::shared_ptr<SoundPort> sound = std::make_shared<NullSoundPort>();
  std::shared_ptr<AnalyticsPort> analytics = std::make_shared<NullAnalyticsPort>();
  std::shared_ptr<ServerPort> server = std::make_shared<NullServerPort>();
  std::shared_ptr<DataHandlerPort> data = std::make_shared<NullDataHandlerPort>();
  std::shared_ptr<ProfilePort> profile = std::make_shared<NullProfilePort>();
  std::shared_ptr<UnlocksPort> unlocks = std::make_shared<NullUnlocksPort>();
  std::shared_ptr<DialogPort> dialogs = std::make_shared<NullDialogPort>();
  std::shared_ptr<SocialScreens> screens = std::make_shared<NullSocialScreens>();
  std::shared_ptr<SpinnerPort> spinner = std::make_shared<NullSpinnerPort>();
};

SocialHost defaultSocialHost();
// The host the social screens use in the live run (each runtime starts with the app's wiring);
// setSocialHost replaces it for the rest of that run.
SocialHost& socialHost();
void setSocialHost(SocialHost host);

// The avatar of a record as the chats draw it: the picture link for the own-picture avatar,
// else the avatar's frame name.
chat_bubbles::ChatAvatar avatarOf(const SocialHost& host, const nlohmann::json& record,
                                  const std::string& owner);

}  // namespace client
