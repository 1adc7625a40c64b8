/*
 * Walks the promo decider through its steps: popUp1 for the register image, popUp3 for the share
 * image, and the rate-us prompt as the other outcome. The fixture plays the decider's neighbours
 * with small port classes that answer from its fields and record into events and calls, so a test
 * sets fields, runs a step and compares the records. Steps follow one another by timer, which is
 * why the driver is advanced between them. The host, the current instance and popIsActive are
 * shared state, and SetUp installs a new host and clears the flag.
 */
#include <gtest/gtest.h>

#include <engine/plugins/providers/ShareSheet.hpp>
#include <engine/storage/Preferences.hpp>
#include <filesystem>
#include <fstream>
#include <string>
#include <testing/Driver.hpp>
#include <vector>

#include "scripts/class/popUpDecider.hpp"

namespace {

using client::popUpDecider;
using nlohmann::json;

// The defaults describe a returning player without a linked account whose menu is alone, the case
// in which decidingFunc shows the register image.
struct Promo : ::testing::Test {
  engine::test::Driver driver;
  std::vector<std::pair<std::string, json>> events;
  std::vector<std::string> calls;
  json file = json::object();
  bool newUser = false;
  bool linked = false;
  bool menuAlone = true;
  bool shareToday = true;
  int sessions = 2;
  int draw = 1;  // what the random draw answers
  double clock = 10000;
  double shownAt = 0;

  // The neighbours, recorded into the fields above.
  struct Analytics : client::NullAnalyticsPort {
    Promo& t;
    explicit Analytics(Promo& owner) : t(owner) {}
    // Keeps the order of the events, so events.back() is the latest one.
    void buttonPress(const std::string& e, const json& v) override { t.events.emplace_back(e, v); }
  };
  struct Profile : client::NullProfilePort {
    Promo& t;
    explicit Profile(Promo& owner) : t(owner) {}
    json getAllPopUpsFile() override { return t.file; }
    bool getnewUserOrNot() override { return t.newUser; }
    bool isLoggedinUser() override { return t.linked; }
    double getPopUpShownTimer() override { return t.shownAt; }
    // Stores the fixture's clock, not real time, so a test can compare the recorded value exactly.
    void setPopUpShownTimer() override { t.shownAt = t.clock; }
    bool getShareGameToday() override { return t.shareToday; }
    int getSessionCountToday() override { return t.sessions; }
    void setFaceNGmailIsLive(bool on) override {
      t.calls.push_back(on ? "outsideOn" : "outsideOff");
    }
  };
  struct Screens : client::NullDeciderScreens {
    Promo& t;
    explicit Screens(Promo& owner) : t(owner) {}
    // True lets the images come up; false makes decidingFunc turn to the rate-us prompt, as the
    // end of the share test checks.
    bool isOtherSceneExist() override { return t.menuAlone; }
    bool levelMapUp() override { return true; }
    void showRateUs() override { t.calls.push_back("showRateUs"); }
    void openLogin(const std::string& msg, std::function<void()> cb) override {
      t.calls.push_back("login " + msg);
      // Kept instead of run, so a test can look at the state while the login is still open.
      t.loginCb = std::move(cb);
    }
  };
  struct Art : client::NullArtPort {
    Promo& t;
    explicit Art(Promo& owner) : t(owner) {}
    // Looks at four signature bytes and then answers a fixed 10 by 20. A file that cannot be read
    // leaves zeros in head and therefore throws as well.
    json getPngInfo(const std::string& name) override {
      std::ifstream in(t.docs() / name, std::ios::binary);
      std::string head(4, '\0');
      in.read(head.data(), 4);
      if (head != "\x89PNG") throw std::runtime_error("pngLib only works on PNG files");
      return json{{"width", 10}, {"height", 20}};
    }
  };
  struct Platform : client::NullPlatformPort {
    Promo& t;
    explicit Platform(Promo& owner) : t(owner) {}
    void share(const std::string& service, const std::string& msg, const std::string&,
               std::function<void()> done) override {
      t.calls.push_back("share " + service + " " + msg);
      // Runs at once, so a single tap records the call before the share, the share and the call
      // after it.
      done();
    }
  };
  struct Chance : client::NullRandomClock {
    Promo& t;
    explicit Chance(Promo& owner) : t(owner) {}
    // Clamping keeps the answer within the range asked for, so a draw of 100 returns the upper
    // bound whatever it is.
    int random(int lo, int hi) override { return std::clamp(t.draw, lo, hi); }
    double now() override { return t.clock; }
  };

  void SetUp() override {
    driver.display();
    driver.input();
    client::DeciderHost h;
    h.analytics = std::make_shared<Analytics>(*this);
    h.profile = std::make_shared<Profile>(*this);
    h.screens = std::make_shared<Screens>(*this);
    h.art = std::make_shared<Art>(*this);
    h.platform = std::make_shared<Platform>(*this);
    h.chance = std::make_shared<Chance>(*this);
    // The ports refer to this fixture, so the host must be set anew for each test and before a
    // decider is created.
    popUpDecider::setHost(h);
    client::popIsActive = false;
  }
  std::function<void()> loginCb;

