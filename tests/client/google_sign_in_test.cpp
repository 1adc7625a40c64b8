// Play Games, iOS Google Sign-In and Game Center behind the sign-in front: the auth-code loop and
// its waits, time-outs, one outcome per attempt, and the leaderboards.
#include <engine/plugins/providers/GameCenter.hpp>
#include <engine/plugins/providers/GoogleSignIn.hpp>
#include <engine/plugins/providers/PlayGames.hpp>

#include "frame_fixture.hpp"
#include "libs/others/ObjectBase.hpp"
#include "scenes/scenes_fixture.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/authentication/AuthHandler.hpp"
#include "scripts/authentication/GameCenter.hpp"
#include "scripts/authentication/GoogleHandler.hpp"
#include "scripts/authentication/GoogleManager.hpp"
#include "scripts/authentication/GoogleManageriOS.hpp"

namespace {

using client::GoogleHandler;
using client::GoogleManager;
using client::GoogleManagerIOS;
using engine::providers::Answer;
using nlohmann::json;

// One frame at 30 frames a second, about 33.3 ms. Waits are checked a frame before and a frame
// after they are due, because the runtime is advanced in such steps.
constexpr double kFrame = 1000.0 / 30;

Answer answer(const json& j) {
  return Answer::fromJson(j);
}

class SignInAdapters : public frame_test::FrameTest {
 protected:
  // The configuration has to exist before loadAll, which registers the adapters in it.
  void SetUp() override { cfg = &state().makeConfig(); }

  // The platform can change during a test: the Game Center test switches after loading, and the
  // same adapter then signs in.
  void onPlatform(const char* platform) { rt.mutableOptions().platform = platform; }
  engine::providers::PlayGames& playGames() { return rt.service<engine::providers::PlayGames>(); }
  engine::providers::GoogleSignIn& googleSignIn() {
    return rt.service<engine::providers::GoogleSignIn>();
  }
  engine::providers::GameCenter& gameCenter() {
    return rt.service<engine::providers::GameCenter>();
  }

  // The registry as start-up fills it, in its order, then the front.
  void loadAll() {
    // The order is part of what start-up does and should stay the same here. The front comes last
    // and is given none of the adapters directly; they are registered by name for it.
    manager = client::newClass<GoogleManager>();
    cfg->class_.put("GOOGLE_MANAGER", manager);
    handler = std::make_shared<GoogleHandler>();
    cfg->class_.put("GOOGLE_HANDLER", handler);
    center = client::newClass<client::GameCenter>();
    cfg->class_.put("GAME_CENTER", center);
    ios = client::newClass<GoogleManagerIOS>();
    cfg->class_.put("GOOGLE_MANAGER_IOS", ios);
    front = std::make_shared<client::AuthHandler>();
  }
  // A manager whose plug-in has initialised and signed in.
  void connect() {
    loadAll();
    // The first frame brings the answer to the initialisation, the second the answer to the
    // sign-in. Signing in before the first answer would restart the initialisation instead.
    rt.advance(kFrame);
    // A failed ASSERT leaves just this helper, and the calling test goes on.
    ASSERT_TRUE(manager->_init);
    manager->login(true, nullptr);
    rt.advance(kFrame);
    ASSERT_TRUE(playGames().isConnected());
  }
  // Asks the manager directly, without the front. The id "srv" is the one codeRequests counts, so
  // requests with the default id are not included there.
  void requestCode() {
    manager->getAuthCode(
        "srv", [this](const json& e) { successes.push_back(e); },
        [this](const json& e) { failures.push_back(e); });
  }
  // Each outcome is appended and not overwritten, so a second callback for the same attempt shows
  // up in the size.
  client::SignInSuccess cb() {
    return [this](const json& r) { successes.push_back(r); };
  }
  client::SignInFailure eb() {
    return [this](const json& f) { failures.push_back(f); };
  }
  std::size_t codeRequests() { return playGames().count("getServerAuthCode:srv"); }
  // Counts sign-ins since the runtime started, including the one made by connect, so tests compare
  // with an earlier value or add up.
  std::size_t signIns() { return playGames().count("login:userInitiated"); }
  // Neither the stand-in's record nor the console ever holds a secret.
  void expectNoSecret(const std::string& secret) {
    for (const auto& c : playGames().calls())
      EXPECT_EQ(c.find(secret), std::string::npos) << c;
    for (const auto& c : googleSignIn().calls())
      EXPECT_EQ(c.find(secret), std::string::npos) << c;
    EXPECT_FALSE(printedFragment(secret));
  }

