#include "scripts/class/socialHost.hpp"

#include <engine/core/Console.hpp>

#include "CustomConfig.hpp"
#include "scripts/Firebase.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/bottomPanel.hpp"
#include "scripts/class/dbDealer.hpp"
#include "scripts/class/loginClass.hpp"
#include "scripts/class/popupuiClass.hpp"
#include "scripts/class/spinnerClass.hpp"
#include "scripts/class/unlockManager.hpp"
#include "scripts/network/PomeloNetworker.hpp"

namespace client {

using nlohmann::json;

namespace {

std::optional<std::string_view> view(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  return std::string_view(*s);
}

std::optional<SocialHost>& installed() {
  static std::optional<SocialHost> h;
  return h;
}

}  // namespace

SocialHost defaultSocialHost() {
  SocialHost h;
  h.art = chat_bubbles::defaultChatArt();
  h.buttonPress = [](const std::string& event) {
    if (auto* a = find<Firebase>()) a->buttonPress(event);
  };
  h.request = [](const std::string& route, const json& msg, SocialHost::Reply reply) {
    if (auto* net = find<PomeloNetworker>()) net->request(route, msg, std::move(reply));
  };
  h.msgDifferentiator = [](const json& relay, SocialHost::Reply reply) {
    if (auto* db = find<dbDealer>()) db->msgDifferentiator(relay, std::move(reply));
  };
  h.partyMessage = [](const json& relay) {
    if (auto* db = find<dbDealer>()) db->partyMessage(relay);
  };
  h.searchFriends = [](const json& msg, SocialHost::Reply reply) {
    if (auto* db = find<dbDealer>()) db->searchFriends(msg, std::move(reply));
  };
  h.suggestedFriends = [](const json& msg, SocialHost::Reply reply) {
    if (auto* db = find<dbDealer>()) db->suggestedFriends(msg, std::move(reply));
  };

  h.getfriends = [] {
    auto* p = find<ProfileManager>();
    return p ? p->getfriends() : json::object();
  };
  h.setfriends = [](const json& store) {
    if (auto* p = find<ProfileManager>()) p->setfriends(store);
  };
  h.getRecentFriendList = [] {
    auto* p = find<ProfileManager>();
    return p ? p->getRecentFriendList() : json::array();
  };
  h.getChatCount = [] {
    auto* p = find<ProfileManager>();
    return p ? p->getChatCount() : json::object();
  };
  h.setChatCount = [](const json& counts) {
    if (auto* p = find<ProfileManager>()) p->setChatCount(counts);
  };
  h.getMsgTable = [] {
    auto* p = find<ProfileManager>();
    return p ? p->getMsgTable() : json::object();
  };
  h.getUserID = [] {
    auto* p = find<ProfileManager>();
    return p ? p->getUserID().value_or("") : std::string();
  };
  h.getUserName = []() -> std::optional<std::string> {
    auto* p = find<ProfileManager>();
    return p ? p->getUserName() : std::nullopt;
  };
  h.getprofiledata = [] {
    auto* p = find<ProfileManager>();
    return p ? p->getprofiledata() : json();
  };
  h.getLevel = [] {
    auto* p = find<ProfileManager>();
    return p ? p->getLevel() : 1;
  };
  h.getRemoveAdd = [] {
    auto* p = find<ProfileManager>();
    return p && p->getRemoveAdd();
  };
  h.getProfileURL = []() -> std::optional<std::string> {
    auto* p = find<ProfileManager>();
    return p ? p->getProfileURL() : std::nullopt;
  };
  h.getcurrentavatar = []() -> std::optional<std::string> {
    auto* p = find<ProfileManager>();
    return p ? p->getcurrentavatar() : std::nullopt;
  };

  h.getAvatarFrame = [](const std::optional<std::string>& id) {
    auto* u = find<unlockManager>();
    return u ? std::string(u->getAvatarFrame(view(id))) : std::string("d1");
  };
  h.amIChooseedMyPicAsAvatar = [](const std::optional<std::string>& id) {
    return unlockManager::amIChooseedMyPicAsAvatar(view(id));
  };
  h.getTitleText = [](const std::optional<std::string>& id) {
    auto* u = find<unlockManager>();
    return u ? std::string(u->getTitleText(view(id))) : std::string("NO TITLE");
  };
  h.didIneedToFetchLevelDetails = [](int level) {
    auto* u = find<unlockManager>();
    return u && u->didIneedToFetchLevelDetails(level);
  };

  h.tofrontForFriend = [] {
    if (auto m = liveMenuForPanels()) m->tofrontForFriend();
  };
  h.friendsCount = [] {
    if (auto m = find<MainMenuUiScreen>()) m->friendsCount();
  };
  h.inviteFriends = [] {
    if (auto m = find<MainMenuUiScreen>()) m->inviteFriends();
  };
  h.adspaceBottom = [] {
    auto m = liveMenuForPanels();
    return m ? m->adspaceY() + m->adspaceHeight() / 2 : 0.0;
  };
  h.levelMapUp = [] { return find<BackGroundScreen>() != nullptr; };
  // The level map answers no completion: the follow-up runs once the update was asked for.
  h.updateLevel = [](std::function<void()> done) {
    if (auto map = find<BackGroundScreen>()) {
      map->updateLevel();
      if (done) done();
    }
  };
  h.partyUp = [] { return find<PartyDealer>() != nullptr; };
  h.sendPartyInvite = [](const json& params) {
    if (auto party = find<PartyDealer>()) party->sendPartyInvite(params);
  };
  h.createPopUp = [](const std::string& kind, const popUpOptions& options) {
    popupuiClass::createPopUp(kind, options);
  };
  h.dialogUp = [] {
    auto* p = popupuiClass::getInstace();
    return p && p->group() != nullptr;
  };
  h.blockFriendPopUp = [](const json& record) { popupuiClass::friendConfirmFor(record, true); };
  h.unFriendPopUp = [](const json& record) { popupuiClass::friendConfirmFor(record, false); };
  h.openLogin = [](const std::string& msg, const std::string& callingFrom) {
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
  };
  h.newSpinner = [](double x, double y, const std::shared_ptr<engine::display::Group>& group,
                    bool nomask) -> std::function<void()> {
    auto s = spinnerModule::get().new_(json{{"x", x}, {"y", y}, {"nomask", nomask}}, group);
    std::weak_ptr<spinnerClass> weak = s;
    return [weak] {
      if (auto sp = weak.lock()) sp->removeSelf();
    };
  };
  return h;
}

SocialHost& socialHost() {
  auto& h = installed();
  if (!h) h = defaultSocialHost();
  return *h;
}

void setSocialHost(SocialHost host) {
  installed() = std::move(host);
}

void resetSocialHost() {
  installed().reset();
}

chat_bubbles::ChatAvatar avatarOf(const SocialHost& host, const json& record,
                                  const std::string& owner) {
  chat_bubbles::ChatAvatar a;
  a.owner = owner;
  std::optional<std::string> avatar;
  if (record.is_object() && record.contains("currentAvatar") && record["currentAvatar"].is_string())
    avatar = record["currentAvatar"].get<std::string>();
  if (host.amIChooseedMyPicAsAvatar && host.amIChooseedMyPicAsAvatar(avatar)) {
    a.url = record.is_object() && record.contains("picture") && record["picture"].is_string()
                ? record["picture"].get<std::string>()
                : std::string();
    return a;  // an empty link shows the default picture
  }
  a.frame = host.getAvatarFrame ? host.getAvatarFrame(avatar) : "d1";
  return a;
}

}  // namespace client