  std::filesystem::path docs() { return engine::storage::documentsDir(driver.runtime()); }
  void writeImage(const std::string& name, bool png = true) {
    auto path = docs() / name;
    std::filesystem::create_directories(path.parent_path());
    if (png) {
      // 200 pixels are 10 * 20, the same size that Art reports.
      engine::test::writePng(path, 10, 20, std::vector<std::uint32_t>(200, 0xffff0000u));
    } else {
      std::ofstream(path) << "<html>not an image</html>";
    }
  }
  bool sent(const std::string& name) {
    for (auto& [e, v] : events) {
      if (e == name) return true;
    }
    return false;
  }
  json fromLoading() { return json{{"group", true}, {"fromLoadingScene", true}}; }
};

TEST_F(Promo, InstanceLifecycle) {
  // The instance is empty until create, which makes the returned decider the current one. destroy
  // clears it again even though d still holds the object.
  EXPECT_EQ(popUpDecider::getInstance(), nullptr);
  auto d = popUpDecider::create(fromLoading());
  ASSERT_EQ(popUpDecider::getInstance(), d.get());
  EXPECT_TRUE(d->isPopUpBeingShown());
  EXPECT_TRUE(sent("popUpSystem_at_session_start"));
  d->destroy();
  EXPECT_EQ(popUpDecider::getInstance(), nullptr);
}

TEST_F(Promo, VariantChoice) {
  auto d = popUpDecider::create();
  // One variant: that one, whatever its key.
  EXPECT_EQ(d->variantName(json{{"reg7", {{"name", "a"}, {"link", "L"}}}}),
            (json{{"variantName", "a"}, {"link", "L"}}));
  // The draw counts from one through the variants in key order, so 2 picks v2.
  draw = 2;
  EXPECT_EQ(d->variantName(json{{"v1", {{"name", "a"}}}, {"v2", {{"name", "b"}}}})["variantName"],
            "b");
  // A single variant without a name gives false, just like an empty section, so a caller has one
  // value to check for.
  EXPECT_EQ(d->variantName(json{{"v1", {{"link", "x"}}}}), json(false));
  EXPECT_EQ(d->variantName(json::object()), json(false));
}

TEST_F(Promo, MissingOrBrokenImageIsSkipped) {
  for (bool present : {false, true}) {
    SCOPED_TRACE(present ? "not a png" : "missing");
    file = {{"register", {{"r1", {{"name", "check"}, {"link", "L"}}}}}};
    // The file has the expected name but holds HTML text, so it passes a check for existence and
    // fails on its signature.
    if (present) writeImage("register/check.png", false);
    draw = 31;  // the share step then ends the sequence quietly
    auto d = popUpDecider::create(fromLoading());
    d->popUp1();
    EXPECT_FALSE(client::popIsActive);
    EXPECT_TRUE(d->isPopUp1Shown);  // the sequence went on at once
    EXPECT_FALSE(sent("showPopUp_popUpSystem"));
    // The following steps run by timer. The first wait lets the share step happen and the second
    // lets the sequence end.
    driver.advance(600);
    EXPECT_TRUE(d->isPopUp3Shown);  // no share section: a low draw, the step is done
    driver.advance(600);
    EXPECT_TRUE(calls.empty());  // both done: no rate-us
    d->destroy();
  }
}

TEST_F(Promo, ImageClosesThroughItsCloseFunctionAndGoesOn) {
  file = {{"register", {{"r1", {{"name", "check"}, {"link", "L"}}}}}};
  writeImage("register/check.png");
  auto d = popUpDecider::create(fromLoading());
  // Starts the whole sequence, with the image coming up by timer. The touch test calls popUp1
  // directly and finds its image without advancing.
  d->decidingFunc();
  driver.advance(600);
  ASSERT_TRUE(client::popIsActive);
  EXPECT_TRUE(sent("showPopUp_popUpSystem"));
  EXPECT_EQ(events.back().second["popUpFrom"], "popUp from session start");
  EXPECT_EQ(events.back().second["fileName"], "register/check.png");
  auto img = driver.findByName("promoImage");
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width(), 20);  // twice the pixel size
  // The back key runs the close function.
  ASSERT_TRUE(d->_destroyCallBack);
  // Copied first so that the function stays alive even if running it empties the member.
  auto close = d->_destroyCallBack;
  close();
  EXPECT_FALSE(client::popIsActive);
  EXPECT_TRUE(sent("closeBtn_popUpSystem"));
  EXPECT_TRUE(d->isPopUp1Shown);
  EXPECT_EQ(driver.findByName("promoImage"), nullptr);
}