  // Points into the application state, which belongs to the runtime; the fixture does not own it.
  client::CustomConfig* cfg = nullptr;
  std::shared_ptr<GoogleManager> manager;
  std::shared_ptr<GoogleHandler> handler;
  std::shared_ptr<client::GameCenter> center;
  std::shared_ptr<GoogleManagerIOS> ios;
  std::shared_ptr<client::AuthHandler> front;
  std::vector<json> successes, failures;
};

TEST_F(SignInAdapters, CodeIsAskedFor2000MsAfterTheCallNeverSooner) {
  connect();
  // A standing answer serves each request of that name, while queued answers are used up one at a
  // time.
  playGames().script().answers["getServerAuthCode"] = answer({{"data", {{"account", "g-77"}}}});
  requestCode();
  // One frame short of the delay nothing has been asked. Two frames later the request is out, and
  // its answer takes one frame more.
  rt.advance(GoogleManager::kCodeDelayMs - kFrame);
  EXPECT_EQ(codeRequests(), 0u);
  rt.advance(2 * kFrame);
  EXPECT_EQ(codeRequests(), 1u);
  rt.advance(kFrame);
  ASSERT_EQ(successes.size(), 1u);
  EXPECT_EQ(successes[0]["code"], "g-77:1");
  EXPECT_FALSE(successes[0]["isError"]);
  EXPECT_TRUE(failures.empty());
  expectNoSecret("g-77:1");
  // A scripted code is handed over as it stands.
  playGames().script().answers["getServerAuthCode"] = answer({{"data", {{"code", "fixed"}}}});
  requestCode();
  rt.advance(GoogleManager::kCodeDelayMs + 2 * kFrame);
  EXPECT_EQ(successes.back()["code"], "fixed");
}

TEST_F(SignInAdapters, ReconnectRequiredSignsOutAndRetriesAtMostThreeTimesARun) {
  connect();
  const json reconnect = {{"outcome", "error"},
                          {"errorMessage", GoogleManager::kReconnectRequired}};
  // One answer is taken for each code request. The first three ask to reconnect, the fourth gives
  // a code, and the fifth is kept for the second request at the end of the test.
  auto& q = playGames().script().queued["getServerAuthCode"];
  q = {answer(reconnect), answer(reconnect), answer(reconnect), answer(json::object()),
       answer(reconnect)};
  requestCode();
  rt.advance(GoogleManager::kCodeDelayMs + 2 * kFrame);
  ASSERT_EQ(codeRequests(), 1u);
  EXPECT_EQ(playGames().calls().back(), "logout");
  EXPECT_FALSE(playGames().isConnected());
  // Taken after the sign-out, so the next sign-in can be seen as a rise of exactly one.
  const auto before = signIns();
  rt.advance(GoogleManager::kReconnectDelayMs - 2 * kFrame);
  EXPECT_EQ(signIns(), before);
  rt.advance(2 * kFrame);
  EXPECT_EQ(signIns(), before + 1);
  // After the new sign-in the full code delay applies again, so the second request must not come
  // earlier than the first did.
  rt.advance(GoogleManager::kCodeDelayMs - kFrame);
  EXPECT_EQ(codeRequests(), 1u);
  rt.advance(2 * kFrame);
  EXPECT_EQ(codeRequests(), 2u);
  // Two more reconnects, then the code.
  rt.advance(2 * (GoogleManager::kReconnectDelayMs + GoogleManager::kCodeDelayMs) + 10 * kFrame);
  // One first request and three retries make four, and the last of them got the code. The caller
  // hears nothing of the three refusals.
  EXPECT_EQ(codeRequests(), 4u);
  ASSERT_EQ(successes.size(), 1u);
  EXPECT_TRUE(failures.empty());
  // The count is read from the class and not from the request, so the success does not set it
  // back. That is why the next request has no retry left.
  EXPECT_EQ(GoogleManager::reconnectCount(), 3);

  // The fourth reconnect request of the run fails at once: no sign-out, no further sign-in.
  const auto logouts = playGames().count("logout");
  requestCode();
  rt.advance(GoogleManager::kCodeDelayMs + 2 * kFrame);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0]["errorMessage"], GoogleManager::kReconnectRequired);
  EXPECT_EQ(playGames().count("logout"), logouts);
  // Long enough for a retry to have signed in again. The total of five is the four from before and
  // this single request.
  rt.advance(GoogleManager::kReconnectDelayMs * 2);
  EXPECT_EQ(codeRequests(), 5u);
  EXPECT_EQ(failures.size(), 1u);
}

