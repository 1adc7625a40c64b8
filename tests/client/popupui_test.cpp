/*
 * Runs the popup dialogs from request to closing: a test opens one through popupuiClass, taps its
 * buttons by name, reads the texts on screen and moves time on with the driver. World stands in
 * for the neighbours of the dialogs; host() wires ports that read their answers from its fields
 * and write what they are told back into them. Server requests are not answered but parked in
 * World::sent with their callbacks, so the test picks the moment and the form of each reply. The
 * Dialogs fixture installs the host before each test, and a test that swaps World or the art has
 * to install it again.
 */
#include <gtest/gtest.h>

#include <engine/display/Display.hpp>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <testing/Driver.hpp>
#include <vector>

#include "libs/custom_libs/textureManager.hpp"
#include "scripts/class/adWrapperBase.hpp"
#include "scripts/class/popupuiClass.hpp"
#include "support/PopupFakes.hpp"

namespace {

namespace ed = engine::display;
using client::PopupBuilder;
using client::popUpOptions;
using client::popupuiClass;
using nlohmann::json;

// An ad wrapper whose answer the test picks.
struct FakeAd : client::AdWrapperBase {
  FakeAd() : client::AdWrapperBase(client::AdHost{}) {}
  // Read at the moment an ad is requested, so a test can fail one ad and let the next succeed
  // without a new wrapper.
  bool succeed = true;
  int shown = 0;
  // The answer comes inside the call, before it returns, so whatever the dialog does after an ad
  // has already happened when press() returns.
  void showInterstitial(Callback cb, Callback eb, bool) override {
    ++shown;
    if (succeed) {
      cb(nullptr);
    } else {
      eb(nullptr);
    }
  }
  // Fails unconditionally, so a life granted after an ad proves that the dialog went through
  // showInterstitial, even though its button is called rewardedad2up.
  void showRewarded(Callback, Callback eb, bool) override { eb(nullptr); }
};

// Everything the dialogs reach outside themselves, recorded.
struct World {
  std::vector<std::pair<std::string, json>> events;
  std::vector<std::string> sounds;
  // A request waiting for its answer. Nothing runs reply by itself; between request and reply a
  // test can open another dialog, as LateReplyLeavesTheNewerDialogUp does.
  struct Sent {
    std::string route;
    json body;
    std::function<void(const json&)> reply;
  };
  std::vector<Sent> sent;
  std::vector<std::string> calls;  // other screens, in order
  json lifeTimer = false;
  // Empty until setLifeCount is called, which tells a refused refill apart from one that stored a
  // number.
  std::optional<int> lives;
  bool outside = false;
  int level = 7;
  // Stays null until setCoinsCount is called; the skip-level test relies on that to show that a
  // refusal stored nothing.
  json coins;
  json friends = json::object();
  bool audio = true;
  bool neverRate = false;
  bool ios = false;
  bool menuUp = true;
  bool mapUp = true;
  bool chatUp = false;
  bool friendsUp = true;
  // Handed to CountingSpinner, which changes it in place: 1 while a request is pending, 0 again
  // once its reply has been handled.
  int spinners = 0;
  // World owns the wrapper, and the Ads port lends out the raw pointer on each call, so replacing
  // World also replaces the ad that the dialogs get.
  std::unique_ptr<FakeAd> ad = std::make_unique<FakeAd>();

  // The profile store, kept in the fields above.
  struct Profile : client::NullProfilePort {
    // The ports keep a reference to World rather than a copy, so fields changed by a test are seen
    // by the next call. World must therefore outlive any use of the host built from it.
    explicit Profile(World& world) : w(world) {}
    World& w;
    json getValOflifeTimer() override { return w.lifeTimer; }
    void setLifeCount(int n) override { w.lives = n; }
    void setFaceNGmailIsLive(bool on) override { w.outside = on; }
    int getLevel() override { return w.level; }
    std::optional<std::string> getUserID() override { return "G42"; }
    void setCoinsCount(const json& c) override {
      w.coins = c;
      // Storing coins is also logged among the screen calls, so that a test can check its place in
      // the sequence.
      w.calls.push_back("setCoinsCount");
    }
    json getfriends() override { return w.friends; }
    void setfriends(const json& f) override { w.friends = f; }
    bool getAudio() override { return w.audio; }
    void setAudio(bool on) override { w.audio = on; }
    // True means "do not ask again", the reverse of what the setter's name suggests; the Never
    // button is expected to leave neverRate true.
    void setShowRateUs(bool never) override { w.neverRate = never; }
  };

