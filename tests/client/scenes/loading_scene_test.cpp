/*
 * Drives the loading scene from application start to the main menu with a scripted server link, a
 * local HTTP server and a simulated clock. The usual path is the network probe, a connect, the
 * entry reply, the guest and updateUID requests for a new player, then the details and the change
 * of scene. Further tests break one link of that chain and check which timer picks it up and how
 * often. The later Files tests hand start-up file contents straight to the scene's static
 * functions. Probe and file requests are real I/O, so those are awaited with waitForProbe and
 * pumpUntil, while pure delays are stepped with driver.advance.
 */
#include <engine/display/Display.hpp>
#include <engine/plugins/Analytics.hpp>
#include <limits>
#include <regex>

#include "scenes_fixture.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/class/popupuiClass.hpp"
#include "scripts/class/unlockManager.hpp"
#include "scripts/scenes/ScenePorts.hpp"
#include "support/TempDir.hpp"

namespace scenes_test {
namespace {

using client::LoadingScene;

class Loading : public AppTest {
 protected:
  // From the start to an open link whose entry was answered.
  void startAndJoin(const json& entryReply = json::object()) {
    // A failed ASSERT in this helper returns from the helper only; the calling test carries on, so
    // its later failures may just follow from the first one here.
    start();
    ASSERT_TRUE(waitForProbe());
    // The first attempt waits for the probe; the next one goes.
    pumpUntil([&] { return connects() >= 1; }, 4000);
    ASSERT_GE(connects(), 1);
    binding().join(entryReply);
  }
  // Text of the dialog now open, or an empty string when there is no dialog or its text object no
  // longer exists, so callers need no null checks.
  std::string dialogText() {
    auto* f = client::popupuiClass::getInstace();
    auto t = f ? f->textObject() : nullptr;
    return t && t->exists() ? t->text() : std::string();
  }
};

TEST_F(Loading, NewPlayerBecomesAGuestAndReachesTheMainMenu) {
  start();
  ASSERT_EQ(scene(), "LOADING_SCENE");
  // A temporary id of four digits before anything was asked of the network.
  const auto uid = profile().getUserID();
  // Stops the test before the id is dereferenced on the next line.
  ASSERT_TRUE(uid);
  EXPECT_TRUE(std::regex_match(*uid, std::regex("t[0-9]{4}"))) << *uid;
  EXPECT_EQ(status(), "Initializing...");
  EXPECT_TRUE(rt().service<engine::plugins::Analytics>().eventsNamed("action_loadingPage").size() ==
              1);
  // The handle does not keep the splash screen alive, so a failed lock shows that it has been
  // released.
  EXPECT_FALSE(client::run().splashScreen.lock());

  ASSERT_TRUE(waitForProbe());
  ASSERT_TRUE(pumpUntil([&] { return connects() == 1; }, 4000));
  EXPECT_EQ(status(), "Connecting to server...");
  // Every start-up file of this platform was asked for.
  auto paths = http.requestedPaths();
  // The files are requested side by side and may arrive in any order, so the paths are sorted
  // before they are compared.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"/pct2-production/andriod_priceList.txt",
                                             "/pct2-production/dontdelete.txt",
                                             "/pct2-production/maintenance.txt"}));
  {
    testsupport::TempDir shots("loading-shot");
    ASSERT_TRUE(driver.screenshot(shots / "loading.png"));
    // The size limit only tells a drawn picture from an empty or cut-off file; it says nothing
    // about what is in it.
    EXPECT_GT(std::filesystem::file_size(shots / "loading.png"), 1000u);
  }

  binding().join(json::object());
  EXPECT_EQ(status(), "Connected");
  auto guest = sent(kGuestRoute);
  ASSERT_EQ(guest.size(), 1u);
  EXPECT_EQ(guest[0], (json{{"data", {{"platform", "android"}}}}));
  ASSERT_TRUE(answer(kGuestRoute, {{"uid", "G42"}, {"sK", "secret-1"}}));
  // The guest reply alone does not finish the sign-up. The new id is first announced with
  // updateUID, and the profile takes it over only when that is answered.
  auto update = sent(kUpdateUidRoute);
  ASSERT_EQ(update.size(), 1u);
  EXPECT_EQ(update[0], (json{{"newUID", "G42"}, {"VCode", 1023}}));
  EXPECT_NE(profile().getUserID(), "G42");  // stored only once updateUID answered
  ASSERT_TRUE(answer(kUpdateUidRoute, json::object()));
  EXPECT_EQ(profile().getUserID(), "G42");
  EXPECT_EQ(profile().getsecretKey(), "secret-1");
  EXPECT_TRUE(profile().getnewUserOrNot());
  EXPECT_TRUE(profile().getLoginPopupForFirstTime());
  EXPECT_EQ(status(), "Fetching your details...");
  auto details = sent(kDetailsRoute);
  ASSERT_EQ(details.size(), 1u);
  EXPECT_EQ(details[0], (json{{"uid", "G42"}, {"sK", "secret-1"}}));
  ASSERT_TRUE(answer(kDetailsRoute, {{"profile", {{"nametoview", "Guest42"}, {"trophies", 3}}}}));
  // The change to the menu is delayed: 400 ms after the details reply the scene is still there,
  // and at 600 ms it has gone.
  driver.advance(400);
  EXPECT_EQ(scene(), "LOADING_SCENE");
  driver.advance(200);
  EXPECT_EQ(scene(), "MAINMENU_SCENE");
  EXPECT_EQ(LoadingScene::live(), nullptr);
  EXPECT_TRUE(client::require<client::SystemEventHandler>().listening());

  // Coming back (a later entry) with a guest id: no new guest, the details at once.
  client::gotoScene("LOADING_SCENE");
  driver.step();
  driver.step();
  EXPECT_EQ(profile().getUserID(), "G42");
  ASSERT_TRUE(waitForProbe());
  // connects() counts from the start of the test, so the second visit is recognised by a total of
  // 2.
  ASSERT_TRUE(pumpUntil([&] { return connects() >= 2; }, 4000));
  binding().join(json::object());
  // The one guest request is from the first visit. The details have now been asked for twice, once
  // on each visit.
  EXPECT_EQ(sent(kGuestRoute).size(), 1u);
  EXPECT_EQ(sent(kDetailsRoute).size(), 2u);
}