// Covers what a code request does when the plug-in is ready but nobody is signed in: it signs in
// by itself first and then asks for the code.
TEST_F(SignInAdapters, NotConnectedSignsInFirstAndABadSignInEndsTheRequest) {
  loadAll();
  rt.advance(kFrame);
  // Sign-in fails: its event reaches the error callback, and no code is asked for.
  playGames().script().queued["login"] = {answer({{"outcome", "error"}, {"errorMessage", "x"}})};
  requestCode();
  rt.advance(kFrame);
  EXPECT_EQ(signIns(), 1u);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0]["errorMessage"], "x");
  // Twice the delay, to show that the failed sign-in ended the request and left no timer that
  // would still ask for a code.
  rt.advance(GoogleManager::kCodeDelayMs * 2);
  EXPECT_EQ(codeRequests(), 0u);

  // Sign-in works: 2000 ms later the code.
  requestCode();
  rt.advance(GoogleManager::kCodeDelayMs + 3 * kFrame);
  // One failed and one successful sign-in so far; the next block adds to these two.
  EXPECT_EQ(signIns(), 2u);
  EXPECT_EQ(codeRequests(), 1u);
  EXPECT_EQ(successes.size(), 1u);

  // A plug-in that signs in but never connects: a few sign-ins, then a failure.
  playGames().logout();
  // The sign-in itself is answered without an error, yet the plug-in stays disconnected. Without
  // an upper limit the request would sign in again for ever.
  playGames().script().answers["login"] = answer({{"data", {{"connected", false}}}});
  requestCode();
  rt.advance(1000);
  EXPECT_EQ(signIns(), 2u + GoogleManager::kMaxSignInsPerRequest);
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_EQ(failures[1]["errorMessage"], GoogleManager::kNotConnected);
}

// A login that comes too early is not kept for later. It starts the initialisation again and drops
// the callback, so callers that must have an answer need a time-out of their own.
TEST_F(SignInAdapters, LoginBeforeInitialisationRestartsItAndNeverAnswers) {
  // A single queued answer: the first initialisation hangs and the second falls back to the normal
  // one.
  playGames().script().queued["init"] = {answer("never")};
  loadAll();
  rt.advance(kFrame);
  ASSERT_FALSE(manager->_init);
  int heard = 0;
  manager->login(true, [&](const json&) { ++heard; });
  EXPECT_EQ(playGames().count("init"), 2u);
  // Twice the sign-in time-out, because the callback must not be reached by a time-out either.
  rt.advance(GoogleManager::kSignInTimeoutMs * 2);
  EXPECT_EQ(heard, 0);
  EXPECT_EQ(signIns(), 0u);
  EXPECT_TRUE(manager->_init);  // the second initialisation answered
}