  // The other neighbours, each recording into the fields above.
  struct Sound : client::NullSoundPort {
    explicit Sound(World& world) : w(world) {}
    World& w;
    void playSound(const std::string& k, double) override { w.sounds.push_back(k); }
    void muteAll() override { w.calls.push_back("muteAll"); }
    void unMuteAll() override { w.calls.push_back("unMuteAll"); }
  };
  struct Analytics : client::NullAnalyticsPort {
    explicit Analytics(World& world) : w(world) {}
    World& w;
    void buttonPress(const std::string& e, const json& v) override { w.events.emplace_back(e, v); }
  };
  struct Data : client::NullDataHandlerPort {
    explicit Data(World& world) : w(world) {}
    World& w;
    void fetchCoinsToSkipLevel(const json& m, Callback cb) override {
      // This port gets no route from its caller, so one is written in here; that lets its requests
      // share the list with those of the server port.
      w.sent.push_back({"connector.dataBaseHandler.fetchCoinsToSkipLevel", m, std::move(cb)});
    }
  };
  struct Unlocks : client::NullUnlocksPort {
    // A price that follows from the level: the default level 7 costs 700, the figure the
    // skip-level dialog must show.
    int getCoinsToSkip(int lv) override { return lv * 100; }
  };
  struct Ads : client::NullPopupAds {
    explicit Ads(World& world) : w(world) {}
    World& w;
    client::AdWrapperBase* admob() override { return w.ad.get(); }
  };
  struct Platform : client::NullPlatformPort {
    explicit Platform(World& world) : w(world) {}
    World& w;
    bool isIOS() override { return w.ios; }
    void openStorePage() override { w.calls.push_back("openStorePage"); }
  };
  struct Screens : client::NullPopupScreens {
    explicit Screens(World& world) : w(world) {}
    World& w;
    bool mainMenuUp() override { return w.menuUp; }
    void disableEnableButtons(bool on) override {
      // Each direction gets its own word in the log, so the expected sequences compare order and
      // direction in one go.
      w.calls.push_back(on ? "enableMenu" : "disableMenu");
    }
    void updateCoinsCount() override { w.calls.push_back("updateCoinsCount"); }
    bool levelMapUp() override { return w.mapUp; }
    void updateLevel() override { w.calls.push_back("updateLevel"); }
    void setSkipButtonEnabled(bool on) override { w.calls.push_back(on ? "skipOn" : "skipOff"); }
    bool chatPanelUp() override { return w.chatUp; }
    void removeMainGrp() override { w.calls.push_back("removeMainGrp"); }
    void showTextFeild() override { w.calls.push_back("showTextFeild"); }
    void setTextFieldVisiblility(bool on) override {
      w.calls.push_back(on ? "fieldShown" : "fieldHidden");
    }
    bool friendsScreenUp() override { return w.friendsUp; }
    void friendsTransition() override { w.calls.push_back("transition"); }
    void friendsList() override { w.calls.push_back("friends_list"); }
  };

  // Builds a fresh set of ports over this World. Ports derived from the Null classes override just
  // the calls that the tests observe or steer; the rest fall back to those bases.
  client::PopupHost host() {
    client::PopupHost h;
    h.art = std::make_shared<SystemFontArt>();
    h.sound = std::make_shared<Sound>(*this);
    h.analytics = std::make_shared<Analytics>(*this);
    // General requests land in the same list as those of the Data port, so an index into sent
    // follows the order of sending whichever port was used.
    h.server = std::make_shared<ForwardingServer>(
        [this](const std::string& r, const json& m, client::ServerPort::Callback cb) {
          sent.push_back({r, m, std::move(cb)});
        });
    h.data = std::make_shared<Data>(*this);
    h.unlocks = std::make_shared<Unlocks>();
    h.profile = std::make_shared<Profile>(*this);
    h.ads = std::make_shared<Ads>(*this);
    h.platform = std::make_shared<Platform>(*this);
    h.spinner = std::make_shared<CountingSpinner>(spinners);
    h.screens = std::make_shared<Screens>(*this);
    return h;
  }
  // Compares the name alone and ignores the value; tests that care about the value read events
  // directly.
  bool sentEvent(const std::string& name) const {
    for (const auto& [e, v] : events) {
      if (e == name) return true;
    }
    return false;
  }
};

struct Dialogs : ::testing::Test {
  engine::test::Driver driver;
  World world;

  void SetUp() override {
    driver.display();
    driver.input();
    // The host belongs to the class, not to a dialog, so it has to be set anew for the World of
    // each test.
    popupuiClass::setHost(world.host());
  }
  // Dialog groups on the overlay (each request must leave exactly one).
  int dialogGroups() {
    int n = 0;
    for (const auto& c : ed::getOverlay().children()) {
      // The name picks out dialogs among whatever else lies on the overlay, and exists() leaves
      // out groups that have already been removed.
      if (c->name() == "popUpGrp" && c->exists()) ++n;
    }
    return n;
  }
  bool press(const std::string& name) {
    auto obj = driver.findByName(name);
    // A button that is missing or hidden gives false instead of a tap, so ASSERT_TRUE(press(...))
    // also asserts that the player could have seen it.
    if (!obj || !engine::test::Driver::onScreen(*obj)) return false;
    return driver.tap(*obj);
  }
  std::string shownText(const std::string& fragment) {
    // The fragment only finds the object; the result is its whole text. Empty means not found or
    // not on screen, which is how tests check that something is gone.
    auto t = driver.findTextContaining(fragment);
    return t && engine::test::Driver::onScreen(*t) ? t->text() : std::string();
  }
  void snapshot(const std::string& name) {
    // Kept beside the build for the record: build/<preset>/screenshots.
    auto dir =
        std::filesystem::path(PICTORIO_CLIENT_BIN).parent_path().parent_path() / "screenshots";
    std::filesystem::create_directories(dir);
    // Only the writing of the picture is checked; it is not compared with a reference image.
    EXPECT_TRUE(driver.screenshot(dir / ("dialog_" + name + ".png")));
  }
};

TEST(DialogSelection, FirstMatchingRowBuilds) {
  struct Row {
    std::string kind;
    json record;
    PopupBuilder expected;
  };
  // Rows with two flags fix the priority: a quit flag beats okPopUp, startParty beats toPurchase,
  // toPurchase beats okPopUp, and okPopUp beats setting. The kind comes first: outOfLifes ignores
  // startParty in its record, and the last row shows that okPopUp counts for nothing under the
  // kind "settings".
  const std::vector<Row> rows = {
      {"skiplevel", json::object(), PopupBuilder::createSkipLevelPopUp},
      {"outOfLifes",
       {{"startParty", true}, {"fromUserName", "Ann"}},
       PopupBuilder::createOutOfLifesPopUp},
      {"popups", {{"fromLobby", true}}, PopupBuilder::QuitPopUP},
      {"popups", {{"fromParty", true}, {"okPopUp", true}}, PopupBuilder::QuitPopUP},
      {"popups", {{"fromScoreBoard", true}}, PopupBuilder::QuitPopUP},
      {"chat", {{"rid", "r1"}}, PopupBuilder::partyInvite},
      {"popups", {{"startParty", true}, {"toPurchase", true}}, PopupBuilder::startPartyPopup},
      {"popups", {{"toPurchase", true}, {"okPopUp", true}}, PopupBuilder::purchasePopup},
      {"popups", {{"okPopUp", true}, {"setting", true}}, PopupBuilder::okpopup},
      {"popups", {{"setting", true}}, PopupBuilder::popup_setting},
      {"popups", {{"rate_us", true}}, PopupBuilder::rateUs},
      {"popups", {{"login", true}}, PopupBuilder::loginPopUp},
      {"popups", {{"popUpSystem", true}}, PopupBuilder::createPopUpSystem},
      // Only the boolean true counts.
      {"popups", {{"okPopUp", "yes"}, {"setting", 1}}, PopupBuilder::None},
      {"popups", json::object(), PopupBuilder::None},
      {"settings", {{"okPopUp", true}}, PopupBuilder::None},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind + " " + row.record.dump());
    EXPECT_EQ(client::selectBuilder(row.kind, popUpOptions(row.record)), row.expected);
  }
}