TEST_F(Loading, LinkedPlayerWithoutANameGetsTheUserNameStep) {
  // Takes the place of the login screen and records what the scene passes to it. Screen refers
  // back to its Login, which the test keeps alive through its own pointer.
  struct Login : client::ScreenModule, client::LoginClassModule {
    struct Screen : client::LoginClassScreen {
      Login& owner;
      explicit Screen(Login& o) : owner(o) {}
      void chooseUserName(const json& p) override { owner.chosen = p; }
    };
    std::shared_ptr<client::LoginClassScreen> create(const client::LoginCreateOptions& o) override {
      options = o;
      return std::make_shared<Screen>(*this);
    }
    client::LoginCreateOptions options;
    json chosen;
  };
  auto login = std::make_shared<Login>();
  // The factory returns the object the test already holds, so the options and the chosen payload
  // can be read from it afterwards.
  state().modules.override("scripts/class/loginClass", [login] { return login; });
  // Start-up is stepped by hand so that the id P77 can be stored before the link opens. With that
  // id and no name, the entry reply must lead to the user-name step, not to a guest or details
  // request.
  client::runEntryModule(rt());
  driver.advance(2000);
  profile().setUserID("P77");
  driver.step();
  driver.step();
  ASSERT_TRUE(waitForProbe());
  ASSERT_TRUE(pumpUntil([&] { return connects() >= 1; }, 4000));
  binding().join(json::object());
  EXPECT_EQ(login->options.callingFrom, "loadingScn");
  ASSERT_TRUE(LoadingScene::live());
  EXPECT_EQ(login->options.destroyGroup, LoadingScene::live()->layer());
  // The login screen is given the scene's own view as its parent and the scene's layer as the
  // group to destroy, so the test compares identities, not contents.
  EXPECT_EQ(login->options.group.get(), &LoadingScene::live()->view());
  EXPECT_EQ(login->chosen, (json{{"uid", "P77"}}));
  EXPECT_TRUE(sent(kDetailsRoute).empty());
  EXPECT_TRUE(sent(kGuestRoute).empty());
}