TEST_F(SignInAdapters, UnansweredDuplicateAndLateAnswersGiveOneOutcome) {
  connect();
  struct Row {
    json script;
    // Counted from the moment the code was asked for, since the loop has already let the code
    // delay pass.
    double wait;
    std::size_t successes, failures;
  } rows[] = {
      {"never", GoogleManager::kCodeTimeoutMs + GoogleManager::kCodeDelayMs + kFrame, 0, 1},
      {{{"outcome", "late"}, {"lateMs", GoogleManager::kCodeTimeoutMs + 5000}},
       GoogleManager::kCodeTimeoutMs * 2 + GoogleManager::kCodeDelayMs,
       0,
       1},
      {{{"outcome", "duplicate"}, {"delayMs", 100}}, GoogleManager::kCodeDelayMs + 1000, 1, 0},
  };
  for (const auto& r : rows) {
    successes.clear();
    failures.clear();
    playGames().script().answers["getServerAuthCode"] = answer(r.script);
    requestCode();
    rt.advance(GoogleManager::kCodeDelayMs + kFrame);
    // The request is out but still unanswered. The duplicate row delays its answer by 100 ms, so
    // even that one has not come after a single frame.
    EXPECT_TRUE(successes.empty() && failures.empty()) << r.script;
    rt.advance(r.wait);
    // Both sizes are checked for each row: the late answer must not add a success after the
    // time-out, nor the second answer another success.
    EXPECT_EQ(successes.size(), r.successes) << r.script;
    ASSERT_EQ(failures.size(), r.failures) << r.script;
    if (r.failures) {
      EXPECT_EQ(failures[0]["errorMessage"], GoogleManager::kTimedOut);
    }
  }
}

// There are three ways to have no plug-in: the wrong platform, a plug-in that is absent, and one
// that fails to load. In each the manager keeps a null plug-in and its methods can still be
// called.
TEST_F(SignInAdapters, WithoutThePlugInEverythingIsInertAndCodesFailAtOnce) {
  struct Row {
    const char* platform;
    json script;
  } rows[] = {
      {"ios", json::object()}, {"android", {{"absent", true}}}, {"android", {{"loadFails", true}}}};
  for (const auto& r : rows) {
    // The provider settings are read by the runtime that is built from them, so each row needs one
    // of its own.
    engine::RuntimeOptions o = frame_test::virtualOptions("inert");
    o.platform = r.platform;
    o.settings["providers"]["playGames"] = r.script;
    engine::Runtime run(o);
    run.console().setSink([](const std::string&) {});
    run.service<client::AppState>().makeConfig();
    auto m = client::newClass<GoogleManager>();
    EXPECT_EQ(m->_gpgs, nullptr) << r.platform << r.script;
    int failed = 0;
    m->getAuthCode("srv", nullptr,
                   [&](const json& e) { failed += e["errorMessage"] == "PLAY_GAMES_UNAVAILABLE"; });
    // No time has passed since the call, so the failure came from inside it.
    EXPECT_EQ(failed, 1);
    m->login(true, [&](const json&) { ++failed; });
    m->setTrophies({{"trophy", 5}});
    m->showLeaderBoard();
    run.advance(1000);
    // Still one: the login callback, which would raise the same counter, was not called.
    EXPECT_EQ(failed, 1);
    auto& pg = run.service<engine::providers::PlayGames>();
    // The attempt to load is the one thing recorded, so neither the score nor the leaderboard
    // reached the plug-in.
    EXPECT_EQ(pg.calls(), std::vector<std::string>{"load"}) << r.platform << r.script;
    std::filesystem::remove_all(o.dataDir);
  }
}