TEST_F(Dialogs, OneDialogAtATimeAndTheFactoryStaysCurrent) {
  EXPECT_EQ(popupuiClass::getInstace(), nullptr);
  popupuiClass::createPopUp("popups", json{{"okPopUp", true}, {"text", "first"}});
  ASSERT_NE(popupuiClass::getInstace(), nullptr);
  popupuiClass::createPopUp("popups", json{{"fromLobby", true}});
  popupuiClass::createPopUp("outOfLifes", json{{"fromUserName", "Ann"}});
  // This dialog is opened on the instance instead of through createPopUp, and it too must replace
  // the one before it.
  popupuiClass::getInstace()->blockFriendPopUp(json{{"uid", "P1"}, {"nametoview", "Bob"}});
  popupuiClass::createPopUp("skiplevel");
  popupuiClass::createPopUp("popups", json{{"setting", true}});
  popupuiClass::createPopUp("chat", json{{"fromUserName", "Ann"}});
  driver.step();
  // Seven dialogs were requested without closing any, so a single group proves that each request
  // removed its predecessor.
  EXPECT_EQ(dialogGroups(), 1);
  EXPECT_FALSE(shownText("game invite").empty());
  EXPECT_TRUE(shownText("first").empty());

  // No row matches: an empty group that is still the current dialog.
  popupuiClass::createPopUp("popups", json::object());
  EXPECT_EQ(dialogGroups(), 1);
  // Not even a dimmer is built when no builder matches.
  EXPECT_EQ(popupuiClass::getInstace()->group()->numChildren(), 0u);
  popupuiClass::getInstace()->destroy();
  // Destroying twice must do no harm, and the instance itself survives both calls, so callers can
  // keep using it to open further dialogs.
  popupuiClass::getInstace()->destroy();
  EXPECT_EQ(dialogGroups(), 0);
  EXPECT_NE(popupuiClass::getInstace(), nullptr);
}

TEST_F(Dialogs, DimmerSwallowsEveryTouchBelow) {
  int below = 0;
  auto under = ed::newRect(nullptr, 40, 40, 80, 80);
  under->addTouchListener([&](const engine::input::TouchEvent&) {
    ++below;
    return true;
  });
  under->addTapListener([&](const engine::input::TapEvent&) {
    ++below;
    return true;
  });
  // Proves first that the rectangle does receive touches when nothing covers it; without this, the
  // zero at the end would also hold for a rectangle that is never hit.
  driver.tap(40, 40);
  EXPECT_GT(below, 0);
  below = 0;
  popupuiClass::createPopUp("popups", json{{"fromLobby", true}});  // a small panel
  driver.tap(40, 40);
  // The drag starts over the rectangle and leaves it, so moves and the release are covered as well
  // as plain taps.
  driver.drag(40, 40, 60, 300);
  EXPECT_EQ(below, 0);
}

TEST_F(Dialogs, MessageOkRunsOnlyWithItsFunction) {
  popupuiClass::createPopUp("popups", json{{"okPopUp", true}, {"text", "Hello"}, {"msgg", "m"}});
  ASSERT_TRUE(press("okayup"));
  // Without okFun the tap still plays its sound, but no event is sent and the dialog stays up.
  EXPECT_FALSE(world.sentEvent("general_okpopup"));
  EXPECT_EQ(dialogGroups(), 1);
  EXPECT_EQ(world.sounds, std::vector<std::string>{"ALL_BUTTON"});

  int ran = 0;
  popUpOptions o(json{{"okPopUp", true}, {"text", "Again"}, {"msgg", "update"}});
  // Functions cannot travel in the JSON record, so they are set on the options object after it has
  // been built from the record.
  o.okFun = [&] { ++ran; };
  popupuiClass::createPopUp("popups", o);
  ASSERT_TRUE(press("okayup"));
  EXPECT_EQ(ran, 1);
  ASSERT_EQ(world.events.size(), 1u);
  // The event value is the msgg of the record, which lets the same button report which message was
  // confirmed.
  EXPECT_EQ(world.events[0], (std::pair<std::string, json>{"general_okpopup", "update"}));
  EXPECT_EQ(dialogGroups(), 1);  // the message never closes itself

  // Line breaks and runs of spaces are kept exactly.
  const std::string spaced =
      "There's a new version available for update. \n                 Please";
  popupuiClass::createPopUp("popups", json{{"okPopUp", true}, {"text", spaced}});
  EXPECT_EQ(popupuiClass::getInstace()->textObject()->text(), spaced);
}