TEST_F(Loading, LinkedPlayerWithoutANameAndNoLoginScreenStaysConnected) {
  state().modules.override("scripts/class/loginClass", []() -> std::shared_ptr<client::Module> {
    throw std::runtime_error("login screen fails to load");
  });
  client::runEntryModule(rt());
  driver.advance(2000);
  profile().setUserID("P77");
  driver.step();
  driver.step();
  ASSERT_TRUE(waitForProbe());
  ASSERT_TRUE(pumpUntil([&] { return connects() >= 1; }, 4000));
  binding().join(json::object());
  // Half a minute passes to show that no time-out is left running: the failed screen is only
  // logged, and the connection stays up without a retry.
  driver.advance(30000);
  EXPECT_EQ(scene(), "LOADING_SCENE");
  EXPECT_EQ(status(), "Connected");
  EXPECT_TRUE(printed("no login screen for the user-name step"));
  EXPECT_TRUE(sent(kDetailsRoute).empty());
}

TEST_F(Loading, UnreachableNetworkRetriesOnOneChainOnly) {
  testsupport::BlackHole hole;  // the probe never completes
  // The address has to be changed before start, because the probe is sent during start-up.
  rt().mutableOptions().settings["storageUrl"] = "http://127.0.0.1:" + std::to_string(hole.port());
  start();
  // The first status text lasts about two seconds: it still stands at 1900 ms and has been
  // replaced at 2100 ms.
  driver.advance(1900);
  EXPECT_EQ(status(), "Initializing...");
  driver.advance(200);
  EXPECT_EQ(status(), "Checking internet connection...");
  // Baseline for the check after a minute of retries. One timer more is allowed for a retry caught
  // in between; a chain that started a second one each time would go far beyond that.
  const std::size_t timers = rt().timers().size();
  driver.advance(60000);
  EXPECT_EQ(connects(), 0);
  EXPECT_EQ(status(), "Checking internet connection...");
  // Retry chains do not pile up while the network stays down.
  EXPECT_LE(rt().timers().size(), timers + 1);
  EXPECT_TRUE(bindings.made.size() <= 1);
}

TEST_F(Loading, SimulatorConnectsAtOnceWithoutTheProbe) {
  // The probe can never finish against this port, so a connect can only come from the simulator
  // path that does not wait for it.
  testsupport::BlackHole hole;
  rt().mutableOptions().settings["storageUrl"] = "http://127.0.0.1:" + std::to_string(hole.port());
  rt().mutableOptions().environment = "simulator";
  start();
  // Checked without pumping or moving the clock: the connect has to happen within start-up itself.
  EXPECT_EQ(connects(), 1);
  EXPECT_EQ(status(), "Connecting to server...");
  // No analytics in the simulator.
  EXPECT_TRUE(rt().service<engine::plugins::Analytics>().eventsNamed("action_loadingPage").empty());
}

TEST_F(Loading, ProbeThatFailsStillOpensTheGate) {
  // Here the probe ends quickly with a refused connection. It is the end of the probe that lets
  // the scene connect, not its success.
  rt().mutableOptions().settings["storageUrl"] =
      "http://127.0.0.1:" + std::to_string(testsupport::refusedPort());
  start();
  ASSERT_TRUE(waitForProbe());
  ASSERT_TRUE(pumpUntil([&] { return connects() == 1; }, 4000));
  EXPECT_EQ(status(), "Connecting to server...");
}