TEST_F(SignInAdapters, TrophiesAndLeaderboardGoToTheSettingsLeaderboard) {
  rt.mutableOptions().settings["playGamesLeaderboardId"] = "board-9";
  connect();
  // Text, a fraction, a missing count and null: each is refused with one console line, which makes
  // the four counted below.
  for (const json& bad : {json{{"trophy", "12"}}, json{{"trophy", 1.5}}, json::object(), json()}) {
    manager->setTrophies(bad);
  }
  manager->setTrophies({{"trophy", 12}});
  manager->showLeaderBoard();
  EXPECT_EQ(playGames().count("submitScore:board-9:12"), 1u);
  EXPECT_EQ(playGames().count("showLeaderboard:board-9"), 1u);
  EXPECT_EQ(countFragment("without a whole trophy count"), 4u);
  // Counts submissions to any leaderboard, so a refused value sent under another id would be
  // noticed too.
  std::size_t submits = 0;
  for (const auto& c : playGames().calls())
    submits += c.rfind("submitScore:", 0) == 0;
  EXPECT_EQ(submits, 1u);
}

// GoogleHandler through the front.

TEST_F(SignInAdapters, GoogleThroughTheFrontGivesTheCode) {
  loadAll();
  rt.advance(kFrame);
  front->google(cb(), eb());
  // The code delay plus a few frames for the sign-in, the request and its answer.
  rt.advance(GoogleManager::kCodeDelayMs + 3 * kFrame);
  ASSERT_EQ(successes.size(), 1u);
  // The whole object is compared: the front passes on the code alone, while the manager's own
  // answer also has isError.
  EXPECT_EQ(successes[0], (json{{"code", "g-1001:1"}}));
  EXPECT_EQ(front->_event, successes[0]);
  // No id is set in this test, so the handler uses its default.
  EXPECT_EQ(
      playGames().count("getServerAuthCode:" + std::string(GoogleHandler::kDefaultServerClientId)),
      1u);
  expectNoSecret("g-1001:1");
}

// The handler signs in and goes on to the code request whatever comes of it. The manager, still
// not connected, then signs in once more, so a cancelled first attempt gets a second chance.
TEST_F(SignInAdapters, AFailedFirstSignInStillAsksForTheCode) {
  loadAll();
  rt.advance(kFrame);
  // Held by reference, because the second half of the test queues two more answers in the same
  // place.
  auto& logins = playGames().script().queued["login"];
  logins = {answer({{"outcome", "cancel"}}), answer(json::object())};
  front->google(cb(), eb());
  rt.advance(GoogleManager::kCodeDelayMs + 4 * kFrame);
  EXPECT_EQ(signIns(), 2u);
  EXPECT_EQ(successes.size(), 1u);
  EXPECT_TRUE(failures.empty());

  // Both sign-ins fail: only the second one's event reaches eb, once.
  playGames().logout();
  logins = {answer({{"outcome", "error"}, {"errorMessage", "first"}}),
            answer({{"outcome", "error"}, {"errorMessage", "second"}})};
  front->google(cb(), eb());
  rt.advance(GoogleManager::kCodeDelayMs * 2);
  // Two sign-ins from each half of the test.
  EXPECT_EQ(signIns(), 4u);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0]["errorMessage"], "second");
  EXPECT_EQ(successes.size(), 1u);
}

TEST_F(SignInAdapters, GoogleAttemptsThatCouldHangFail) {
  // Not initialised yet: eb after the time-out, never sooner, and nothing after.
  playGames().script().queued["init"] = {answer("never"), answer("never")};
  // Loading uses up the first unanswered initialisation, and the early login restarts it and uses
  // up the second. The manager therefore stays unready for the whole first attempt.
  loadAll();
  rt.advance(kFrame);
  front->google(cb(), eb());
  rt.advance(GoogleHandler::kNotReadyTimeoutMs - kFrame);
  EXPECT_TRUE(failures.empty());
  rt.advance(2 * kFrame);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0]["errorMessage"], GoogleHandler::kNotReady);

  // A sign-in that never answers: eb once after the sign-in time-out; a late answer does nothing.
  manager->init();
  // The queue is empty now, so this initialisation gets the normal answer.
  rt.advance(kFrame);
  ASSERT_TRUE(manager->_init);
  playGames().script().queued["login"] = {
      answer({{"outcome", "late"}, {"lateMs", GoogleManager::kSignInTimeoutMs + 1000}})};
  front->google(cb(), eb());
  rt.advance(GoogleManager::kSignInTimeoutMs - kFrame);
  EXPECT_EQ(failures.size(), 1u);
  // Runs past the time-out and on towards the late answer, which arrives 1000 ms after it.
  rt.advance(GoogleManager::kSignInTimeoutMs);
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_EQ(failures[1]["errorMessage"], GoogleManager::kTimedOut);
  EXPECT_TRUE(successes.empty());
  // A sign-in that timed out ends the attempt, unlike a cancelled one, which is followed by the
  // code request.
  EXPECT_EQ(codeRequests(), 0u);
}

