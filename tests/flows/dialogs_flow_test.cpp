// The dialogs against the stand-in server over loopback: lives refills, the level skip and the
// friend-list changes, with the real profile store, data-handler client and ad chain.
#include <gtest/gtest.h>

#include <engine/display/Display.hpp>
#include <engine/input/Input.hpp>
#include <engine/plugins/ads/UnityAds.hpp>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data_flow_fixture.hpp"
#include "scripts/class/Admob.hpp"
#include "scripts/class/popupuiClass.hpp"
#include "scripts/class/unityAds.hpp"
#include "support/PopupFakes.hpp"

namespace {

namespace ed = engine::display;
using client::popupuiClass;
using nlohmann::json;

// Joins the dialogs' host ports to the fixture's store, link and data client, so a button press
// travels to the server and its answer comes back into the profile. Tests press buttons by name,
// pump until text or state changes, then compare the client's profile with the server's account.
class DialogFlow : public linkflow::DataFlow {
 protected:
  void SetUp() override {
    // The base comes first: it makes the profile, db and unlock objects that the ports below reach
    // through the fixture.
    DataFlow::SetUp();
    rt->service<ed::Display>();
    rt->service<engine::input::Input>();
    client::AdHost adHost = client::AdHost::fromRuntime();
    // The lookup reads the pointers when it is called, so it can be handed to both wrappers before
    // either exists. It lets one wrapper reach the other by key.
    adHost.find = [this](const std::string& key) -> client::AdWrapperBase* {
      if (key == "AD_MOB") return admob.get();
      if (key == "UNITYADS") return unity.get();
      return nullptr;
    };
    admob = std::make_unique<client::Admob>(adHost);
    unity = std::make_unique<client::unityAds>(adHost);

    // The local port types override just the calls these dialogs need and inherit the rest from
    // their Null bases. They hold the fixture by reference, so they must not be used once it is
    // gone.
    struct Analytics : client::NullAnalyticsPort {
      explicit Analytics(DialogFlow& f) : flow(f) {}
      DialogFlow& flow;
      void buttonPress(const std::string& e, const json&) override { flow.events.push_back(e); }
    };
    struct Data : client::NullDataHandlerPort {
      explicit Data(DialogFlow& f) : flow(f) {}
      DialogFlow& flow;
      void fetchCoinsToSkipLevel(const json& m, Callback cb) override {
        flow.db->fetchCoinsToSkipLevel(m, std::move(cb));
      }
    };
    struct Unlocks : client::NullUnlocksPort {
      explicit Unlocks(DialogFlow& f) : flow(f) {}
      DialogFlow& flow;
      int getCoinsToSkip(int level) override { return flow.unlock->getCoinsToSkip(level); }
    };
    struct Ads : client::NullPopupAds {
      explicit Ads(DialogFlow& f) : flow(f) {}
      DialogFlow& flow;
      client::AdWrapperBase* admob() override { return flow.admob.get(); }
    };
    client::PopupHost h;
    h.art = std::make_shared<SystemFontArt>();
    h.analytics = std::make_shared<Analytics>(*this);
    h.server = std::make_shared<ForwardingServer>(
        [this](const std::string& r, const json& m, client::ServerPort::Callback cb) {
          // BindingRequester sends only while its binding is connected. Otherwise the request is
          // dropped and its callback is not run, so a test has to connect before it presses a
          // button.
          net.request(r, m, std::move(cb));
        });
    h.data = std::make_shared<Data>(*this);
    h.unlocks = std::make_shared<Unlocks>(*this);
    h.profile = std::make_shared<client::AppProfilePort>([this] { return profile.get(); });
    h.ads = std::make_shared<Ads>(*this);
    h.spinner = std::make_shared<CountingSpinner>(spinners);
    popupuiClass::setHost(h);
  }
  void cleanUp() override {
    // The ad wrappers go before the base cleans the link and resets the sources.
    unity.reset();
    admob.reset();
    DataFlow::cleanUp();
  }

  // A guest account (1000 coins, 5 lives, level 1), connected as itself with its details.
  std::string newGuest() {
    // The counter rises before it is added, so the first guest of a test starts as t2001 and the
    // next as t2002. That keeps several guests in one test apart.
    std::string uid = createGuest(2000).value("uid", "");
    fetchDetails();
    return uid;
  }

  void fetchDetails() {
    // The flag is shared because a reply may come after a pump that gave up, when a local would be
    // gone.
    auto fetched = std::make_shared<bool>(false);
    db->fetchDetails([fetched](const json&) { *fetched = true; });
    EXPECT_TRUE(pump([&] { return *fetched; }));
  }