TEST_F(Loading, SilentServerMeetsTheLateStepThenTheWatchdogOncePerAttempt) {
  start();
  // The late step is timed from the start, so the time used up by the pumping below has to be
  // subtracted from the wait.
  const double started = rt().now();
  ASSERT_TRUE(waitForProbe());
  ASSERT_TRUE(pumpUntil([&] { return connects() == 1; }, 4000));
  // Empties the record, so that the drops counted from here on are only those of the timers under
  // test.
  rec->take();
  // The first attempt met an unreachable network, so its late step comes 23 s after it: a
  // connect step that does not drop the link, and that takes over the retry's watchdog.
  const double late =
      LoadingScene::kStatusDelayMs + LoadingScene::kRetryDelayMs + LoadingScene::kLateRetryMs;
  // Brings the clock to 100 ms before the late step. The 200 ms that follow carry it 100 ms past,
  // and exactly one connect must fall in between.
  driver.advance(late - (rt().now() - started) - 100);
  const int before = connects();
  driver.advance(200);
  EXPECT_EQ(connects(), before + 1);
  EXPECT_EQ(rec->count("binding0.destroy"), 0u);
  EXPECT_EQ(status(), "Connecting to server...");
  // From then on each attempt has one watchdog: one drop per period, never more.
  // (The facade's own reconnect timer connects again in between; only the watchdog drops.)
  driver.advance(LoadingScene::kWatchdogMs - 300);
  // The time since the late step is now 100 ms plus a period less 300 ms, which is 200 ms short of
  // one period, so the watchdog has not run.
  EXPECT_EQ(rec->count("binding0.destroy"), 0u);
  driver.advance(400);
  // 400 ms more is 200 ms past the period: the first drop.
  EXPECT_EQ(rec->count("binding0.destroy"), 1u);
  driver.advance(3 * LoadingScene::kWatchdogMs);
  // Three more periods add three drops to the first. A second watchdog running beside it would
  // give a higher number.
  EXPECT_EQ(rec->count("binding0.destroy"), 4u);
}

TEST_F(Loading, LinkLossShowsItsTextsAndTheFacadeComesBack) {
  start();
  ASSERT_TRUE(waitForProbe());
  ASSERT_TRUE(pumpUntil([&] { return connects() == 1; }, 4000));
  // The link is marked open before it is lost, so the loss is that of a working connection and not
  // of a failed attempt.
  binding().socketOpen = true;
  binding().lose();
  EXPECT_EQ(status(), "connecting to server!");
  // A little over a second is enough for the status to change and for the facade to connect again
  // without help from the scene.
  driver.advance(1100);
  EXPECT_EQ(status(), "Checking internet connection...");
  // The facade connected again; the server answers now.
  EXPECT_GE(connects(), 2);
  binding().join(json::object());
  EXPECT_EQ(status(), "Connected");
  EXPECT_EQ(sent(kGuestRoute).size(), 1u);
}

TEST_F(Loading, EntryErrorTriesAgainAtOnce) {
  // An entry reply with an error counts as a refusal: the second connect is there before the clock
  // has moved, and no guest is requested until an entry succeeds.
  startAndJoin({{"error", "full"}});
  EXPECT_EQ(connects(), 2);
  EXPECT_TRUE(sent(kGuestRoute).empty());
  binding().join(json::object());
  EXPECT_EQ(sent(kGuestRoute).size(), 1u);
}

TEST_F(Loading, GuestReplyWithoutAUserIdIsRetried) {
  startAndJoin();
  // The reply has a key but no uid, so there is nothing to store. The scene stays on "Connected"
  // until the guest retry delay has passed, then connects anew and asks for a guest again.
  ASSERT_TRUE(answer(kGuestRoute, {{"sK", "x"}}));
  EXPECT_EQ(status(), "Connected");
  const int before = connects();
  driver.advance(LoadingScene::kGuestRetryMs + 100);
  EXPECT_EQ(connects(), before + 1);
  binding().join(json::object());
  EXPECT_EQ(sent(kGuestRoute).size(), 2u);
}

TEST_F(Loading, UpdateUidThatNeverAnswersIsRetried) {
  startAndJoin();
  ASSERT_TRUE(answer(kGuestRoute, {{"uid", "G1"}, {"sK", "k"}}));
  const int before = connects();
  // One second before the stall limit nothing may happen. The 1200 ms added below end 200 ms after
  // it, with one new connect.
  driver.advance(LoadingScene::kGuestStallMs - 1000);
  EXPECT_EQ(connects(), before);
  driver.advance(1200);
  EXPECT_EQ(connects(), before + 1);
  // The stale answer of the first try does nothing.
  EXPECT_FALSE(profile().getUserID() == "G1");
  binding().join(json::object());
  ASSERT_TRUE(answer(kGuestRoute, {{"uid", "G2"}, {"sK", "k2"}}));
  ASSERT_TRUE(answer(kUpdateUidRoute, json::object()));
  EXPECT_EQ(profile().getUserID(), "G2");
}