TEST_F(SignInAdapters, GoogleWithoutPlayGamesFailsAtOnce) {
  // Set before loading, so the manager is made without a plug-in.
  onPlatform("ios");
  loadAll();
  front->google(cb(), eb());
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0]["errorMessage"], GoogleManager::kUnavailable);
}

// Google Sign-In on iOS.

TEST_F(SignInAdapters, IosGoogleOutcomesGiveExactlyOneCallback) {
  struct Row {
    const char* platform;
    json script;
    // Zero stands for an outcome that must come inside the call; otherwise it is the time to
    // advance before looking.
    double wait;
    bool succeeds;
  } rows[] = {
      {"ios", json::object(), kFrame, true},
      {"ios", {{"answers", {{"signIn", {{"outcome", "duplicate"}, {"delayMs", 50}}}}}}, 500, true},
      {"ios", {{"answers", {{"signIn", {{"outcome", "error"}}}}}}, kFrame, false},
      {"ios", {{"answers", {{"signIn", "cancel"}}}}, kFrame, false},
      {"ios",
       {{"answers", {{"signIn", "never"}}}},
       GoogleManagerIOS::kSignInTimeoutMs + kFrame,
       false},
      {"ios",
       {{"answers",
         {{"signIn",
           {{"outcome", "late"}, {"lateMs", 1000 + GoogleManagerIOS::kSignInTimeoutMs}}}}}},
       GoogleManagerIOS::kSignInTimeoutMs * 2,
       false},
      {"ios", {{"absent", true}}, 0, false},
      {"ios", {{"loadFails", true}}, 0, false},
      {"android", json::object(), 0, false},
  };
  for (const auto& r : rows) {
    engine::RuntimeOptions o = frame_test::virtualOptions("ios");
    o.platform = r.platform;
    o.settings["providers"]["googleSignIn"] = r.script;
    engine::Runtime run(o);
    run.console().setSink([](const std::string&) {});
    auto& c = run.service<client::AppState>().makeConfig();
    // The iOS path needs just this one adapter in the registry.
    c.class_.put("GOOGLE_MANAGER_IOS", client::newClass<GoogleManagerIOS>());
    client::AuthHandler auth;
    std::vector<json> ok, failed;
    auth.googleIos([&](const json& res) { ok.push_back(res); },
                   [&](const json& f) { failed.push_back(f); });
    if (r.wait > 0) {
      // With a working plug-in even an immediate answer comes after the call has returned, so
      // callers can finish their own set-up first.
      EXPECT_TRUE(ok.empty() && failed.empty()) << r.script;  // never inside the call
      run.advance(r.wait);
    }
    EXPECT_EQ(ok.size(), r.succeeds ? 1u : 0u) << r.platform << r.script;
    ASSERT_EQ(failed.size(), r.succeeds ? 0u : 1u) << r.platform << r.script;
    if (r.succeeds) {
      EXPECT_EQ(ok[0]["accessToken"], "g-1001:1");
      EXPECT_EQ(run.service<engine::providers::GoogleSignIn>().count(
                    "signIn:" + std::string(GoogleManagerIOS::kDefaultClientId) + ":-:email"),
                1u);
    } else {
      // This path reports a failure with a null value, not with an errorMessage as Play Games
      // does, so a handler must not read fields from it.
      EXPECT_TRUE(failed[0].is_null());
    }
    std::filesystem::remove_all(o.dataDir);
  }
}

