/*
 * Carries the social screens' requests to whichever screens are up. Each call looks its target up
 * afresh and keeps nothing afterwards, so a screen opened or closed meanwhile is noticed at the
 * next call. A missing target makes the call do nothing, or return false or 0; openLogin also
 * prints a note.
 */
#include "scripts/class/SocialPorts.hpp"

#include <engine/core/Console.hpp>

#include "scripts/Lookup.hpp"
#include "scripts/class/bottomPanel.hpp"
#include "scripts/class/loginClass.hpp"
#include "scripts/network/NetworkPorts.hpp"

namespace client {

using nlohmann::json;

// ---- Other screens

void AppSocialScreens::tofrontForFriend() {
  if (auto m = liveMenuForPanels()) m->tofrontForFriend();
}

void AppSocialScreens::friendsCount() {
  if (auto m = find<MainMenuUiScreen>()) m->friendsCount();
}

void AppSocialScreens::inviteFriends() {
  if (auto m = find<MainMenuUiScreen>()) m->inviteFriends();
}

// The ad space's y is taken as its centre: y 100 and height 50 give 125.
double AppSocialScreens::adspaceBottom() {
  auto m = liveMenuForPanels();
  return m ? m->adspaceY() + m->adspaceHeight() / 2 : 0.0;
}

bool AppSocialScreens::levelMapUp() {
  return find<BackGroundScreen>() != nullptr;
}

// With no level map up, done is not run, so a caller must not wait for it.
void AppSocialScreens::updateLevel(std::function<void()> done) {
  if (auto map = find<BackGroundScreen>()) {
    map->updateLevel();
    if (done) done();
  }
}

bool AppSocialScreens::partyUp() {
  return find<PartyDealer>() != nullptr;
}

void AppSocialScreens::sendPartyInvite(const json& params) {
  if (auto party = find<PartyDealer>()) party->sendPartyInvite(params);
}

void AppSocialScreens::openLogin(const std::string& msg, const std::string& callingFrom) {
  auto* module = find<loginClassModule>();
  if (!module) {
    engine::print("friendsClass: no sign-in popup to open");
    return;
  }
  LoginCreateOptions o;
  o.callingFrom = callingFrom;
  o.msg = msg;
  // The popup has to be created first, since getInstance is asked for it right after.
  module->create(o);
  if (auto popup = loginClassModule::getInstance()) popup->loginPageFromEndGame(json::object());
}

}  // namespace client