  // Returns a copy, so later changes on the server do not show in it; call again for fresh values.
  json account(const std::string& uid) {
    json a;
    server->call([&](pictorio::server::State& s) { a = s.data["accounts"][uid]; });
    return a;
  }
  // Changes the server's side alone. The client's profile keeps its old values until a reply or
  // fetchDetails brings the new ones.
  void onAccount(const std::string& uid, const std::function<void(json&)>& fn) {
    server->call([&](pictorio::server::State& s) { fn(s.data["accounts"][uid]); });
  }

  std::shared_ptr<ed::DisplayObject> find(const std::string& name) {
    std::shared_ptr<ed::DisplayObject> found;
    // Depth first, and the first match in child order wins. Visibility is tested on the named
    // object itself, so a visible child of a hidden group can still be found.
    std::function<void(const ed::DisplayObject&)> walk = [&](const ed::DisplayObject& o) {
      if (found) return;
      if (o.name() == name && o.isVisible()) {
        found = std::const_pointer_cast<ed::DisplayObject>(o.shared_from_this());
        return;
      }
      if (auto* g = dynamic_cast<const ed::Group*>(&o)) {
        for (const auto& c : g->children())
          walk(*c);
      }
    };
    walk(ed::getStage());
    return found;
  }
  // Empty when no dialog or text object is there, so it can be polled while a dialog is being
  // replaced.
  std::string text() {
    auto* f = popupuiClass::getInstace();
    auto t = f ? f->textObject() : nullptr;
    return t ? t->text() : std::string();
  }
  // Touches the middle of the object's bounds, with a pass after each phase so that began is
  // handled before ended is queued. True means the object was found and touched, not that it
  // reacted.
  bool press(const std::string& name) {
    auto obj = find(name);
    if (!obj) return false;
    auto b = obj->contentBounds();
    double x = (b.xMin + b.xMax) / 2, y = (b.yMin + b.yMax) / 2;
    auto& input = rt->service<engine::input::Input>();
    input.queueTouch("began", x, y, 1);
    rt->runPass();
    input.queueTouch("ended", x, y, 1);
    rt->runPass();
    return true;
  }
  int dialogs() {
    int n = 0;
    // The comparison adds 1 or 0, so groups that are already removed do not count as open dialogs.
    for (const auto& c : ed::getOverlay().children())
      n += c->name() == "popUpGrp" && c->exists();
    return n;
  }

