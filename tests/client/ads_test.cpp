/*
 * Runs the client's ad wrappers against scripted ad networks on a virtual clock and checks which
 * callback ends a request, how often and when. The fixture gives every wrapper a host whose find
 * hook looks the others up by key, so one wrapper can pass a request on to the next. A fixture
 * test calls start() first, scripts a placement if it needs to, calls a show method, advances the
 * clock and then reads outcomes and blockersUp. The last two tests leave the wrappers out and look
 * at the cover and the touch blocker on a driven display.
 */
#include <gtest/gtest.h>

#include <engine/core/Runtime.hpp>
#include <engine/plugins/ads/AppLovin.hpp>
#include <engine/plugins/ads/UnityAds.hpp>
#include <map>
#include <memory>
#include <string>
#include <testing/Driver.hpp>
#include <vector>

#include "scripts/class/Admob.hpp"
#include "scripts/class/Applovin.hpp"
#include "scripts/class/unityAds.hpp"
#include "scripts/class/vungle.hpp"
#include "support/TestRuntime.hpp"

namespace {

using engine::ads::AdScript;

struct AdsFixture : ::testing::Test {
  // Declared before the wrappers, so that it is destroyed after them even if TearDown has not run.
  std::unique_ptr<engine::Runtime> rt;
  // Borrowed pointers; the unique_ptr members below own the wrappers.
  std::map<std::string, client::AdWrapperBase*> byKey;
  std::unique_ptr<client::Admob> admob;
  std::unique_ptr<client::Applovin> applovin;
  std::unique_ptr<client::vungle> vungleAds;
  std::unique_ptr<client::unityAds> unity;
  // ok() and fail() push one entry to outcomes and one to values. Tests clear outcomes alone, so
  // an index matches in both only until the first clear.
  std::vector<std::string> outcomes;
  std::vector<nlohmann::json> values;
  // Blockers up at this moment, not a running total. A second one would show as 2 and a double
  // removal as -1, so the equality checks catch both.
  int blockersUp = 0;
  bool outsideActivity = false;