TEST_F(Loading, EntryNeverAnsweredAfterALossStillDropsAndConnectsAgain) {
  start();
  ASSERT_TRUE(waitForProbe());
  ASSERT_TRUE(pumpUntil([&] { return connects() == 1; }, 4000));
  rec->take();
  // Each period the link is lost and the facade connects again by itself, yet no entry is
  // ever answered: the watchdog still drops the link and starts over, once per period.
  for (int period = 1; period <= 4; ++period) {
    binding().socketOpen = true;
    binding().lose();
    // The extra quarter of the late retry delay gives each round slightly more than a full
    // watchdog period, so its drop falls inside the round although the loss has disturbed the
    // timing.
    driver.advance(LoadingScene::kWatchdogMs + LoadingScene::kLateRetryMs / 4);
    EXPECT_GE(rec->count("binding0.destroy"), static_cast<std::size_t>(period)) << period;
  }
  // The slack of four rounds may let in a drop beyond the four expected, so the upper bound is 6.
  // Watchdogs piling up with each loss would exceed it.
  EXPECT_LE(rec->count("binding0.destroy"), 6u);
  binding().join(json::object());
  EXPECT_EQ(sent(kGuestRoute).size(), 1u);
}

TEST_F(Loading, DetailsNeverAnsweredConnectsAgainAndFetchesAgain) {
  startAndJoin();
  ASSERT_TRUE(answer(kGuestRoute, {{"uid", "G8"}, {"sK", "k8"}}));
  ASSERT_TRUE(answer(kUpdateUidRoute, json::object()));
  ASSERT_EQ(sent(kDetailsRoute).size(), 1u);
  rec->take();
  const int before = connects();
  driver.advance(LoadingScene::kDetailsStallMs - 1000);
  EXPECT_EQ(connects(), before);
  EXPECT_EQ(rec->count("binding0.destroy"), 0u);
  driver.advance(1200);
  // The details request has its own time-out. It drops the silent link once and connects once, and
  // 200 ms past the limit both have happened.
  EXPECT_EQ(rec->count("binding0.destroy"), 1u);
  EXPECT_EQ(connects(), before + 1);
  // The stored guest goes straight to the details on the new link.
  binding().join(json::object());
  EXPECT_EQ(sent(kGuestRoute).size(), 1u);
  ASSERT_EQ(sent(kDetailsRoute).size(), 2u);
  ASSERT_TRUE(answer(kDetailsRoute, {{"profile", {{"nametoview", "Guest8"}}}}));
  driver.advance(LoadingScene::kToMenuDelayMs + 100);
  EXPECT_EQ(scene(), "MAINMENU_SCENE");
  // Gone from the scene, the time-out never fires.
  driver.advance(2 * LoadingScene::kDetailsStallMs);
  // The count is still the one drop from before, although two full time-outs have passed since the
  // menu was reached.
  EXPECT_EQ(rec->count("binding0.destroy"), 1u);
}

TEST_F(Loading, KeyMismatchWhileLoadingStartsAgainAsANewPlayer) {
  startAndJoin();
  ASSERT_TRUE(answer(kGuestRoute, {{"uid", "G5"}, {"sK", "k"}}));
  ASSERT_TRUE(answer(kUpdateUidRoute, json::object()));
  ASSERT_EQ(profile().getUserID(), "G5");
  // This reply says that the stored key does not fit the id. The scene must give up G5 and begin
  // again with a temporary id, or each later start would meet the same refusal.
  ASSERT_TRUE(answer(kDetailsRoute, {{"sKMissMatch", true}}));
  driver.step();
  driver.step();
  EXPECT_EQ(scene(), "LOADING_SCENE");
  const auto uid = profile().getUserID();
  ASSERT_TRUE(uid);
  EXPECT_TRUE(std::regex_match(*uid, std::regex("t[0-9]{4}"))) << *uid;
  ASSERT_TRUE(waitForProbe());
  // Earlier connects are already in the total, so the wait is for one more than now, not for a
  // fixed number.
  const int before = connects();
  ASSERT_TRUE(pumpUntil([&] { return connects() > before; }, 4000));
  binding().join(json::object());
  EXPECT_EQ(sent(kGuestRoute).size(), 2u);
}