  std::unique_ptr<client::Admob> admob;
  std::unique_ptr<client::unityAds> unity;
  std::vector<std::string> events;
  int spinners = 0;
};

TEST_F(DialogFlow, LivesRefillsAreDecidedByTheServer) {
  std::string uid = newGuest();
  profile->setLifeCount(0);
  popupuiClass::createPopUp("outOfLifes");
  ASSERT_TRUE(press("refill_oneup"));
  ASSERT_TRUE(press("yesup"));
  ASSERT_TRUE(pump([&] { return text() == "You have a life enjoy..!"; }));
  EXPECT_EQ(profile->getLifeCount(), 1);
  // One life costs 100 coins: the guest's 1000 become 900.
  EXPECT_EQ(account(uid)["profile"]["coins"], 900);
  ASSERT_TRUE(press("okayup"));
  EXPECT_EQ(dialogs(), 0);

  // All lives for 500 coins, then too few coins left for another 500.
  for (int round = 0; round < 2; ++round) {
    // Round one takes 900 down to 400 and leaves 5 lives; round two finds 400 short of the 500
    // needed. Either answer ends the wait, so the text checked after the loop is that of the
    // refusal.
    popupuiClass::createPopUp("outOfLifes");
    ASSERT_TRUE(press("refill_allup"));
    ASSERT_TRUE(press("yesup"));
    ASSERT_TRUE(pump([&] {
      return text().find("enjoy") != std::string::npos ||
             text().find("enough coins") != std::string::npos;
    }));
  }
  EXPECT_EQ(text(), "You don't have enough coins to purchase this item");
  EXPECT_EQ(account(uid)["profile"]["coins"], 400);
  EXPECT_EQ(profile->getLifeCount(), 5);

  // After an ad: Admob hands to Unity Ads, the video plays, the server grants one life.
  auto& ads = rt->service<engine::ads::UnityAds>();
  engine::ads::AdScript ad;
  ad.delayMs = 1000;
  ads.setScript("video", ad);
  profile->setLifeCount(0);
  popupuiClass::createPopUp("outOfLifes");
  ASSERT_TRUE(press("rewardedad2up"));
  // The flag is up while the ad flow is under way and must be down again once the life is granted.
  EXPECT_TRUE(profile->getFaceNGmailIsLive());
  // 1600 ms of virtual time carries the video past its scripted delay of 1000 ms.
  advance(1600);
  ASSERT_TRUE(pump([&] { return text() == "You have a life enjoy..!"; }));
  EXPECT_FALSE(profile->getFaceNGmailIsLive());
  EXPECT_EQ(profile->getLifeCount(), 1);
  EXPECT_EQ(account(uid)["profile"]["coins"], 400);  // the ad's life costs nothing
}

TEST_F(DialogFlow, LevelSkipPaysOrIsRefused) {
  std::string uid = newGuest();
  onAccount(uid, [](json& a) { a["profile"]["coins"] = 300; });
  // A late answer, so the spinner is still up when it is looked at.
  server->setDelay("connector.dataBaseHandler.fetchCoinsToSkipLevel", 300);
  popupuiClass::createPopUp("skiplevel");
  ASSERT_TRUE(press("yesup"));
  EXPECT_EQ(spinners, 1);
  // The refusal must also take the spinner down and leave the level at 1.
  ASSERT_TRUE(pump([&] { return text().find("enough coins") != std::string::npos; }));
  EXPECT_EQ(spinners, 0);
  EXPECT_EQ(profile->getLevel(), 1);

  server->setDelay("connector.dataBaseHandler.fetchCoinsToSkipLevel", 0);
  // 2500 coins less the 1000 for this skip leave 1500. The test sets the balance on the server
  // alone, so the client's count has to follow the server.
  onAccount(uid, [](json& a) { a["profile"]["coins"] = 2500; });
  popupuiClass::createPopUp("skiplevel");
  ASSERT_TRUE(press("yesup"));
  // A paid skip closes the dialog instead of showing a text, so the wait is for no open dialog.
  ASSERT_TRUE(pump([&] { return dialogs() == 0; }));
  EXPECT_EQ(profile->getCoinsCount(), 1500);
  EXPECT_EQ(account(uid)["profile"]["level"], 2);
}

TEST_F(DialogFlow, BlockUnfriendAndUnblockChangeBothSides) {
  std::string ann = newGuest();
  std::string bob = newGuest();
  // Creating a guest reconnects as that guest, so the player who acts in this test must be made
  // last.
  std::string me = newGuest();
  onAccount(me, [&](json& a) { a["friends"]["friends"] = json::array({ann, bob}); });
  // The friends were written on the server alone; the client has to read them before the dialogs
  // can change them.
  fetchDetails();
  ASSERT_EQ(profile->getfriends()["friends"].size(), 2u);

  // With true the dialog blocks the friend, with false, as for bob below, it just unfriends.
  popupuiClass::friendConfirmFor(json{{"uid", ann}, {"nametoview", "Ann"}}, true);
  ASSERT_TRUE(press("yesup"));
  ASSERT_TRUE(pump([&] { return dialogs() == 0; }));
  EXPECT_EQ(profile->getfriends()["friends"].size(), 1u);
  // The client's list holds objects with a uid, the server's account the bare uids, so the two are
  // compared differently.
  EXPECT_EQ(profile->getfriends()["blocked"][0]["uid"], ann);
  EXPECT_EQ(account(me)["friends"]["blocked"], json::array({ann}));

  popupuiClass::friendConfirmFor(json{{"uid", bob}}, false);
  ASSERT_TRUE(press("yesup"));
  ASSERT_TRUE(pump([&] { return dialogs() == 0; }));
  EXPECT_TRUE(profile->getfriends()["friends"].empty());
  EXPECT_TRUE(account(me)["friends"]["friends"].empty());

  // Unblock from the settings' list; the sound switch is stored in the profile.
  popupuiClass::createPopUp("popups", json{{"setting", true}});
  ASSERT_TRUE(press("switch_on"));
  EXPECT_FALSE(profile->getAudio());
  ASSERT_TRUE(press("blockedplayersbuttonup"));
  ASSERT_TRUE(press("unblock_buttonup"));
  ASSERT_TRUE(pump([&] { return profile->getfriends()["blocked"].empty(); }));
  EXPECT_TRUE(account(me)["friends"]["blocked"].empty());
  EXPECT_EQ(spinners, 0);
  // The row's button must go too, not just the entry in the profile.
  EXPECT_FALSE(find("unblock_buttonup"));
}

}  // namespace