// Game Center.

TEST_F(SignInAdapters, GameCenterSignsInOnIosAndFailsAtOnceElsewhere) {
  loadAll();
  int ok = 0, failed = 0;
  // Off iOS the failure callback runs inside the call, as no time is advanced before the check.
  front->gameCenter([&] { ++ok; }, [&] { ++failed; });
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(center->_gameNetwork, nullptr);
  center->setTrophies(json{{"trophy", 3}});  // absent service: nothing
  EXPECT_EQ(gameCenter().calls(), std::vector<std::string>{"load"});

  onPlatform("ios");
  struct Row {
    json answer;
    // The expected number of successes. The failure callback is expected to stay silent for all
    // these rows, even for an error or no answer, so on iOS a caller cannot wait for it.
    int succeeds;
  } rows[] = {
      {json::object(), 1},
      {{{"outcome", "duplicate"}}, 1},
      {{{"data", {{"showSignIn", true}}}}, 0},
      {{{"outcome", "error"}}, 0},
      {"never", 0},
  };
  for (const auto& r : rows) {
    ok = failed = 0;
    // Replaces the standing answer, and each attempt initialises the service again, so one adapter
    // can go through all the rows.
    gameCenter().script().answers["init"] = answer(r.answer);
    front->gameCenter([&] { ++ok; }, [&] { ++failed; });
    rt.advance(500);
    EXPECT_EQ(ok, r.succeeds) << r.answer;
    EXPECT_EQ(failed, 0) << r.answer;
  }
  EXPECT_TRUE(center->_init);  // never reset by later events without a player

  rt.mutableOptions().settings["gameCenterCategory"] = "cat.1";
  center->setTrophies({{"trophy", 7}});
  center->showLeaderBoard();
  // The category comes from the setting made just before, after the adapter was loaded, so it is
  // read at the time of the call.
  EXPECT_EQ(gameCenter().count("setHighScore:cat.1:7"), 1u);
  EXPECT_EQ(gameCenter().count("showLeaderboards:cat.1"), 1u);
}

}  // namespace

// The real start-up loads the adapters from the registry; on iOS the loading scene signs in to
// Game Center, and the main menu's trophy count reaches the right leaderboard by name.
class SignInAtStartUp : public scenes_test::AppTest {};

TEST_F(SignInAtStartUp, AdaptersLoadAndGameCenterSignsInOnIos) {
  // Has to come before the start, since the loading scene decides by the platform whether to sign
  // in.
  rt().mutableOptions().platform = "ios";
  start();
  for (const char* key : {"GOOGLE_MANAGER", "GOOGLE_HANDLER", "GAME_CENTER", "GOOGLE_MANAGER_IOS"})
    EXPECT_TRUE(client::config->class_.has(key)) << key;
  auto& center = rt().service<engine::providers::GameCenter>();
  driver.advance(500);
  EXPECT_EQ(center.count("init"), 1u);
  EXPECT_TRUE(client::require<client::GameCenter>()._init);
  client::require<client::GameCenter>().setTrophies({{"trophy", 4}});
  // No category is set here, so the score goes to the default one.
  EXPECT_EQ(
      center.count("setHighScore:" + std::string(client::GameCenter::kDefaultCategory) + ":4"), 1u);
}

// The platform is left at the fixture's default, and the absence of a Game Center initialisation
// shows that the loading scene left that service alone.
TEST_F(SignInAtStartUp, PlayGamesInitialisesOnAndroid) {
  start();
  driver.step();
  EXPECT_TRUE(client::require<GoogleManager>()._init);
  EXPECT_EQ(rt().service<engine::providers::GameCenter>().count("init"), 0u);
}