TEST_F(Dialogs, DotCycleBelongsToItsText) {
  popupuiClass::createPopUp("popups",
                            json{{"okPopUp", true}, {"text", "Lost"}, {"isDisconnected", true}});
  auto f = popupuiClass::getInstace();
  auto text = f->textObject();
  std::vector<std::string> seen{text->text()};
  for (int i = 0; i < 5; ++i) {
    driver.advance(500);
    seen.push_back(text->text());
  }
  // The first dot is there at once, one more comes every 500 ms, and after four the count returns
  // to one: the fifth text is "Lost." again and the sixth "Lost..".
  EXPECT_EQ(seen, (std::vector<std::string>{"Lost.", "Lost..", "Lost...", "Lost....", "Lost.",
                                            "Lost.."}));
  f->changeText("Reconnecting...");
  EXPECT_EQ(text->text(), "Reconnecting...");
  driver.advance(500);
  // The cycle goes on from the dots in the new text, not from its old count: the last text had two
  // dots, the new one has three, so the next tick shows four.
  EXPECT_EQ(text->text(), "Reconnecting....");

  // A message without dots: changeText adds none.
  popupuiClass::createPopUp("popups", json{{"okPopUp", true}, {"text", "Plain"}});
  // The pointer f is still good after a new request; it now hands out the text of the new dialog.
  auto plain = f->textObject();
  f->changeText("Connected");
  // Four ticks' worth of time, enough to expose a leftover timer from the earlier message.
  driver.advance(2000);
  EXPECT_EQ(plain->text(), "Connected");  // the old cycle ended with its text
  f->destroy();
  // With the dialog destroyed there is no current text to change, so the object still held here
  // must keep its last words.
  f->changeText("Nobody");
  EXPECT_EQ(plain->text(), "Connected");
}

TEST_F(Dialogs, CoinConfirmationDefaultsAndClosesOnlyItself) {
  popupuiClass::createPopUp("popups", json{{"toPurchase", true}, {"text", "Buy?"}});
  // The record has no coins field, so the price falls back to 1000.
  EXPECT_FALSE(shownText("1000").empty());
  ASSERT_TRUE(press("noup"));
  // No noFun was given, so the button closes the dialog without sending an event.
  EXPECT_FALSE(world.sentEvent("purchasepopup_nobtn"));
  EXPECT_EQ(world.sounds.back(), "CLOSE_BTN");
  // The close comes 1 ms later; a dialog opened meanwhile stays.
  popupuiClass::createPopUp("popups", json{{"okPopUp", true}, {"text", "Newer"}});
  // Long enough for the delayed close of the first dialog to fire. It must find its own group gone
  // and leave the newer one alone.
  driver.advance(50);
  EXPECT_EQ(dialogGroups(), 1);
  EXPECT_FALSE(shownText("Newer").empty());

  popupuiClass::createPopUp("popups", json{{"toPurchase", true}, {"coins", 250}});
  EXPECT_FALSE(shownText("250").empty());
  ASSERT_TRUE(press("noup"));
  driver.advance(50);
  EXPECT_EQ(dialogGroups(), 0);
}

TEST_F(Dialogs, QuitAnswersThenClosesItsOwnDialog) {
  popUpOptions o(json{{"fromScoreBoard", true},
                      {"msg",
                       "Do you want to leave the game? You may not get rewards if you "
                       "leave now."}});
  // A Yes that opens another dialog keeps it up.
  o.yesFun = [] { popupuiClass::createPopUp("popups", json{{"okPopUp", true}, {"text", "Left"}}); };
  popupuiClass::createPopUp("popups", o);
  EXPECT_FALSE(shownText("You may not get rewards").empty());
  // The handler opens a dialog while the tap on the old one is still being handled. The quit
  // dialog closes after the handler, so it must close its own group and not whichever is current
  // by then.
  ASSERT_TRUE(press("yesredup"));
  EXPECT_TRUE(world.sentEvent("quitgamepopup_yesbtn"));
  EXPECT_EQ(dialogGroups(), 1);
  EXPECT_FALSE(shownText("Left").empty());

  int no = 0;
  popUpOptions q(json{{"fromLobby", true}});
  q.noFun = [&] { ++no; };
  popupuiClass::createPopUp("popups", q);
  // Without a msg in the record the dialog asks its default question.
  EXPECT_FALSE(shownText("Are you sure you want to quit the game?").empty());
  ASSERT_TRUE(press("nogreenup"));
  EXPECT_EQ(no, 1);
  EXPECT_TRUE(world.sentEvent("quitgamepopup_nobtn"));
  // The quit dialog is gone as soon as the tap returns; unlike the coin confirmation it needs no
  // time to pass.
  EXPECT_EQ(dialogGroups(), 0);
}

