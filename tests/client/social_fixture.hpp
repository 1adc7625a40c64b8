#pragma once

// The friends screen and the chat panel on a headless runtime, with the profile store, the
// server and the neighbouring screens replaced by a recording host.

#include <algorithm>
#include <engine/display/Display.hpp>
#include <map>
#include <string>
#include <vector>

#include "Globals.hpp"
#include "assets_fixture.hpp"
#include "scripts/class/friendsClass.hpp"
#include "scripts/class/privateChatClass.hpp"
#include "scripts/class/socialHost.hpp"
#include "scripts/paths.hpp"

namespace social_test {

using nlohmann::json;

struct Sent {
  std::string route;
  json body;
  client::SocialHost::Reply reply;
};

inline json rec(const std::string& uid, const std::string& name) {
  return json{{"uid", uid}, {"nametoview", name}, {"currentAvatar", "a1"}, {"trophies", 3}};
}

class SocialTest : public assets_test::AssetsTest {
 protected:
  SocialTest() {
    driver.advance(100);
    // The screens by their keys, as the back key and the dialogs reach them.
    client::config->ui =
        client::ScreenRegistry({client::paths::_UI.begin(), client::paths::_UI.end()});
    client::SocialHost h = client::defaultSocialHost();
    h.art.playSound = [this](const std::string& k) { sounds.push_back(k); };
    h.buttonPress = [this](const std::string& e) { presses.push_back(e); };
    h.request = [this](const std::string& r, const json& m, client::SocialHost::Reply cb) {
      sent.push_back({r, m, std::move(cb)});
    };
    h.msgDifferentiator = [this](const json& m, client::SocialHost::Reply cb) {
      sent.push_back({"msgDifferentiator", m, std::move(cb)});
    };
    h.searchFriends = [this](const json& m, client::SocialHost::Reply cb) {
      sent.push_back({"searchFriends", m, std::move(cb)});
    };
    h.suggestedFriends = [this](const json& m, client::SocialHost::Reply cb) {
      sent.push_back({"suggestedFriends", m, std::move(cb)});
    };
    h.getfriends = [this] { return store; };
    h.setfriends = [this](const json& s) { store = s, ++saves; };
    h.getRecentFriendList = [this] { return recent; };
    h.getChatCount = [this] { return chatCount; };
    h.setChatCount = [this](const json& c) { chatCount = c; };
    h.getMsgTable = [this] { return msgTable; };
    h.getUserID = [this] { return me; };
    h.getUserName = [] { return std::optional<std::string>("meName"); };
    h.getprofiledata = [this] { return details; };
    h.getLevel = [this] { return level; };
    h.getRemoveAdd = [] { return false; };
    h.getProfileURL = [] { return std::optional<std::string>(); };
    h.getcurrentavatar = [] { return std::optional<std::string>("a2"); };
    h.getAvatarFrame = [](const std::optional<std::string>& a) {
      return a && *a == "a26" ? std::string("d1") : std::string("d2");
    };
    h.amIChooseedMyPicAsAvatar = [](const std::optional<std::string>& a) {
      return a && *a == "a26";
    };
    h.getTitleText = [](const std::optional<std::string>&) { return std::string("NO TITLE"); };
    h.didIneedToFetchLevelDetails = [](int lv) { return lv == 17; };
    h.tofrontForFriend = [] {};
    h.friendsCount = [this] { ++friendsCounts; };
    h.adspaceBottom = [] { return 0.0; };
    h.levelMapUp = [this] { return levelMap; };
    h.updateLevel = [this](std::function<void()> done) {
      ++levelUpdates;
      if (done) done();
    };
    h.partyUp = [] { return true; };
    h.sendPartyInvite = [this](const json& p) { invites.push_back(p); };
    h.createPopUp = [this](const std::string& kind, const client::popUpOptions& o) {
      popups.push_back(kind);
      dialogs.push_back(o);
    };
    h.dialogUp = [this] { return dialogShown; };
    h.partyMessage = [this](const json& m) { sent.push_back({"partyMessage", m, nullptr}); };
    h.blockFriendPopUp = [this](const json&) { popups.push_back("block"); };
    h.unFriendPopUp = [this](const json&) { popups.push_back("unfriend"); };
    h.openLogin = [this](const std::string& msg, const std::string& from) {
      logins.push_back(msg);
      loginsFrom.push_back(from);
    };
    h.newSpinner = [this](double, double, const std::shared_ptr<engine::display::Group>&,
                          bool) -> std::function<void()> {
      ++spinners;
      auto alive = std::make_shared<bool>(true);
      return [this, alive] {
        if (*alive) --spinners;
        *alive = false;
      };
    };
    client::setSocialHost(h);
    root = engine::display::newGroup();
  }
  ~SocialTest() override {
    if (auto c = client::privateChatClass::getInstace()) c->removeMainGrp();
    if (auto f = client::friendsClass::getInstace()) f->clearAll();
    client::resetSocialHost();
  }

  // Opens the screen as the menu does and lets the slide and the first rebuild finish.
  std::shared_ptr<client::friendsClass> open() {
    auto f = client::friendsClass::create(root);
    f->friends_list(json{{"frommain", true}});
    f->getSuggestedFriends();
    f->positionOfGroup();
    f->show();
    f->transitionFromBottomtoTop();
    driver.advance(400);
    return f;
  }
  std::vector<Sent> sentTo(const std::string& route) const {
    std::vector<Sent> out;
    for (const auto& s : sent)
      if (s.route == route) out.push_back(s);
    return out;
  }
  std::size_t pressed(const std::string& e) const {
    return static_cast<std::size_t>(std::count(presses.begin(), presses.end(), e));
  }
  bool tapButton(const std::shared_ptr<engine::display::Group>& b) {
    if (!b) return false;
    const bool hit = driver.tap(*b);
    driver.step();
    return hit;
  }

  std::string me = "P100";
  json store = {{"friends", json::array()}, {"pending", json::array()}};
  json recent = json::array();
  json chatCount = json::object();
  json msgTable = json::object();
  json details = {{"life", json{{"count", 3}}.dump()}};
  int level = 1;
  bool levelMap = false;
  std::vector<Sent> sent;
  std::vector<std::string> sounds, presses, popups, logins, loginsFrom;
  std::vector<client::popUpOptions> dialogs;
  bool dialogShown = false;
  std::vector<json> invites;
  int saves = 0, friendsCounts = 0, levelUpdates = 0, spinners = 0;
  std::shared_ptr<engine::display::Group> root;
};

}  // namespace social_test