TEST_F(Promo, RegisterTouchOpensTheLogin) {
  file = {{"register", {{"r1", {{"name", "check"}}}}}};
  writeImage("register/check.png");
  auto d = popUpDecider::create(fromLoading());
  d->popUp1();
  auto img = driver.findByName("promoImage");
  ASSERT_TRUE(img);
  driver.tap(*img);
  EXPECT_TRUE(sent("onClick_popUpSystem"));
  EXPECT_EQ(calls, std::vector<std::string>{"login LOGIN TO GET UNLIMITED FUN!"});
  // The image is already gone when the login is up, so the two never hold the screen together.
  EXPECT_FALSE(client::popIsActive);
  EXPECT_FALSE(d->_destroyCallBack);  // the back key closes nothing now
  ASSERT_TRUE(loginCb);
  // Plays the login closing, after which the register step counts as done.
  loginCb();
  EXPECT_TRUE(d->isPopUp1Shown);
}

TEST_F(Promo, ShareStepDrawsAndFallsBack) {
  file = {{"shareGame", {{"s1", {{"name", "share"}}}}}};
  auto d = popUpDecider::create(fromLoading());
  // Marks the register step as done so that popUp3 is the only one left to decide.
  d->isPopUp1Shown = true;
  // Without prob the draw tops out at 40: never the share prompt.
  draw = 100;
  d->popUp3();
  // A high draw without an image leaves the step open, so popUp3 can run again below.
  EXPECT_FALSE(d->isPopUp3Shown);
  EXPECT_FALSE(sent("showPopUp_popUpSystem"));
  // A low draw marks the step done; with both done the sequence ends without the rate-us.
  draw = 5;
  d->popUp3();
  EXPECT_TRUE(d->isPopUp3Shown);
  driver.advance(1200);
  EXPECT_TRUE(calls.empty());

  // From the main menu with a high prob the share image shows; a touch opens the share sheet.
  writeImage("shareGame/share.png");
  // The draw is still 5, and the step is already marked done. With fromMain, a prob of 95 and the
  // image now on disk, the image shows all the same.
  d->popUp3(json{{"fromMain", true}, {"prob", 95}});
  auto img = driver.findByName("promoImage");
  ASSERT_TRUE(img);
  driver.tap(*img);
  EXPECT_EQ(calls,
            (std::vector<std::string>{"outsideOn", "share facebook Hi there!", "outsideOff"}));
  EXPECT_TRUE(client::popIsActive);  // the image stays up

  // The main menu is not alone (or the player is new): the rate-us decision instead.
  d->destroy();
  // The earlier share entries would otherwise spoil the exact comparison below.
  calls.clear();
  menuAlone = false;
  auto e = popUpDecider::create(fromLoading());
  e->decidingFunc();
  driver.advance(600);
  EXPECT_EQ(calls, std::vector<std::string>{"showRateUs"});
}

TEST_F(Promo, GameOverDeciderWaitsFifteenMinutes) {
  file = {{"shareGame", {{"s1", {{"name", "share"}}}}}};
  auto d = popUpDecider::create(json{{"group", true}, {"fromEndGame", true}});
  EXPECT_TRUE(sent("popUpSystem_from_EndGame"));
  // The limit is 15 * 60 = 900 seconds. An image shown 100 seconds ago is too recent, while the
  // 1000 seconds set further down are enough.
  shownAt = clock - 100;
  d->popUp3();
  EXPECT_TRUE(d->isPopUp3Shown);  // too soon: skipped
  // Reopens the step so that the second call is decided by the time and the draw alone.
  d->isPopUp3Shown = false;
  shownAt = clock - 1000;
  draw = 35;
  d->popUp3();
  EXPECT_EQ(shownAt, clock);  // a draw below 90 records the time
}

// The app's share step: the platform's sheet for the service, reporting back when it closes.
TEST_F(Promo, TheAppSharesThroughTheShareSheet) {
  auto& sheet = driver.runtime().service<engine::providers::ShareSheet>();
  engine::providers::Answer closesLater;
  // Keeps the sheet open for 500 ms, so the test can tell opening it from the report that it
  // closed.
  closesLater.delayMs = 500;
  sheet.script().answers["socialPopup"] = closesLater;
  bool closed = false;
  // The port is a temporary that ends with this statement, while the callback comes 500 ms later,
  // so the pending share must not depend on the port.
  client::AppPlatformPort().share("facebook", "Hi there!", "https://store.example/app",
                                  [&] { closed = true; });
  ASSERT_EQ(sheet.calls().size(), 1u);
  EXPECT_EQ(sheet.calls()[0], "socialPopup:facebook:Hi there!:https://store.example/app");
  EXPECT_FALSE(closed);
  // Passes the 500 ms of the scripted answer, after which the callback must have run.
  driver.advance(600);
  EXPECT_TRUE(closed);
}

}  // namespace