TEST_F(Dialogs, LivesCountdownTicksAndStops) {
  world.lifeTimer = {{"minutes", 0}, {"seconds", 2}};
  popupuiClass::createPopUp("outOfLifes");
  auto t = driver.findByName("livesCountdown");
  auto text = std::dynamic_pointer_cast<ed::Text>(t);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(), "00:02");
  driver.advance(1000);
  EXPECT_EQ(text->text(), "00:01");
  // Three more seconds from 00:01 run two steps past zero; the text must stop there and not wrap
  // or go negative.
  driver.advance(3000);
  EXPECT_EQ(text->text(), "00:00");
  EXPECT_TRUE(shownText("invited you").empty());

  world.lifeTimer = false;  // no poll answered yet
  popupuiClass::createPopUp("outOfLifes", json{{"fromUserName", "Alexandrina"}});
  EXPECT_EQ(std::dynamic_pointer_cast<ed::Text>(driver.findByName("livesCountdown"))->text(),
            "00:00");
  // The invitation is made of separate text objects, so the name and the phrases are looked up one
  // by one, and the leading spaces belong to the phrases. The name is shown uncut here.
  EXPECT_EQ(shownText("Alexandrina"), "Alexandrina");
  EXPECT_EQ(shownText("invited"), " invited you to play");
  EXPECT_EQ(shownText("refill hearts"), " Please refill hearts to continue.");
}

