/*
 * Builds a fixture whose constructor fills a host with small port classes and installs it before a
 * test creates a screen. Calls made by the screens land in the fixture's vectors and counters, and
 * the getters answer from its fields, so a test sets fields, drives a screen, then reads what was
 * recorded. Requests get no answer by themselves: a test replies by calling the callback stored
 * with the request. The destructor takes down the chat and friends screens that are still up.
 */
#pragma once

// The friends screen and the chat panel on a headless runtime, with the profile store, the
// server and the neighbouring screens replaced by recording neighbours.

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

// One outgoing call, from the server port or the data port alike; the data port uses its own
// method name as the route. The reply stays uncalled until a test calls it, and it is null for
// partyMessage, which has no callback.
struct Sent {
  std::string route;
  json body;
  client::ServerPort::Callback reply;
};

// Avatar and trophies are the same in each record, so tests tell friends apart by uid and name.
inline json rec(const std::string& uid, const std::string& name) {
  return json{{"uid", uid}, {"nametoview", name}, {"currentAvatar", "a1"}, {"trophies", 3}};
}

class SocialTest : public assets_test::AssetsTest {
 protected:
  // The neighbours, recording into the test's fields.
  struct Server : client::NullServerPort {
    // A plain reference, here and in the other recording ports: the port may be used only while
    // the fixture lives.
    SocialTest& t;
    explicit Server(SocialTest& test) : t(test) {}
    void request(const std::string& r, const json& m, Callback cb) override {
      t.sent.push_back({r, m, std::move(cb)});
    }
  };
  struct Data : client::NullDataHandlerPort {
    SocialTest& t;
    explicit Data(SocialTest& test) : t(test) {}
    void msgDifferentiator(const json& m, Callback cb) override {
      t.sent.push_back({"msgDifferentiator", m, std::move(cb)});
    }
    void partyMessage(const json& m) override { t.sent.push_back({"partyMessage", m, nullptr}); }
    void searchFriends(const json& m, Callback cb) override {
      t.sent.push_back({"searchFriends", m, std::move(cb)});
    }
    void suggestedFriends(const json& m, Callback cb) override {
      t.sent.push_back({"suggestedFriends", m, std::move(cb)});
    }
  };
  struct Profile : client::NullProfilePort {
    SocialTest& t;
    explicit Profile(SocialTest& test) : t(test) {}
    json getfriends() override { return t.store; }
    // Replaces the store, so the next getfriends returns the new list. Only writes through the
    // port raise saves; a test that assigns store directly does not.
    void setfriends(const json& s) override { t.store = s, ++t.saves; }
    json getRecentFriendList() override { return t.recent; }
    json getChatCount() override { return t.chatCount; }
    void setChatCount(const json& c) override { t.chatCount = c; }
    json getMsgTable() override { return t.msgTable; }
    std::optional<std::string> getUserID() override { return t.me; }
    std::optional<std::string> getUserName() override { return t.userName; }
    json getprofiledata() override { return t.details; }
    int getLevel() override { return t.level; }
    std::optional<std::string> getcurrentavatar() override { return "a2"; }
  };
  struct Unlocks : client::NullUnlocksPort {
    // This and the next method single out a26: it gives d1 and true, while another id or no id
    // gives d2 and false. The emptiness test has to come first, as an empty optional must not be
    // dereferenced.
    std::string getAvatarFrame(const std::optional<std::string>& a) override {
      return a && *a == "a26" ? "d1" : "d2";
    }
    bool amIChooseedMyPicAsAvatar(const std::optional<std::string>& a) override {
      return a && *a == "a26";
    }
    // The optional is always filled: true for level 17, false for other levels.
    std::optional<bool> didIneedToFetchLevelDetails(int lv) override { return lv == 17; }
  };
  // The sounds recorded instead of played.
  struct Sound : client::NullSoundPort {
    SocialTest& t;
    explicit Sound(SocialTest& test) : t(test) {}
    void playSound(const std::string& k, double) override { t.sounds.push_back(k); }
  };
  struct Analytics : client::NullAnalyticsPort {
    SocialTest& t;
    explicit Analytics(SocialTest& test) : t(test) {}
    void buttonPress(const std::string& e, const json&) override { t.presses.push_back(e); }
  };
  struct Dialogs : client::NullDialogPort {
    SocialTest& t;
    explicit Dialogs(SocialTest& test) : t(test) {}
    using client::NullDialogPort::createPopUp;
    // Without the using line above, this override would hide the base class's createPopUp
    // overloads. Kind and options go to two lists, but "block" and "unfriend" below are added to
    // popups alone. After a block and then a popup, popups[1] belongs to dialogs[0].
    void createPopUp(const std::string& kind, const client::popUpOptions& o) override {
      t.popups.push_back(kind);
      t.dialogs.push_back(o);
    }
    // Set by the test; createPopUp above does not change it.
    bool dialogUp() override { return t.dialogShown; }
    void blockFriendPopUp(const json&) override { t.popups.push_back("block"); }
    void unFriendPopUp(const json&) override { t.popups.push_back("unfriend"); }
  };
  struct Screens : client::NullSocialScreens {
    SocialTest& t;
    explicit Screens(SocialTest& test) : t(test) {}
    void friendsCount() override { ++t.friendsCounts; }
    void inviteFriends() override { ++t.shares; }
    bool levelMapUp() override { return t.levelMap; }
    // Runs the follow-up at once, inside the call, and skips an empty one.
    void updateLevel(std::function<void()> done) override {
      ++t.levelUpdates;
      if (done) done();
    }
    bool partyUp() override { return true; }
    void sendPartyInvite(const json& p) override { t.invites.push_back(p); }
    // Both lists grow together, so equal indices describe the same call.
    void openLogin(const std::string& msg, const std::string& from) override {
      t.logins.push_back(msg);
      t.loginsFrom.push_back(from);
    }
  };
  struct Spinner : client::NullSpinnerPort {
    SocialTest& t;
    explicit Spinner(SocialTest& test) : t(test) {}
    // Counts the spinners that are running: one up here, one down when the returned stopper is
    // first called. The alive flag is shared by copies of the stopper, so stopping twice counts
    // once: two spinners with one stopped twice go 2, 1, 1.
    std::function<void()> newSpinner(const client::SpinnerOptions&,
                                     const std::shared_ptr<engine::display::Group>&) override {
      ++t.spinners;
      auto alive = std::make_shared<bool>(true);
      // Captures the fixture's address and not the port's this, so a stopper does not depend on
      // the port still existing.
      return [test = &t, alive] {
        if (*alive) --test->spinners;
        *alive = false;
      };
    }
  };

