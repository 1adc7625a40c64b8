// How the party object reaches the link, the data handler, the menu and its panels in a run.
#include <engine/core/Runtime.hpp>

#include "CustomConfig.hpp"
#include "Globals.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/bottomPanel.hpp"
#include "scripts/class/dbDealer.hpp"
#include "scripts/class/partyClass.hpp"
#include "scripts/network/PomeloNetworker.hpp"

namespace client {

using nlohmann::json;

namespace {

BottomPanelModule<PartyPanel>* partyScreenModule() {
  if (!config || !config->ui.has(PartyPanel::kKey)) return nullptr;
  return dynamic_cast<BottomPanelModule<PartyPanel>*>(config->ui.find(PartyPanel::kKey));
}

PanelGroup menuGroup() {
  auto m = find<MainMenuUiScreen>();
  return m ? m->getGroup() : nullptr;
}

}  // namespace

PartyHost defaultPartyHost() {
  PartyHost h;
  h.request = [](const std::string& route, const json& body, PartyHost::Reply reply) {
    if (auto* net = find<PomeloNetworker>()) net->request(route, body, std::move(reply));
  };
  h.msgDifferentiator = [](const json& relay) {
    if (auto* db = find<dbDealer>()) db->msgDifferentiator(relay, nullptr);
  };
  h.partyMessage = [](const json& relay) {
    if (auto* db = find<dbDealer>()) db->partyMessage(relay);
  };
  h.getUserName = [] {
    auto* p = find<ProfileManager>();
    return p ? p->getUserName() : std::nullopt;
  };
  h.getcurrentavatar = [] {
    auto* p = find<ProfileManager>();
    return p ? p->getcurrentavatar() : std::nullopt;
  };
  h.versionCode = [] { return run().APP_VERSION_CODE != 0 ? run().APP_VERSION_CODE : 1023; };
  h.menuUp = [] { return find<MainMenuUiScreen>() != nullptr; };
  h.partyCount = [] {
    if (auto m = find<MainMenuUiScreen>()) m->partyCount();
  };
  h.lobbyUp = [] { return find<LobbyScreen>() != nullptr; };
  h.closePanels = [] {
    BottomPanels panels;
    if (auto p = panels.live<ProfilePanel>()) p->destroy();
    if (auto p = panels.live<FriendsPanel>()) p->destroy();
    if (auto p = panels.live<ShopPanel>()) p->destroy();
    if (auto c = panels.liveChat()) c->destroy();
  };
  h.openOrRedrawPartyScreen = [] {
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
  };
  h.redrawPartyScreen = [] {
    auto* module = partyScreenModule();
    auto group = menuGroup();
    if (!module || !group) return;
    if (auto open = module->getInstace()) open->addFriendsBtn(group);
  };
  h.createPopUp = [](const std::string& kind, const popUpOptions& options) {
    popupuiClass::createPopUp(kind, options);
  };
  h.closeDialog = [] {
    if (auto* p = popupuiClass::getInstace()) p->destroy();
  };
  h.after = [](double ms, std::function<void()> fn) {
    engine::Runtime::current().timers().performWithDelay(
        ms, [fn = std::move(fn)](const engine::TimerEvent&) { fn(); });
  };
  return h;
}

}  // namespace client