TEST_F(Loading, OptionalUpdateAfterTheEntryReplyConnectsAgain) {
  testsupport::HttpReply notice;
  notice.body = R"({"mMode":"false","verCode":1030,"criticalUpdate":"false"})";
  // Held until the entry reply is in, however slow the machine.
  notice.held = std::make_shared<std::atomic<bool>>(true);
  // The route must be set before the start, since the scene asks for this file as it starts up.
  http.route("/pct2-production/maintenance.txt", notice);
  startAndJoin();
  ASSERT_EQ(sent(kGuestRoute).size(), 1u);
  const int before = connects();
  notice.held->store(false);
  // The flag turns false when the optional notice is shown, which makes it a usable sign that the
  // held file has arrived and been applied.
  ASSERT_TRUE(pumpUntil([] { return !client::optionalUpdate; }, 4000));
  EXPECT_EQ(client::run().keyVerCode, 1030);
  EXPECT_FALSE(client::mandateUpdate);
  EXPECT_EQ(dialogText().rfind("There's a new version available", 0), 0u) << dialogText();
  // The notice dropped the link; the scene did not wait for nothing.
  EXPECT_EQ(connects(), before + 1);
  binding().join(json::object());
  // The new link runs the entry again, and as the first guest request was never answered, a second
  // one goes out.
  EXPECT_EQ(sent(kGuestRoute).size(), 2u);
}

TEST_F(Loading, LeavingWithTimersPendingLeavesThemIdle) {
  start();
  ASSERT_TRUE(waitForProbe());
  ASSERT_TRUE(pumpUntil([&] { return connects() == 1; }, 4000));
  // The scene is left while the connect attempt is unanswered, so its watchdog is still pending at
  // this moment.
  ASSERT_TRUE(client::gotoScene("GAME_SCENE"));
  driver.step();
  driver.step();
  rec->take();
  // Three periods would have brought three drops if the timers still acted for a scene that is
  // gone.
  driver.advance(3 * LoadingScene::kWatchdogMs);
  EXPECT_EQ(rec->count("binding0.destroy"), 0u);
  EXPECT_EQ(LoadingScene::live(), nullptr);
}

// ---- The start-up files' rules, applied directly.

class Files : public AppTest {
 protected:
  void SetUp() override {
    start();
    // Fixes the running version at 1023 after start-up, so the notices below can be older, equal
    // or newer than a known number.
    client::run().APP_VERSION_CODE = 1023;
  }
  // Names the open dialog by its title. An empty string means no dialog and "?" one with an
  // unknown title, so an unexpected dialog cannot pass for none.
  std::string headline() {
    auto* f = client::popupuiClass::getInstace();
    auto g = f ? f->group() : nullptr;
    if (!g) return {};
    for (const char* h : {"Maintenence", "Mandatory Update", "Update Available!"}) {
      auto t = driver.findText(h);
      if (t && t->exists()) return h;
    }
    return "?";
  }
};