  SocialTest() {
    driver.advance(100);
    // The screens by their keys, as the back key and the dialogs reach them.
    client::config->ui =
        client::ScreenRegistry({client::paths::_UI.begin(), client::paths::_UI.end()});
    client::SocialHost h;
    h.art = std::make_shared<client::chat_bubbles::AppChatArt>();
    h.sound = std::make_shared<Sound>(*this);
    h.analytics = std::make_shared<Analytics>(*this);
    h.server = std::make_shared<Server>(*this);
    h.data = std::make_shared<Data>(*this);
    h.profile = std::make_shared<Profile>(*this);
    // Takes no fixture, since its answers are fixed and it records nothing.
    h.unlocks = std::make_shared<Unlocks>();
    h.dialogs = std::make_shared<Dialogs>(*this);
    h.screens = std::make_shared<Screens>(*this);
    h.spinner = std::make_shared<Spinner>(*this);
    client::setSocialHost(h);
    root = engine::display::newGroup();
  }
  // Runs before the fixture's fields are destroyed, so ports called during the teardown can still
  // record. Either instance may be absent, when a test opened no such screen or closed it.
  ~SocialTest() override {
    if (auto c = client::privateChatClass::getInstace()) c->removeMainGrp();
    if (auto f = client::friendsClass::getInstace()) f->clearAll();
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
  // Returns copies in sending order, so the result stays usable when a reply makes the screen send
  // more and the sent vector reallocates.
  std::vector<Sent> sentTo(const std::string& route) const {
    std::vector<Sent> out;
    for (const auto& s : sent)
      if (s.route == route) out.push_back(s);
    return out;
  }
  std::size_t pressed(const std::string& e) const {
    return static_cast<std::size_t>(std::count(presses.begin(), presses.end(), e));
  }
  // False for a null button as well as for a tap that hit nothing. The extra frame runs before the
  // result is returned, so the caller sees the screen after it.
  bool tapButton(const std::shared_ptr<engine::display::Group>& b) {
    if (!b) return false;
    const bool hit = driver.tap(*b);
    driver.step();
    return hit;
  }

  std::string me = "P100";
  std::optional<std::string> userName = "meName";
  json store = {{"friends", json::array()}, {"pending", json::array()}};
  json recent = json::array();
  json chatCount = json::object();
  json msgTable = json::object();
  // The life entry is JSON text inside the object, {"count":3} as a string, and not a nested
  // object.
  json details = {{"life", json{{"count", 3}}.dump()}};
  int level = 1;
  bool levelMap = false;
  std::vector<Sent> sent;
  std::vector<std::string> sounds, presses, popups, logins, loginsFrom;
  std::vector<client::popUpOptions> dialogs;
  bool dialogShown = false;
  std::vector<json> invites;
  // The spinners field goes down again when one is stopped; the other counters here only go up.
  int saves = 0, friendsCounts = 0, levelUpdates = 0, spinners = 0, shares = 0;
  std::shared_ptr<engine::display::Group> root;
};

}  // namespace social_test