TEST_F(Dialogs, CoinRefillsFollowTheReply) {
  // One refill from start to finish: the button tapped, the id sent for it, the reply, and what
  // must follow. An empty lives means that the profile must not be touched.
  struct Row {
    std::string button;
    std::string id;
    json reply;
    std::optional<int> lives;
    std::string message;  // empty: no dialog afterwards
    std::string msgg;
  };
  // Replies fall into three groups. The string "NC" means too few coins and brings up a message;
  // an error or a code other than 200 just closes the confirmation; anything else grants, 1 life
  // for "one" and 5 for "two", even if the reply is an empty object.
  const std::vector<Row> rows = {
      {"refill_oneup", "one", json::object(), 1, "You have a life enjoy..!", "Got_oneLIfe"},
      {"refill_allup", "two", json{{"coins", 10}}, 5, "You have a life enjoy..!", "got_fullLives"},
      {"refill_oneup", "one", "NC", std::nullopt,
       "You don't have enough coins to purchase this item", "not_enough_coins"},
      {"refill_allup", "two", json{{"code", 500}, {"error", "db"}}, std::nullopt, "", ""},
      // code 200 is an answer like any other; only another code or an `error` refuses.
      {"refill_allup", "two", json{{"code", 200}}, 5, "You have a life enjoy..!", "got_fullLives"},
      {"refill_oneup", "one", json{{"code", 503}}, std::nullopt, "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.button + " " + row.reply.dump());
    // Clears the records of the previous row, so that sent[0] and the last event belong to this
    // one. The assignment keeps the object in place, and the host is built again over the new
    // contents.
    world = World{};
    popupuiClass::setHost(world.host());
    popupuiClass::createPopUp("outOfLifes");
    ASSERT_TRUE(press(row.button));
    EXPECT_FALSE(shownText("purchase  a  life").empty());
    // A full refill costs 500 and a single life 100.
    EXPECT_FALSE(shownText(row.id == "two" ? "500" : "100").empty());
    ASSERT_TRUE(press("yesup"));
    EXPECT_EQ(world.sounds.back(), "SHOP_BUY");
    ASSERT_EQ(world.sent.size(), 1u);
    EXPECT_EQ(world.sent[0].route, "connector.gameHandler.reduceCoinsForLife");
    EXPECT_EQ(world.sent[0].body, json(row.id));  // a bare string, not an object
    EXPECT_EQ(dialogGroups(), 1);                 // the confirmation waits for the reply
    world.sent[0].reply(row.reply);
    EXPECT_EQ(world.lives, row.lives);
    if (row.message.empty()) {
      EXPECT_EQ(dialogGroups(), 0);
      continue;
    }
    // The first 12 characters find the message, then the whole text is compared.
    EXPECT_EQ(shownText(row.message.substr(0, 12)), row.message);
    ASSERT_TRUE(press("okayup"));
    EXPECT_EQ(world.events.back(), (std::pair<std::string, json>{"general_okpopup", row.msgg}));
    // OK closes this message, unlike a plain one, so the refill must have passed a function that
    // does it.
    EXPECT_EQ(dialogGroups(), 0);
  }

  // Refill one answered No: no dialog, no request.
  world = World{};
  popupuiClass::setHost(world.host());
  popupuiClass::createPopUp("outOfLifes");
  ASSERT_TRUE(press("refill_oneup"));
  ASSERT_TRUE(press("noup"));
  // The confirmation closes a moment after the tap, so time has to pass before counting.
  driver.advance(50);
  EXPECT_EQ(dialogGroups(), 0);
  EXPECT_TRUE(world.sent.empty());
}

TEST_F(Dialogs, AdRefillGrantsOneLifeOrLeavesTheDialog) {
  world.ad->succeed = false;
  popupuiClass::createPopUp("outOfLifes");
  ASSERT_TRUE(press("rewardedad2up"));
  EXPECT_FALSE(world.outside);
  EXPECT_TRUE(world.sent.empty());
  // A failed ad leaves the dialog up with its buttons, which is what makes the second try below
  // possible.
  EXPECT_EQ(dialogGroups(), 1);
  EXPECT_TRUE(world.sentEvent("mainmenuscene_outoflifes_rewaardbtn"));

  world.ad->succeed = true;
  ASSERT_TRUE(press("rewardedad2up"));
  ASSERT_EQ(world.sent.size(), 1u);
  // The ad path skips the coin confirmation and sends its request at once, with an id of its own;
  // the reply then grants one life.
  EXPECT_EQ(world.sent[0].body, json("three"));
  world.sent[0].reply(json{{"coins", 3}});
  EXPECT_EQ(world.lives, 1);
  EXPECT_EQ(shownText("enjoy"), "You have a life enjoy..!");
}

TEST_F(Dialogs, LateReplyLeavesTheNewerDialogUp) {
  popupuiClass::createPopUp("outOfLifes");
  ASSERT_TRUE(press("refill_allup"));
  ASSERT_TRUE(press("yesup"));
  // The link drops: the reconnection message replaces the confirmation.
  popupuiClass::createPopUp(
      "popups",
      json{{"okPopUp", true}, {"text", "Oops! Connection Lost."}, {"isDisconnected", true}});
  world.sent[0].reply(json::object());
  // The refill was paid for, so the lives are stored even though its dialog is gone; only the
  // success message is dropped, to keep the reconnection notice on screen.
  EXPECT_EQ(world.lives, 5);
  EXPECT_EQ(dialogGroups(), 1);
  EXPECT_FALSE(shownText("Connection Lost").empty());
}

TEST_F(Dialogs, SkipLevelWithEachReplyForm) {
  // Counts over all four openings below, to show at the end that only the successful reply ran it.
  int callBacks = 0;
  auto open = [&] {
    // Each opening starts with empty logs, so sent[0] and the expected sequences refer to the
    // current dialog alone.
    world.calls.clear();
    world.sent.clear();
    popUpOptions o;
    o.callBack = [&] {
      ++callBacks;
      world.calls.push_back("callBack");
    };
    popupuiClass::createPopUp("skiplevel", o);
  };
  open();
  EXPECT_FALSE(shownText("skip").empty());
  EXPECT_EQ(shownText("level 7"), "level 7");
  EXPECT_EQ(shownText("700"), "700");
  ASSERT_TRUE(press("yesup"));
  EXPECT_EQ(world.sounds.back(), "SHOP_BUY");
  EXPECT_EQ(world.spinners, 1);
  // Yes hides the buttons while the request is pending, so it cannot be sent or cancelled a second
  // time.
  EXPECT_FALSE(engine::test::Driver::onScreen(*driver.findByName("noup")));
  ASSERT_EQ(world.sent.size(), 1u);
  EXPECT_EQ(world.sent[0].body, (json{{"uid", "G42"}}));
  // The reply for too few coins has another form here than in the refills: an object with msg "N"
  // instead of the string "NC".
  world.sent[0].reply(json{{"msg", "N"}});
  EXPECT_EQ(world.spinners, 0);
  EXPECT_TRUE(world.coins.is_null());
  EXPECT_EQ(shownText("enough coins"), "You don't have enough coins to purchase this item");
  ASSERT_TRUE(press("okayup"));
  EXPECT_EQ(world.calls, (std::vector<std::string>{"disableMenu", "skipOn", "enableMenu"}));
  EXPECT_EQ(dialogGroups(), 0);

  open();
  ASSERT_TRUE(press("yesup"));
  world.sent[0].reply(json{{"level", 8}, {"coins", 300}});
  // On success the level display is updated and the coins stored before callBack runs; the coin
  // display follows, and the skip button is switched off. The menu is not enabled in this
  // sequence.
  EXPECT_EQ(world.calls, (std::vector<std::string>{"disableMenu", "updateLevel", "setCoinsCount",
                                                   "callBack", "updateCoinsCount", "skipOff"}));
  EXPECT_EQ(world.coins, 300);
  EXPECT_EQ(dialogGroups(), 0);

  // A failed request counts as failure: nothing granted, the buttons come back.
  open();
  ASSERT_TRUE(press("yesup"));
  world.sent[0].reply(json{{"code", 500}});
  EXPECT_EQ(world.calls, (std::vector<std::string>{"disableMenu", "skipOn", "enableMenu"}));
  EXPECT_EQ(callBacks, 1);

  open();
  ASSERT_TRUE(press("noup"));
  EXPECT_TRUE(world.sentEvent("mainmenuscene_skiplevel_nobtn"));
  // Only enableMenu appears: disabling the menu is part of pressing Yes, not of opening the
  // dialog.
  EXPECT_EQ(world.calls, (std::vector<std::string>{"enableMenu"}));
  EXPECT_EQ(dialogGroups(), 0);
}

TEST_F(Dialogs, SettingsSwitchStoresAndMutes) {
  world.audio = false;
  popupuiClass::createPopUp("popups", json{{"setting", true}});
  EXPECT_EQ(world.sounds, std::vector<std::string>{"ALL_BUTTON"});
  auto on = driver.findByName("switch_on");
  auto off = driver.findByName("switch_off");
  // Both switch images exist from the start and one of them is hidden, so finding one by name says
  // nothing; visibility has to be asked for separately.
  EXPECT_FALSE(engine::test::Driver::onScreen(*on));
  ASSERT_TRUE(engine::test::Driver::onScreen(*off));
  // The visible image shows the current state, so tapping "off" turns the sound on. The store and
  // the mute call must change together.
  driver.tap(*off);
  EXPECT_TRUE(world.audio);
  EXPECT_EQ(world.calls, std::vector<std::string>{"unMuteAll"});
  EXPECT_TRUE(engine::test::Driver::onScreen(*on));
  driver.tap(*on);
  EXPECT_FALSE(world.audio);
  EXPECT_EQ(world.calls.back(), "muteAll");
  ASSERT_TRUE(press("closeup"));
  EXPECT_EQ(dialogGroups(), 0);
}

TEST_F(Dialogs, UnblockingRebuildsTheList) {
  world.friends = {
      {"friends", json::array()},
      {"blocked",
       {{{"uid", "P1"}, {"nametoview", "Ann"}}, {{"uid", "P2"}, {"nametoview", "Bob"}}}}};
  popupuiClass::createPopUp("popups", json{{"setting", true}});
  ASSERT_TRUE(press("blockedplayersbuttonup"));
  EXPECT_EQ(shownText("1.  "), "1.  Ann");
  EXPECT_EQ(shownText("2.  "), "2.  Bob");
  // Each entry has a button with this name; the tap reaches the first one, hence the request for
  // P1.
  ASSERT_TRUE(press("unblock_buttonup"));
  EXPECT_EQ(world.spinners, 1);
  ASSERT_EQ(world.sent.size(), 1u);
  EXPECT_EQ(world.sent[0].route, "connector.friendsHandler.removeBlockFriend");
  EXPECT_EQ(world.sent[0].body, (json{{"f_UID", "P1"}}));
  world.sent[0].reply(json{{"f_UID", "P1"}});
  EXPECT_EQ(world.spinners, 0);
  EXPECT_EQ(world.friends["blocked"].size(), 1u);
  // Entries are numbered by position, so Bob moves from 2 to 1 once Ann is gone from the store.
  EXPECT_EQ(shownText("1.  "), "1.  Bob");
  EXPECT_TRUE(shownText("2.  ").empty());

  // A reply without f_UID changes nothing; the list is built again all the same.
  ASSERT_TRUE(press("unblock_buttonup"));
  world.sent[1].reply(json::object());
  EXPECT_EQ(shownText("1.  "), "1.  Bob");
  ASSERT_TRUE(press("unblock_buttonup"));
  world.sent[2].reply(json{{"f_UID", "P2"}});
  EXPECT_TRUE(world.friends["blocked"].empty());
  EXPECT_TRUE(shownText("1.  ").empty());
  // An empty list still shows its screen: the top bar stays although no entry is left.
  EXPECT_NE(driver.findByName("blockedplayerstopbar"), nullptr);
}

TEST_F(Dialogs, BlockAndUnfriendEditTheFriendsStore) {
  world.friends = {{"friends", {{{"uid", "P1"}, {"nametoview", "Alexandrina"}}, {{"uid", "P3"}}}},
                   {"blocked", {{{"uid", "P1"}}}}};
  // The comma makes sure that a dialog has been requested before the instance is fetched, since
  // there is no instance until the first request.
  auto* f = (popupuiClass::createPopUp("popups", json::object()), popupuiClass::getInstace());
  f->blockFriendPopUp(json{{"uid", "P1"}, {"nametoview", "Alexandrina"}});
  EXPECT_EQ(shownText("Alexandri"), "Alexandri..");
  ASSERT_TRUE(press("yesup"));
  ASSERT_EQ(world.sent.size(), 1u);
  EXPECT_EQ(world.sent[0].route, "connector.friendsHandler.blockFriend");
  // The block reply names the player in uid, whereas the unfriend and unblock replies use f_UID;
  // each handler must look for its own key.
  world.sent[0].reply(json{{"uid", "P1"}, {"nametoview", "Alexandrina"}});
  EXPECT_EQ(world.friends["friends"].size(), 1u);
  EXPECT_EQ(world.friends["blocked"].size(), 1u);  // already there: not added twice
  // The friends screen is rebuilt in this order: old content removed, transition, then the new
  // list.
  EXPECT_EQ(world.calls, (std::vector<std::string>{"removeMainGrp", "transition", "friends_list"}));
  EXPECT_EQ(dialogGroups(), 0);

  world.calls.clear();
  // This record has no nametoview, and the dialog must still open with working buttons.
  f->unFriendPopUp(json{{"uid", "P3"}});
  ASSERT_TRUE(press("yesup"));
  world.sent[1].reply(json::object());  // no f_UID: the dialog stays with its buttons
  EXPECT_EQ(dialogGroups(), 1);
  EXPECT_TRUE(world.calls.empty());
  // The same dialog sends a second request after the incomplete reply, so the player can retry
  // without reopening it.
  ASSERT_TRUE(press("yesup"));
  world.sent[2].reply(json{{"f_UID", "P3"}});
  EXPECT_TRUE(world.friends["friends"].empty());
  EXPECT_EQ(dialogGroups(), 0);

  f->unFriendPopUp(json{{"uid", "P9"}, {"nametoview", "Zed"}});
  ASSERT_TRUE(press("noup"));
  EXPECT_TRUE(world.sentEvent("unFriend_nobtn"));
  EXPECT_EQ(world.calls.back(), "showTextFeild");
}

TEST_F(Dialogs, PartyInviteAndStartParty) {
  // The chat field is hidden and shown only through the chat panel, so the panel has to count as
  // open for the calls to appear.
  world.chatUp = true;
  int accepted = 0;
  popUpOptions invite(json{{"rid", "r9"}, {"fromUserName", "Ann"}});
  invite.yesFun = [&] { ++accepted; };
  popupuiClass::createPopUp("chat", invite);
  EXPECT_EQ(world.calls, std::vector<std::string>{"fieldHidden"});
  EXPECT_EQ(shownText("Ann"), "Ann");
  ASSERT_TRUE(press("acceptbuttonup"));
  EXPECT_EQ(accepted, 1);
  EXPECT_EQ(world.calls.back(), "fieldShown");
  EXPECT_TRUE(world.sentEvent("partyinvite_accept"));

  // Starts empty, so that a function that was not called differs from one called with false.
  std::optional<bool> random;
  popUpOptions start(json{{"startParty", true}});
  start.yesFun = [&](bool flag) { random = flag; };
  popupuiClass::createPopUp("popups", start);
  auto box = driver.findByName("randomcheckbox");
  // Two taps bring the box back to unchecked, and Yes must then pass false. The tick is created
  // and removed with the state, which is why the test looks for its presence and not its
  // visibility.
  driver.tap(*box);
  EXPECT_NE(driver.findByName("reporttick"), nullptr);
  driver.tap(*box);
  EXPECT_EQ(driver.findByName("reporttick"), nullptr);
  ASSERT_TRUE(press("yesredup"));
  EXPECT_EQ(random, false);
}

TEST_F(Dialogs, RateUsByPlatform) {
  int cb = 0;
  popUpOptions o(json{{"rate_us", true}});
  o.callBack = [&] { ++cb; };
  popupuiClass::createPopUp("popups", o);
  EXPECT_EQ(shownText("rating"), "Support us by rating");
  EXPECT_EQ(driver.findByName("Never_up"), nullptr);
  ASSERT_TRUE(press("later_up"));
  EXPECT_EQ(cb, 1);
  EXPECT_FALSE(world.neverRate);

  // The platform is asked when a dialog is built, so changing the flag affects the next request:
  // another headline and a Never button.
  world.ios = true;
  popupuiClass::createPopUp("popups", o);
  EXPECT_EQ(shownText("rating"), "Show your support by rating us");
  ASSERT_TRUE(press("Never_up"));
  EXPECT_TRUE(world.neverRate);
  // Never runs callBack just as Later does; the stored flag is the difference between them.
  EXPECT_EQ(cb, 2);
  EXPECT_TRUE(world.sentEvent("rateUs_neverBtn"));
}

TEST_F(Dialogs, ScreenshotOfEachKind) {
  // The real atlases and font, for the record.
  client::textureManager textures(driver.runtime());
  struct RealArt : client::NullArtPort {
    explicit RealArt(client::textureManager& t) : textures(t) {}
    client::textureManager& textures;
    std::shared_ptr<ed::DisplayObject> image(ed::Group& parent, const std::string& atlas,
                                             const std::string& frame) override {
      auto texture = textures.getTexture(atlas);
      // The frame is checked before an image is made, so a missing atlas or frame gives a null
      // picture instead of a failed creation.
      if (!texture || !texture->getFrameIndex(frame)) return nullptr;
      client::ImageRectOptions o;
      o.texture = texture;
      o.frame = frame;
      o.parent = parent.shared_from_this();
      return textures.display.newImageRect(o);
    }
    std::string fontFile() override { return textures.getFontFileName("ExtraBold").value_or(""); }
  };
  auto host = world.host();
  // Only the art is exchanged; the other ports still record into World. SetUp has already
  // installed a host with the plain art, so this one must be set before the first dialog opens.
  host.art = std::make_shared<RealArt>(textures);
  popupuiClass::setHost(host);
  world.lifeTimer = {{"minutes", 4}, {"seconds", 2}};
  world.friends = {{"blocked", {{{"uid", "P1"}, {"nametoview", "Ann"}}}}};
  // The first string becomes part of the picture's file name; the pair after it is the kind and
  // record of the request.
  const std::vector<std::pair<std::string, std::pair<std::string, json>>> kinds = {
      {"message",
       {"popups",
        {{"okPopUp", true},
         {"headLinetext", "Update Available!"},
         {"text", "There's a new version available for update."}}}},
      {"confirmation", {"popups", {{"toPurchase", true}, {"text", "Buy this?"}, {"coins", 500}}}},
      {"quit", {"popups", {{"fromLobby", true}}}},
      {"outOfLifes", {"outOfLifes", json::object()}},
      {"outOfLifes_invited", {"outOfLifes", {{"fromUserName", "Ann"}}}},
      {"skiplevel", {"skiplevel", json::object()}},
      {"partyInvite", {"chat", {{"fromUserName", "Ann"}}}},
      {"startParty", {"popups", {{"startParty", true}}}},
      {"settings", {"popups", {{"setting", true}}}},
      {"rateUs", {"popups", {{"rate_us", true}}}},
      {"login", {"popups", {{"login", true}}}},
  };
  for (const auto& [name, request] : kinds) {
    popupuiClass::createPopUp(request.first, popUpOptions(request.second));
    driver.step();
    snapshot(name);
  }
  // The block dialog and the list of blocked players have no row above because a kind and a record
  // alone do not open them: one needs a call on the instance, the other a tap in the settings.
  popupuiClass::getInstace()->blockFriendPopUp(json{{"uid", "P1"}, {"nametoview", "Bob"}});
  snapshot("block");
  popupuiClass::createPopUp("popups", json{{"setting", true}});
  press("blockedplayersbuttonup");
  snapshot("blockedPlayers");
}

}  // namespace
