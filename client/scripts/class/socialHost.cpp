/*
 * Keeps one set of service ports per runtime and lends it out by reference. The first socialHost
 * call with nothing installed builds the app's wiring; if setSocialHost ran earlier, the defaults
 * are not made. Both reach the same slot through installed(). avatarOf stands apart from that slot
 * and uses only the host it is given.
 */
#include "scripts/class/socialHost.hpp"

#include <engine/core/Runtime.hpp>
#include <optional>

#include "libs/others/JsonFields.hpp"
#include "scripts/class/AppDataHandlerPort.hpp"
#include "scripts/class/AppUnlocksPort.hpp"
#include "scripts/network/AppServerPort.hpp"

namespace client {

using nlohmann::json;

namespace {

// The host of one run, made with the runtime's services.
struct SocialHostSlot {
  explicit SocialHostSlot(engine::Runtime& /*runtime*/) {}
  std::optional<SocialHost> host;
};

std::optional<SocialHost>& installed() {
  if (auto* rt = engine::Runtime::currentOrNull()) return rt->service<SocialHostSlot>().host;
  static std::optional<SocialHost> scratch;  // a late teardown outside any run
  return scratch;
}

}  // namespace

SocialHost defaultSocialHost() {
  SocialHost h;
  h.art = std::make_shared<chat_bubbles::AppChatArt>();
  h.sound = std::make_shared<chat_bubbles::AppChatSoundPort>();
  h.analytics = std::make_shared<AppAnalyticsPort>();
  h.server = std::make_shared<AppServerPort>();
  h.data = std::make_shared<AppDataHandlerPort>();
  h.profile = std::make_shared<AppProfilePort>();
  h.unlocks = std::make_shared<AppUnlocksPort>();
  h.dialogs = std::make_shared<AppDialogPort>();
  h.screens = std::make_shared<AppSocialScreens>();
  h.spinner = std::make_shared<AppSpinnerPort>();
  return h;
}

SocialHost& socialHost() {
  auto& h = installed();
  if (!h) h = defaultSocialHost();
  return *h;
}

void setSocialHost(SocialHost host) {
  // Assigns into the same slot, so a reference from socialHost() now shows the new ports, while
  // port pointers copied earlier keep the old ones.
  installed() = std::move(host);
}

chat_bubbles::ChatAvatar avatarOf(const SocialHost& host, const json& record,
                                  const std::string& owner) {
  chat_bubbles::ChatAvatar a;
  a.owner = owner;
  const std::optional<std::string> avatar = fields::text(record, "currentAvatar");
  // Only one of url and frame is filled, so a drawn avatar never carries a picture link.
  if (host.unlocks->amIChooseedMyPicAsAvatar(avatar)) {
    a.url = fields::text(record, "picture").value_or("");
    return a;  // an empty link shows the default picture
  }
  a.frame = host.unlocks->getAvatarFrame(avatar);
  return a;
}

}  // namespace client