  // The runtime has to exist before AdHost::fromRuntime(), and the hooks have to be replaced
  // before the host goes to the wrappers' constructors.
  void start(std::string environment = "device") {
    engine::RuntimeOptions o;
    o.virtualClock = true;
    o.environment = environment;
    o.dataDir = std::filesystem::temp_directory_path() / "pictorio-ads-test";
    rt = std::make_unique<engine::Runtime>(o);
    client::AdHost host = client::AdHost::fromRuntime();
    // Looks in byKey when it is called, not when the host is built, so admob, made first, can
    // still reach unity, made last. An unknown key gives null.
    host.find = [this](const std::string& key) -> client::AdWrapperBase* {
      auto it = byKey.find(key);
      return it == byKey.end() ? nullptr : it->second;
    };
    host.setOutsideActivity = [this](bool on) { outsideActivity = on; };
    host.putUpBlocker = [this] {
      ++blockersUp;
      return std::function<void()>([this] { --blockersUp; });
    };
    host.currentSceneName = [] { return std::string("scripts.scenes.MainmenuScene"); };
    admob = std::make_unique<client::Admob>(host);
    byKey["AD_MOB"] = admob.get();
    applovin = std::make_unique<client::Applovin>(host);
    byKey["APPLOVIN"] = applovin.get();
    vungleAds = std::make_unique<client::vungle>(host);
    byKey["VUNGLE"] = vungleAds.get();
    unity = std::make_unique<client::unityAds>(host);
    byKey["UNITYADS"] = unity.get();
    rt->advance(50);  // the networks report "init"
  }
  // Wrappers go before the runtime whose services they use. Tests that loop call this by hand
  // after each round and gtest calls it once more; resetting an empty pointer does nothing, so the
  // repeat is harmless.
  void TearDown() override {
    unity.reset();
    vungleAds.reset();
    applovin.reset();
    admob.reset();
    rt.reset();
  }
  // Lowers outsideActivity itself. A test that must see the wrapper lower the flag has to pass
  // callbacks of its own, as the watchdog test does.
  client::AdWrapperBase::Callback ok() {
    return [this](const nlohmann::json& v) {
      outcomes.push_back("success");
      values.push_back(v);
      outsideActivity = false;
    };
  }
  client::AdWrapperBase::Callback fail() {
    return [this](const nlohmann::json& v) {
      outcomes.push_back("failure");
      values.push_back(v);
      outsideActivity = false;
    };
  }
  engine::ads::UnityAds& unityNet() { return rt->service<engine::ads::UnityAds>(); }
  engine::ads::AppLovin& applovinNet() { return rt->service<engine::ads::AppLovin>(); }
  // The scripted end comes 3000 ms after the show. lateMs matters for the "late" outcome and is
  // long enough to fall after the watchdog.
  void scriptUnity(const std::string& placement, bool ready, const std::string& outcome) {
    AdScript s;
    s.ready = ready;
    s.outcome = outcome;
    s.delayMs = 3000;
    s.lateMs = 200000;
    unityNet().setScript(placement, s);
  }
};

// The out-of-lives ad goes Admob -> unityAds interstitial, whatever the video's ending.
TEST_F(AdsFixture, OutOfLivesChainEndsOnceForEachOutcome) {
  // expected is the whole list of outcomes, so a second callback would break the comparison. The
  // "skipped,completed" row scripts two endings and still allows one success.
  struct Row {
    bool ready;
    std::string outcome;
    std::vector<std::string> expected;
  };
  const std::vector<Row> rows = {
      {true, "completed", {"success"}},         {true, "skipped", {"success"}},
      {true, "skipped,completed", {"success"}}, {true, "failed", {"failure"}},
      {false, "completed", {"failure"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.outcome + (row.ready ? " ready" : " not ready"));
    // A fresh runtime for each row, so the show counts begin at zero again.
    start();
    scriptUnity("video", row.ready, row.outcome);
    outsideActivity = true;
    admob->showInterstitial(ok(), fail());
    if (!row.ready) {
      // The failure comes before the show call returns, and nothing covers the screen.
      EXPECT_EQ(outcomes, row.expected);
      EXPECT_EQ(blockersUp, 0);
      EXPECT_EQ(unityNet().count("show"), 0);
      // The continue below skips the cleanup at the foot of the loop, so this branch does its own.
      TearDown();
      outcomes.clear();
      continue;
    }
    EXPECT_EQ(blockersUp, 1);
    // Counted from the request: nothing is shown at 400 ms, the show comes at 500 and is seen at
    // 600, the ad ends at 3500 and is seen at 3600, and the blocker goes at 5500 and is seen gone
    // at 5700.
    rt->advance(400);
    EXPECT_EQ(unityNet().count("show"), 0);  // shown 500 ms after the request
    rt->advance(200);
    EXPECT_EQ(unityNet().count("show", "video"), 1);
    rt->advance(3000);
    EXPECT_EQ(outcomes, row.expected);
    EXPECT_EQ(blockersUp, 1);  // the blocker lingers 2000 ms after the end
    rt->advance(2100);
    EXPECT_EQ(blockersUp, 0);
    // Both ends of the chain must have let go: the wrapper that passed the request on and the one
    // that played it.
    EXPECT_FALSE(admob->pending());
    EXPECT_FALSE(unity->pending());
    TearDown();
    outcomes.clear();
  }
}

TEST_F(AdsFixture, SilentOrLateAdIsEndedByTheWatchdog) {
  for (std::string outcome : {"never", "late"}) {
    SCOPED_TRACE(outcome);
    start();
    scriptUnity("video", true, outcome);
    outsideActivity = true;
    // These callbacks leave outsideActivity alone, so the check further down passes only if the
    // flag is lowered through the host's hook.
    admob->showInterstitial([this](const nlohmann::json&) { outcomes.push_back("success"); },
                            [this](const nlohmann::json&) { outcomes.push_back("failure"); });
    rt->advance(600);
    EXPECT_TRUE(unityNet().showing());
    // The two waits bracket the watchdog. Counted from the request, the checks fall at kWatchdogMs
    // - 400 and kWatchdogMs + 1600, which holds whether its time runs from the request or from the
    // show 500 ms later.
    rt->advance(client::AdWrapperBase::kWatchdogMs - 1000);
    EXPECT_TRUE(outcomes.empty());
    EXPECT_EQ(blockersUp, 1);
    rt->advance(2000);
    EXPECT_EQ(outcomes, std::vector<std::string>{"failure"});
    EXPECT_EQ(blockersUp, 0);       // the blocker goes with the watchdog
    EXPECT_FALSE(outsideActivity);  // and so does the outside-activity flag
    rt->advance(200000);            // a late end finds nothing to call
    EXPECT_EQ(outcomes, std::vector<std::string>{"failure"});
    TearDown();
    outcomes.clear();
  }
}

TEST_F(AdsFixture, GameOverInterstitialPlaysAppLovinOrFailsThroughVungle) {
  start();
  EXPECT_EQ(applovinNet().count("load", "interstitial"), 1);  // asked for at "init"
  applovin->showInterstitial(ok(), fail(), true);
  EXPECT_EQ(blockersUp, 0);  // AppLovin puts up no blocker
  // No script is set for this placement, so the network's default one answers, and 3600 ms is
  // enough for it to end.
  rt->advance(600 + 3000);
  ASSERT_EQ(outcomes, std::vector<std::string>{"success"});
  EXPECT_EQ(values[0], (nlohmann::json{{"adNetwork", "applovin"}}));

  // Not loaded again yet (one load serves one show): reload, hand to vungle, which fails.
  outcomes.clear();
  // Makes the reload fail, so the second request finds no interstitial and has to move on to the
  // next network.
  AdScript failing;
  failing.loadFails = true;
  applovinNet().setScript("interstitial", failing);
  // Earlier loads are already in the count, so the check below compares with this value and not
  // with a fixed number.
  int loadsBefore = applovinNet().count("load", "interstitial");
  applovin->showInterstitial(ok(), fail(), true);
  // The clock has not moved since the call: the whole chain fails before showInterstitial returns.
  EXPECT_EQ(outcomes, std::vector<std::string>{"failure"});
  EXPECT_EQ(applovinNet().count("load", "interstitial"), loadsBefore + 1);
  EXPECT_FALSE(applovin->pending());
  EXPECT_FALSE(vungleAds->pending());
}

TEST_F(AdsFixture, RewardedChainsThroughEitherEntry) {
  start();
  // Through Admob: unityAds with flag true.
  scriptUnity("rewardedVideo", true, "completed");
  admob->showRewarded(ok(), fail());
  // 3100 ms covers the 3000 ms ad only because a rewarded video starts at once. With the
  // interstitial's 500 ms wait the end would come at 3500.
  rt->advance(3100);
  EXPECT_EQ(outcomes, std::vector<std::string>{"success"});
  EXPECT_EQ(blockersUp, 0);  // rewarded videos put up no blocker

  // Directly, not ready: unityAds -> Admob -> unityAds (flag) -> failure; three calls, no loop.
  outcomes.clear();
  // The first half has already asked the network, so its calls are dropped before the counts
  // below.
  unityNet().clearCalls();
  scriptUnity("rewardedVideo", false, "completed");
  unity->showRewarded(ok(), fail());
  EXPECT_EQ(outcomes, std::vector<std::string>{"failure"});
  // Two questions mean unityAds was entered twice, first directly and then from Admob. The flag on
  // the second entry keeps it from going back to Admob.
  EXPECT_EQ(unityNet().count("isLoaded", "rewardedVideo"), 2);
  EXPECT_EQ(unityNet().count("show"), 0);
}

TEST_F(AdsFixture, CallbackThatStartsANewRequestKeepsIt) {
  start();
  scriptUnity("rewardedVideo", true, "completed");
  bool second = false;
  // The wrapper has to forget the finished request before it calls back. If it cleared its state
  // afterwards, it would wipe out the request made inside the callback.
  unity->showRewarded(
      [&](const nlohmann::json&) {
        outcomes.push_back("first");
        unity->showRewarded([&](const nlohmann::json&) { second = true; }, fail());
      },
      fail());
  rt->advance(3100);
  EXPECT_EQ(outcomes, std::vector<std::string>{"first"});
  // The first video ends at 3000 ms and the second starts there, so it is still running at 3100
  // and over by 6200.
  EXPECT_TRUE(unity->pending());
  rt->advance(3100);
  EXPECT_TRUE(second);
}

TEST_F(AdsFixture, SimulatorLoadsNoNetworkAndStillAnswers) {
  start("simulator");
  EXPECT_EQ(unity->lib, nullptr);
  EXPECT_EQ(applovin->lib, nullptr);
  // None of these three calls is followed by a wait, so each failure has to arrive before its show
  // call returns.
  admob->showInterstitial(ok(), fail());
  applovin->showInterstitial(ok(), fail(), true);
  unity->showRewarded(ok(), fail());
  EXPECT_EQ(outcomes, (std::vector<std::string>{"failure", "failure", "failure"}));
  outcomes.clear();
  admob->showBanner(ok(), fail());
  // Unlike the interstitials and the rewarded video, a banner request here calls neither callback.
  EXPECT_TRUE(outcomes.empty());
}

TEST_F(AdsFixture, BannerNeverLoadsAndHasItsFixedHeight) {
  start();
  // The height is known before any banner has been asked for.
  EXPECT_EQ(admob->getHeight(), 80);
  admob->showBanner(ok(), fail());
  EXPECT_EQ(outcomes, std::vector<std::string>{"failure"});
  EXPECT_FALSE(admob->isBannerShown());
  admob->hide();
  // A second hide with nothing left to hide must do no harm.
  admob->hide();
  EXPECT_FALSE(admob->getBannerCalled());
}

TEST_F(AdsFixture, StandInReadsItsScriptFromTheSettings) {
  // Uses a runtime of its own and never calls start(), so the fixture's pointers stay empty and
  // TearDown has nothing to release.
  engine::Runtime runtime(testsupport::runtimeOptions(
      std::filesystem::temp_directory_path() / "pictorio-ads-test",
      {{"ads",
        {{"unityads",
          {{"ready", false}, {"placements", {{"video", {{"outcome", "skipped"}}}}}}}}}}));
  auto& net = runtime.service<engine::ads::UnityAds>();
  EXPECT_FALSE(net.script("rewardedVideo").ready);
  EXPECT_EQ(net.script("video").outcome, "skipped");
  EXPECT_FALSE(net.script("video").ready);  // placements start from the network's defaults
}

}  // namespace

namespace {

TEST(AdStandInCover, ShownAdCoversTheScreenUntilSkipped) {
  auto o = engine::test::Driver::defaultOptions();
  // 5000 ms keeps the scripted end well behind the tap, so the skip is what closes the ad. The
  // 6000 ms wait at the end then passes that time.
  o.settings = {{"ads", {{"cover", true}, {"unityads", {{"delayMs", 5000}}}}}};
  engine::test::Driver driver(o);
  auto& net = driver.runtime().service<engine::ads::UnityAds>();
  std::vector<std::string> seen;
  net.init([&](const engine::ads::AdEvent& e) { seen.push_back(e.phase); }, "g", false);
  driver.advance(50);
  net.show("video");
  driver.advance(50);
  auto cover = driver.findByName("adStandIn");
  ASSERT_TRUE(cover);
  // The cover takes the tap and turns it into a skip; no ad event is sent by hand.
  driver.tap(driver.display().contentCenterX(), driver.display().contentCenterY());
  EXPECT_EQ(seen, (std::vector<std::string>{"init", "displayed", "skipped"}));
  EXPECT_FALSE(cover->exists());
  driver.advance(6000);  // the scripted end never comes after a skip
  EXPECT_EQ(seen.back(), "skipped");
  EXPECT_FALSE(net.showing());
}

}  // namespace

namespace {

TEST(AdTouchBlocker, CoversEverythingUntilRemoved) {
  engine::test::Driver driver;
  driver.display();
  driver.input();
  int below = 0;
  // The tap at (100, 100) lands on this rectangle, so a count of zero means that the blocker took
  // the touch.
  auto under = engine::display::newRect(nullptr, 100, 100, 200, 200);
  under->addTouchListener([&](const engine::input::TouchEvent&) {
    ++below;
    return true;
  });
  auto remove = client::AdHost::fromConfig().putUpBlocker();
  ASSERT_TRUE(driver.findByName("adTouchBlocker"));
  driver.tap(100, 100);
  EXPECT_EQ(below, 0);
  remove();
  remove();  // again harmless
  driver.step();
  driver.tap(100, 100);
  // Greater than zero rather than one: the listener counts touch events, and a single tap can
  // bring more than one phase.
  EXPECT_GT(below, 0);
}

}  // namespace
