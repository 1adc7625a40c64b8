#include "scripts/class/SocialPorts.hpp"

#include <engine/core/Console.hpp>

#include "scripts/Lookup.hpp"
#include "scripts/class/bottomPanel.hpp"
#include "scripts/class/dbDealer.hpp"
#include "scripts/class/loginClass.hpp"
#include "scripts/class/unlockManager.hpp"
#include "scripts/network/PomeloNetworker.hpp"

namespace client {

using nlohmann::json;

namespace {

std::optional<std::string_view> view(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  return std::string_view(*s);
}

}  // namespace

// ---- Server

void AppSocialServer::request(const std::string& route, const json& msg, SocialReply reply) {
  if (auto* net = find<PomeloNetworker>()) net->request(route, msg, std::move(reply));
}

void AppSocialServer::msgDifferentiator(const json& relay, SocialReply reply) {
  if (auto* db = find<dbDealer>()) db->msgDifferentiator(relay, std::move(reply));
}

void AppSocialServer::partyMessage(const json& relay) {
  if (auto* db = find<dbDealer>()) db->partyMessage(relay);
}

void AppSocialServer::searchFriends(const json& msg, SocialReply reply) {
  if (auto* db = find<dbDealer>()) db->searchFriends(msg, std::move(reply));
}

void AppSocialServer::suggestedFriends(const json& msg, SocialReply reply) {
  if (auto* db = find<dbDealer>()) db->suggestedFriends(msg, std::move(reply));
}

// ---- Unlock catalogues

std::string AppSocialUnlocks::getAvatarFrame(const std::optional<std::string>& avatar) {
  auto* u = find<unlockManager>();
  return u ? std::string(u->getAvatarFrame(view(avatar)))
           : NullSocialUnlocks().getAvatarFrame(avatar);
}

bool AppSocialUnlocks::amIChooseedMyPicAsAvatar(const std::optional<std::string>& avatar) {
  return unlockManager::amIChooseedMyPicAsAvatar(view(avatar));
}

std::string AppSocialUnlocks::getTitleText(const std::optional<std::string>& title) {
  auto* u = find<unlockManager>();
  return u ? std::string(u->getTitleText(view(title))) : NullSocialUnlocks().getTitleText(title);
}

bool AppSocialUnlocks::didIneedToFetchLevelDetails(int level) {
  auto* u = find<unlockManager>();
  return u && u->didIneedToFetchLevelDetails(level);
}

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

double AppSocialScreens::adspaceBottom() {
  auto m = liveMenuForPanels();
  return m ? m->adspaceY() + m->adspaceHeight() / 2 : 0.0;
}

bool AppSocialScreens::levelMapUp() {
  return find<BackGroundScreen>() != nullptr;
}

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
  module->create(o);
  if (auto popup = loginClassModule::getInstance()) popup->loginPageFromEndGame(json::object());
}

}  // namespace client
