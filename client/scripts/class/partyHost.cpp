// How the party object reaches the menu, its panels and the run's clock; the link, the store and
// the dialogs are the social screens' own ports.
#include <engine/core/Runtime.hpp>

#include "CustomConfig.hpp"
#include "Globals.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/class/AppDataHandlerPort.hpp"
#include "scripts/class/bottomPanel.hpp"
#include "scripts/class/partyClass.hpp"
#include "scripts/network/AppServerPort.hpp"

namespace client {

using nlohmann::json;

namespace {

// Null when there is no configuration or no registered panel, and also when the registered module
// has another type, since dynamic_cast then fails.
BottomPanelModule<PartyPanel>* partyScreenModule() {
  if (!config || !config->ui.has(PartyPanel::kKey)) return nullptr;
  return dynamic_cast<BottomPanelModule<PartyPanel>*>(config->ui.find(PartyPanel::kKey));
}

// Null while no main menu is live, which makes the party screen calls below return early.
PanelGroup menuGroup() {
  auto m = find<MainMenuUiScreen>();
  return m ? m->getGroup() : nullptr;
}

}  // namespace

bool AppPartyMenu::menuUp() {
  return find<MainMenuUiScreen>() != nullptr;
}

void AppPartyMenu::partyCount() {
  if (auto m = find<MainMenuUiScreen>()) m->partyCount();
}

bool AppPartyMenu::lobbyUp() {
  return find<LobbyScreen>() != nullptr;
}

// The party panel is left out on purpose of this list's use: callers go on to open or redraw it.
void AppPartyMenu::closePanels() {
  BottomPanels panels;
  if (auto p = panels.live<ProfilePanel>()) p->destroy();
  if (auto p = panels.live<FriendsPanel>()) p->destroy();
  if (auto p = panels.live<ShopPanel>()) p->destroy();
  if (auto c = panels.liveChat()) c->destroy();
}

// An open screen is only refilled, so no second one is created. A new one is filled and positioned
// before it is shown and slid in.
void AppPartyMenu::openOrRedrawPartyScreen() {
  auto* module = partyScreenModule();
  auto group = menuGroup();
  if (!module || !group) return;
  if (auto open = module->getInstace()) {
    open->addFriendsBtn(group);
    return;
  }
  auto screen = module->create(group);
  if (!screen) return;
  screen->addFriendsBtn(group);
  screen->positionOfGroup();
  screen->show();
  screen->transitionFromBottomtoTop();
}

// Unlike the call above it never creates a screen, so a member leaving does not bring one up.
void AppPartyMenu::redrawPartyScreen() {
  auto* module = partyScreenModule();
  auto group = menuGroup();
  if (!module || !group) return;
  if (auto open = module->getInstace()) open->addFriendsBtn(group);
}

// fn is moved into the timer's listener because it must outlive this call.
void AppPartyRuntime::after(double ms, std::function<void()> fn) {
  engine::Runtime::current().timers().performWithDelay(
      ms, [fn = std::move(fn)](const engine::TimerEvent&) { fn(); });
}

// Replaces each port of PartyHost; one left out would silently keep its do-nothing default. Each
// call builds new adapters.
PartyHost defaultPartyHost() {
  PartyHost h;
  h.server = std::make_shared<AppServerPort>();
  h.data = std::make_shared<AppDataHandlerPort>();
  h.profile = std::make_shared<AppProfilePort>();
  h.dialogs = std::make_shared<AppDialogPort>();
  h.menu = std::make_shared<AppPartyMenu>();
  h.runtime = std::make_shared<AppPartyRuntime>();
  h.build = std::make_shared<AppBuildPort>();
  return h;
}

}  // namespace client