TEST_F(Files, MaintenanceAndVersionNotices) {
  struct Case {
    json notice;
    long long keyVerCode;
    bool mandate;
    std::string dialog;
  };
  // With version 1023 running, 1023 itself and "abc" give no notice, while the text "1024" does.
  // Maintenance wins over a newer version and leaves keyVerCode at 0. A number too long for long
  // long is held at its maximum, not wrapped. Only the text "true" makes an update mandatory;
  // "yes" gives the optional dialog.
  const std::vector<Case> cases = {
      {{{"mMode", "true"}, {"msg", "Back soon"}, {"verCode", 1030}, {"criticalUpdate", "true"}},
       0,
       false,
       "Maintenence"},
      {{{"verCode", 1023}, {"criticalUpdate", "true"}}, 0, false, ""},
      {{{"verCode", "abc"}, {"criticalUpdate", "true"}}, 0, false, ""},
      {{{"verCode", "1024"}, {"criticalUpdate", "true"}}, 1024, true, "Mandatory Update"},
      {{{"verCode", "99555555555555555555555555555"}, {"criticalUpdate", "true"}},
       std::numeric_limits<long long>::max(),
       true,
       "Mandatory Update"},
      {{{"verCode", 1025}, {"criticalUpdate", "yes"}}, 1025, false, "Update Available!"},
  };
  for (const auto& c : cases) {
    // Each case starts from the same flags. optionalUpdate must go back to true in particular,
    // because it is what allows the optional dialog to appear.
    client::run().keyVerCode = 0;
    client::mandateUpdate = false;
    client::optionalUpdate = true;
    // The dialog of the previous case is removed and a frame stepped, so that headline() cannot
    // find the old title.
    if (auto* f = client::popupuiClass::getInstace()) f->destroy();
    driver.step();
    LoadingScene::applyMaintenanceNotice(c.notice);
    driver.step();
    EXPECT_EQ(client::run().keyVerCode, c.keyVerCode) << c.notice.dump();
    EXPECT_EQ(client::mandateUpdate, c.mandate) << c.notice.dump();
    EXPECT_EQ(headline(), c.dialog) << c.notice.dump();
  }
  // The optional notice shows once per run.
  if (auto* f = client::popupuiClass::getInstace()) f->destroy();
  driver.step();
  // 1026 is newer than 1023 and is recorded, but the last case above has already used up the
  // optional notice, so no dialog opens.
  LoadingScene::applyMaintenanceNotice({{"verCode", 1026}});
  driver.step();
  EXPECT_EQ(headline(), "");
  EXPECT_EQ(client::run().keyVerCode, 1026);
}

TEST_F(Files, PriceList) {
  auto& unlocks = client::require<unlockManager>();
  // The built-in cost is read before any list is applied, so the test can tell "unchanged" without
  // knowing the figure.
  const int level3 = unlocks.getCoinsToSkip(3);
  LoadingScene::applyPriceList(
      {{"avatarCost", ""}, {"levelCost", ""}, {"extend", 70}, {"maxLife", "7"}, {"adds", 1}});
  // An empty levelCost keeps the built-in costs, and the absent hint price is 100. The number 70
  // and the text "7" are both accepted.
  EXPECT_EQ(unlocks.getPriceToHint(), 100);
  EXPECT_EQ(unlocks.getPriceToExtendTime(), 70);
  EXPECT_EQ(unlocks.getCoinsToSkip(3), level3);
  EXPECT_EQ(profile().getHeartsCount(), 7);
  EXPECT_EQ(profile().getAddsShownFrom(), 1);
  // The missing avatarCost holds back the other prices too: neither the 999 nor the hint price of
  // 5 is taken. The next call has the key, even if empty, and its values apply.
  LoadingScene::applyPriceList({{"levelCost", {{"3", 999}}}, {"hint", 5}});  // no avatarCost
  EXPECT_EQ(unlocks.getCoinsToSkip(3), level3);
  EXPECT_EQ(unlocks.getPriceToHint(), 100);
  LoadingScene::applyPriceList({{"avatarCost", ""}, {"levelCost", {{"3", "250"}}}, {"hint", 5}});
  EXPECT_EQ(unlocks.getCoinsToSkip(3), 250);
  EXPECT_EQ(unlocks.getPriceToHint(), 5);
}

TEST_F(Files, FileNamesByPlatformAndMode) {
  EXPECT_EQ(LoadingScene::fileUrl("x.txt"), http.url("/pct2-production/x.txt"));
  // The mode chooses only the folder of the address; the file name stays as given.
  client::developerMode = true;
  EXPECT_EQ(LoadingScene::fileUrl("x.txt"), http.url("/pct2-development/x.txt"));
  client::developerMode = false;
}

TEST(TemporaryId, DigitsOfTheRequestedLength) {
  engine::test::Driver driver;
  driver.advance(1234);
  // 20 digits is more than a signed 64-bit number can hold, so the text cannot be a single such
  // number printed out.
  for (int len : {1, 4, 7, 20}) {
    const std::string s = client::generateRandomString(len);
    // The length is checked separately because the pattern below also matches an empty string.
    EXPECT_EQ(s.size(), static_cast<std::size_t>(len));
    EXPECT_TRUE(std::regex_match(s, std::regex("[0-9]*"))) << s;
  }
  EXPECT_EQ(client::generateRandomString().size(), 7u);
}

}  // namespace
}  // namespace scenes_test
