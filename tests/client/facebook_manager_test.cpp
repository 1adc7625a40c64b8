// The Facebook plug-in wrapper (one operation at a time, queue, time-outs, reload) and the
// handler that turns the Graph "me" answer into the sign-in result, against the scripted plug-in
// on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <engine/core/Runtime.hpp>
#include <engine/plugins/providers/Facebook.hpp>
#include <optional>
#include <string>
#include <testing/Driver.hpp>
#include <vector>

#include "CustomConfig.hpp"
#include "Globals.hpp"
#include "scenes/scenes_fixture.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/authentication/AuthHandler.hpp"
#include "scripts/authentication/FacebookHandler.hpp"
#include "scripts/authentication/facebookManager.hpp"

namespace {

using client::facebookCall;
using client::FacebookEvent;
using client::facebookManager;
using engine::providers::Answer;
using nlohmann::json;
using Kind = FacebookEvent::Kind;
using Phase = FacebookEvent::Phase;

// What one operation's callbacks received.
struct Outcome {
  // Counts are kept next to the events so a test can tell "called twice" from "called once"; an
  // operation should end with the two counts adding up to one.
  int successes = 0;
  int errors = 0;
  // An empty element means the errorback ran without an event, as it does before the plug-in has
  // loaded; errors counts it all the same.
  std::vector<std::optional<FacebookEvent>> errorEvents;
  std::optional<FacebookEvent> success;
};

// The delay is written to lateMs as well, so one argument serves both ordinary and "late"
// outcomes: answer("late", 7000) arrives 7000 ms after the call. Without data the answer carries
// an empty object.
Answer answer(const std::string& outcome, double delayMs = 0, json data = json::object()) {
  Answer a;
  a.outcome = outcome;
  a.delayMs = delayMs;
  a.lateMs = delayMs;
  a.data = std::move(data);
  return a;
}

// Runs the wrapper and handler on a driver whose clock moves only when a test advances it. Both
// are made on first use, so a test can script the plug-in before anything loads. The usual order
// is script, loaded(), signIn() if a token is wanted, then the calls under test.
class FacebookTest : public ::testing::Test {
 protected:
  explicit FacebookTest(engine::RuntimeOptions options = engine::test::Driver::defaultOptions())
      : driver(std::move(options)) {
    // Silences the output only; the console still records its lines, which later tests search with
    // contains() and lines().
    rt().console().setSink([](const std::string&) {});
    rt().service<client::AppState>().makeConfig();
  }

  engine::Runtime& rt() { return driver.runtime(); }
  engine::providers::Facebook& plugin() { return rt().service<engine::providers::Facebook>(); }

  // The manager and the handler loaded by path, in registry order.
  facebookManager& manager() {
    // Made once and kept, so repeated calls give the same wrapper and do not start a second load.
    if (!manager_) {
      auto& modules = rt().service<client::AppState>().modules;
      manager_ = modules.require<facebookManager>(facebookManager::kPath);
      // The handler finds the wrapper through this registry entry; a handler loaded without it
      // fails its login at once.
      client::config->class_.put("FACEBOOK_MANAGER", manager_);
    }
    return *manager_;
  }
  // Makes and registers the wrapper first, so the handler has one to reach whichever accessor a
  // test calls first.
  client::FacebookHandler& handler() {
    manager();
    if (!handler_) {
      auto& modules = rt().service<client::AppState>().modules;
      handler_ = modules.require<client::FacebookHandler>(client::FacebookHandler::kPath);
    }
    return *handler_;
  }
  // The manager made and its plug-in loaded.
  void loaded() {
    manager();
    // Loading starts only after kLoadDelayMs; the extra 50 ms carries the clock past that point.
    // The ASSERT below leaves only this helper, so a test would run on after it fails.
    driver.advance(facebookManager::kLoadDelayMs + 50);
    ASSERT_TRUE(manager().getFacebookPlugin());
  }

  // Builds a call whose callbacks write into out by reference, so out must outlive the operation,
  // its time-out included. With path "me" the plug-in records it as: request:me GET
  // {"fields":"id"}.
  facebookCall graph(const std::string& path, Outcome& out) {
    facebookCall c;
    c.args = json::array({path, "GET", {{"fields", "id"}}});
    c.callback = [&out](const std::optional<FacebookEvent>& e) {
      ++out.successes;
      out.success = e;
    };
    c.errorback = [&out](const std::optional<FacebookEvent>& e) {
      ++out.errors;
      out.errorEvents.push_back(e);
    };
    return c;
  }
  // Needs loaded() first and an unscripted login, which is answered within one step. The Outcome
  // is local, so the login has to be over before this returns; the first assertion checks that.
  void signIn() {
    Outcome out;
    facebookCall c = graph("", out);
    manager().login(std::move(c));
    driver.step();
    ASSERT_EQ(out.successes, 1);
    ASSERT_TRUE(manager().isLogined());
  }
  // Counts recorded plug-in calls that start with prefix. rfind with position 0 can match only at
  // the start, and the comparison adds 0 or 1.
  std::size_t count(const std::string& prefix) {
    std::size_t n = 0;
    for (const auto& c : plugin().calls())
      n += c.rfind(prefix, 0) == 0;
    return n;
  }

  // Declared first and so destroyed last: the handler and wrapper pointers below are released
  // while the runtime still exists.
  engine::test::Driver driver;
  std::shared_ptr<facebookManager> manager_;
  std::shared_ptr<client::FacebookHandler> handler_;
};

// The errorback runs inside request() itself, with no event, and the call is dropped for good:
// once the plug-in has loaded, the error count is still 1 and no request has been issued.
TEST_F(FacebookTest, BeforeThePlugInHasLoadedEveryCallFailsAtOnceAndNothingIsQueued) {
  Outcome out;
  manager().request(graph("me", out));
  EXPECT_EQ(out.errors, 1);
  ASSERT_EQ(out.errorEvents.size(), 1u);
  EXPECT_FALSE(out.errorEvents[0].has_value());
  EXPECT_TRUE(manager()._queue.empty());
  EXPECT_FALSE(manager()._currentProcess);
  EXPECT_FALSE(manager().getAccessToken());
  EXPECT_FALSE(manager().isLogined());
  EXPECT_TRUE(plugin().calls().empty());

  // Stops 100 ms short of the load delay to show that nothing has loaded yet; the next 200 ms end
  // 100 ms past it.
  driver.advance(facebookManager::kLoadDelayMs - 100);
  EXPECT_FALSE(manager().getFacebookPlugin());
  driver.advance(200);
  EXPECT_EQ(plugin().calls(), (std::vector<std::string>{"load", "init"}));
  EXPECT_TRUE(plugin().isActive());
  // Loaded and active, but nobody has signed in yet.
  EXPECT_FALSE(manager().getAccessToken());
  EXPECT_EQ(out.errors, 1);
}

TEST_F(FacebookTest, WhileThePlugInIsNotActiveThereIsNoToken) {
  // Loading still completes, so calls are accepted, but the plug-in never becomes active.
  plugin().script().answers["init"] = answer("never");
  loaded();
  Outcome out;
  manager().login(graph("", out));
  driver.step();
  EXPECT_EQ(out.successes, 1);
  // The plug-in itself holds a token after this login; the wrapper withholds it, and reports no
  // sign-in, for as long as the plug-in is inactive.
  EXPECT_TRUE(plugin().getCurrentAccessToken());
  EXPECT_FALSE(plugin().isActive());
  EXPECT_FALSE(manager().getAccessToken());
  EXPECT_FALSE(manager().isLogined());
}

TEST_F(FacebookTest, ARequestWithoutATokenLogsInFirstAsItsOwnOperationWithItsOwnTimeout) {
  // Each step alone is inside its time-out; both together are not.
  plugin().script().answers["login"] = answer("success", 4000);
  // If one time-out covered both operations, the 8000 ms total would end in an error; the test
  // passes only because the request starts a count of its own.
  plugin().script().answers["request"] = answer("success", 4000);
  loaded();
  Outcome out;
  manager().request(graph("me", out));
  // Process ids start at 1: the login takes 1 and the request that follows it takes 2.
  EXPECT_EQ(manager()._currentProcess, 1u);
  EXPECT_EQ(plugin().calls().back(), "login:email,user_friends");
  EXPECT_EQ(count("request:"), 0u);

  driver.advance(4100);
  EXPECT_EQ(manager()._currentProcess, 2u);
  EXPECT_EQ(plugin().calls().back(), R"(request:me GET {"fields":"id"})");
  // The login's success is internal to the wrapper. The caller hears nothing until the request it
  // asked for is answered.
  EXPECT_EQ(out.successes + out.errors, 0);

  driver.advance(4100);
  EXPECT_EQ(out.errors, 0);
  ASSERT_EQ(out.successes, 1);
  EXPECT_EQ(out.success->kind, Kind::Request);
  EXPECT_EQ(json::parse(out.success->response), engine::providers::Facebook::defaultMe());
  EXPECT_FALSE(manager()._currentProcess);
  EXPECT_EQ(manager()._processId, 2u);
  // Callback entries stay in the list after their operation has ended, one for the login and one
  // for the request.
  EXPECT_EQ(manager()._requestCallbackList.size(), 2u);
  // A time-out would have brought a reload, so a single load confirms that neither operation ran
  // out of time.
  EXPECT_EQ(count("load"), 1u);
}

TEST_F(FacebookTest, WaitingCallsRunOneAfterAnotherInArrivalOrder) {
  plugin().script().answers["request"] = answer("success", 300);
  loaded();
  // A request without a token: its login is in flight and the three others wait.
  std::vector<std::string> done;
  // A failure is recorded as the path with "!" added, so an errorback shows up in the final order
  // check instead of passing for a success.
  auto tagged = [&done](const std::string& path) {
    facebookCall c;
    c.request = true;
    c.args = json::array({path, "GET"});
    c.callback = [&done, path](const auto&) { done.push_back(path); };
    c.errorback = [&done, path](const auto&) { done.push_back(path + "!"); };
    return c;
  };
  manager().request(tagged("first"));
  for (const char* p : {"a", "b", "c"})
    manager().facebookRequest(tagged(p));
  // The login for "first" is the operation in flight, so only a, b and c are in the queue; "first"
  // is held by the login's follow-up.
  EXPECT_EQ(manager()._queue.size(), 3u);

  // The login's own follow-up goes before the waiting ones.
  driver.step();
  EXPECT_EQ(plugin().calls().back(), "request:first GET {}");
  EXPECT_EQ(manager()._queue.size(), 3u);
  // Each request takes 300 ms and the next is issued as soon as it ends, so they end at 300, 600,
  // 900 and 1200 ms while the checks fall at 310, 620, 930 and 1240. After round 1, one is done
  // and two are issued; after round 4, min(5, 4) gives four issued.
  for (std::size_t n = 1; n <= 4; ++n) {
    driver.advance(310);
    EXPECT_EQ(done.size(), n);
    EXPECT_EQ(count("request:"), std::min<std::size_t>(n + 1, 4));
  }
  EXPECT_EQ(done, (std::vector<std::string>{"first", "a", "b", "c"}));
  EXPECT_TRUE(manager()._queue.empty());
  // One login and four requests: the waiting calls reuse the token and do not log in again.
  EXPECT_EQ(manager()._processId, 5u);
}

TEST_F(FacebookTest, ACancelledLoginFailsOnceMarkedAsAnErrorAndTheRequestIsNeverIssued) {
  plugin().script().answers["login"] = answer("cancel", 100);
  loaded();
  Outcome out;
  manager().request(graph("me", out));
  // Runs well past the login time-out, so a timer left running after the cancel at 100 ms would
  // show up as a second error.
  driver.advance(facebookManager::kLoginTimeoutMs + 1000);
  EXPECT_EQ(out.successes, 0);
  ASSERT_EQ(out.errors, 1);
  ASSERT_TRUE(out.errorEvents[0]);
  // The wrapper sets the error mark for a cancelled login and keeps the phase, so the caller can
  // still tell a cancel from other failures.
  EXPECT_TRUE(out.errorEvents[0]->isError);
  EXPECT_EQ(out.errorEvents[0]->phase, Phase::LoginCancelled);
  EXPECT_EQ(count("request:"), 0u);
  EXPECT_EQ(count("load"), 1u);  // completed by its event: no reload
}

TEST_F(FacebookTest, AGraphErrorIsLeftToTheTimeoutWhichThenReloadsThePlugIn) {
  plugin().script().answers["request"] = answer("error", 100);
  loaded();
  signIn();
  Outcome out;
  manager().request(graph("me", out));
  // The plug-in reported the error at 100 ms, yet the operation is still open here, 200 ms before
  // its time-out. The next 300 ms end 100 ms past it.
  driver.advance(facebookManager::kTimeoutMs - 200);
  EXPECT_EQ(out.errors, 0);
  EXPECT_TRUE(manager()._currentProcess);
  driver.advance(300);
  ASSERT_EQ(out.errors, 1);
  ASSERT_TRUE(out.errorEvents[0]);
  EXPECT_TRUE(out.errorEvents[0]->isError);
  // Kind None marks the wrapper's own time-out event; the plug-in's request error is not what
  // reaches the caller.
  EXPECT_EQ(out.errorEvents[0]->kind, Kind::None);
  EXPECT_FALSE(manager()._currentProcess);

  EXPECT_EQ(count("load"), 1u);
  // The reload counts from the time-out, which was 100 ms ago. This advance therefore stops 100 ms
  // short of the reload, and the next 300 ms go 200 ms beyond it.
  driver.advance(facebookManager::kReloadDelayMs - 200);
  EXPECT_EQ(count("load"), 1u);
  driver.advance(300);
  EXPECT_EQ(count("load"), 2u);
  EXPECT_EQ(count("init"), 2u);
  // The session survives the reload.
  EXPECT_TRUE(manager().isLogined());
  EXPECT_EQ(out.errors, 1);
}

TEST_F(FacebookTest, ALoginIsNotCutShortAfterFiveSecondsButOneThatNeverAnswersStillEnds) {
  // Queued answers are used up in order: the first login succeeds after 20 s, the second gets no
  // answer at all.
  plugin().script().queued["login"] = {answer("success", 20000), answer("never")};
  loaded();
  Outcome slow;
  manager().login(graph("", slow));
  driver.advance(21000);
  EXPECT_EQ(slow.errors, 0);
  EXPECT_EQ(slow.successes, 1);

  Outcome never;
  manager().login(graph("", never));
  driver.advance(facebookManager::kLoginTimeoutMs - 1000);
  EXPECT_EQ(never.errors, 0);
  driver.advance(2000);
  EXPECT_EQ(never.errors, 1);
  EXPECT_EQ(never.successes, 0);
  // Another full login time-out passes to show that the errorback is not called again.
  driver.advance(facebookManager::kLoginTimeoutMs);
  EXPECT_EQ(never.errors, 1);
}

TEST_F(FacebookTest, LateAndDuplicateEventsCompleteNothingButTheirOwnOperation) {
  // The first answer comes after its time-out, the second twice; the third operation never
  // hears back and must end only by its own time-out.
  plugin().script().queued["request"] = {answer("late", 7000), answer("duplicate", 100),
                                         answer("never")};
  loaded();
  signIn();
  Outcome late, twice, last;
  manager().request(graph("late", late));
  driver.advance(facebookManager::kTimeoutMs + 100);
  EXPECT_EQ(late.errors, 1);

  // The plug-in is free again after the time-out, so "twice" is issued at once and "last" waits
  // behind it.
  manager().request(graph("twice", twice));
  manager().request(graph("last", last));
  driver.advance(150);  // the first copy of the duplicate: "twice" done, "last" issued
  EXPECT_EQ(twice.successes, 1);
  EXPECT_EQ(count("request:last"), 1u);
  driver.advance(2000);  // the second copy and the late answer of "late" have both arrived
  EXPECT_EQ(late.successes, 0);
  EXPECT_EQ(late.errors, 1);
  EXPECT_EQ(twice.successes, 1);
  EXPECT_EQ(twice.errors, 0);
  EXPECT_EQ(last.successes + last.errors, 0);
  EXPECT_TRUE(manager()._currentProcess);

  // "twice" ended 100 ms into the 150 ms advance, so "last" has already run for 2050 ms. A further
  // kTimeoutMs surely takes it past its own time-out.
  driver.advance(facebookManager::kTimeoutMs);
  EXPECT_EQ(last.errors, 1);
  EXPECT_EQ(last.successes, 0);
}

TEST_F(FacebookTest, TheOperationsListenerMapsEachEventToItsOutcome) {
  // With the plug-in silent, the event emitted by hand is the only thing that can end an operation
  // before its time-out.
  plugin().script().answers["request"] = answer("never");
  plugin().script().answers["dialog"] = answer("never");
  loaded();
  signIn();
  // Sets every field a row depends on, so that each row states its event in full.
  auto ev = [](Kind kind, Phase phase, bool isError, bool didComplete) {
    FacebookEvent e;
    e.kind = kind;
    e.phase = phase;
    e.isError = isError;
    e.didComplete = didComplete;
    return e;
  };
  // The counts are those expected straight after the event. Two zeros mean the event is ignored
  // and the operation stays open, as with a request event that has isError set.
  struct Row {
    const char* what;
    FacebookEvent event;
    int successes, errors;
  } rows[] = {
      {"logged in", ev(Kind::Login, Phase::LoggedIn, false, true), 1, 0},
      {"cancelled", ev(Kind::Login, Phase::LoginCancelled, false, true), 0, 1},
      {"login failed", ev(Kind::Login, Phase::LoginFailed, false, true), 0, 1},
      {"logged out", ev(Kind::Login, Phase::LoggedOut, true, true), 0, 0},
      {"request", ev(Kind::Request, Phase::None, false, true), 1, 0},
      {"request error", ev(Kind::Request, Phase::None, true, true), 0, 0},
      {"dialog", ev(Kind::Dialog, Phase::None, false, false), 1, 0},
      {"other error", ev(Kind::None, Phase::None, true, true), 0, 1},
      {"other not completed", ev(Kind::None, Phase::None, false, false), 0, 1},
      {"other", ev(Kind::Init, Phase::None, false, true), 0, 0},
  };
  for (const auto& r : rows) {
    Outcome out;
    manager().request(graph("me", out));
    plugin().emit(r.event);
    EXPECT_EQ(out.successes, r.successes) << r.what;
    EXPECT_EQ(out.errors, r.errors) << r.what;
    // Holds even where the row's event has isError false, such as "cancelled": the wrapper marks
    // what it passes to an errorback.
    if (r.errors) {
      EXPECT_TRUE(out.errorEvents[0] && out.errorEvents[0]->isError) << r.what;
    }
    // Whatever the event did, the operation ends by now.
    driver.advance(facebookManager::kTimeoutMs + 100);
    // Rows with two zeros get their one error from the time-out, while rows already completed must
    // gain nothing from it. It also leaves the wrapper idle for the next row.
    EXPECT_EQ(out.successes + out.errors, 1) << r.what;
    EXPECT_FALSE(manager()._currentProcess) << r.what;
  }
  // No operation in flight: an event calls nothing.
  plugin().emit(ev(Kind::Request, Phase::None, false, true));
  EXPECT_FALSE(manager()._currentProcess);
}

// Runs the same test once for each way the plug-in can be unusable. The parameter is the name of a
// provider setting, which must be in the options before the runtime is built; GetParam() is
// static, so it can be used in the base initialiser.
class FacebookWithout : public FacebookTest, public ::testing::WithParamInterface<const char*> {
 protected:
  static engine::RuntimeOptions scripted(const char* setting) {
    auto o = engine::test::Driver::defaultOptions();
    o.settings["providers"]["facebook"][setting] = true;
    return o;
  }
  FacebookWithout() : FacebookTest(scripted(GetParam())) {}
};

TEST_P(FacebookWithout, CallsFailAtOnce) {
  // Makes the wrapper as well, before the clock moves, so that the load delay is counted from
  // here.
  handler();
  driver.advance(facebookManager::kLoadDelayMs + 100);
  EXPECT_FALSE(manager().getFacebookPlugin());
  EXPECT_TRUE(rt().console().contains("the Facebook plug-in is not available"));

  int ok = 0, failed = 0;
  // A placeholder that is not null, so the null check below fails if the errorback never stored
  // anything.
  json failure = "unset";
  handler().login([&](const json&) { ++ok; },
                  [&](const json& f) {
                    ++failed;
                    failure = f;
                  });
  EXPECT_EQ(failed, 1);
  EXPECT_TRUE(failure.is_null());
  // No login was started, so no timer may call the errorback a second time.
  driver.advance(facebookManager::kLoginTimeoutMs + 1000);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(failed, 1);
  EXPECT_TRUE(manager()._queue.empty());
  // Loading was tried once; init and login were never reached.
  EXPECT_EQ(plugin().calls(), (std::vector<std::string>{"load"}));
}

// Each string is a key under providers/facebook that scripted() sets to true.
INSTANTIATE_TEST_SUITE_P(Plugin, FacebookWithout, ::testing::Values("absent", "loadFails"));

TEST_F(FacebookTest, AHandlerLoadedWithoutTheWrapperFailsAtOnce) {
  auto& modules = rt().service<client::AppState>().modules;
  // Loads the handler directly, not through handler(), which would have registered a wrapper for
  // it.
  auto lone = modules.require<client::FacebookHandler>(client::FacebookHandler::kPath);
  int failed = 0;
  lone->login([](const json&) { FAIL() << "no success without a wrapper"; },
              [&failed](const json& f) { failed += f.is_null(); });
  EXPECT_EQ(failed, 1);
}

// Sets the environment before the runtime exists, because the wrapper is made later and starts its
// loading from there.
class FacebookInSimulator : public FacebookTest {
 protected:
  static engine::RuntimeOptions simulator() {
    auto o = engine::test::Driver::defaultOptions();
    o.environment = "simulator";
    return o;
  }
  FacebookInSimulator() : FacebookTest(simulator()) {}
};

TEST_F(FacebookInSimulator, NothingIsLoadedAndCallsFailAtOnce) {
  manager();
  driver.advance(10000);
  EXPECT_FALSE(manager().getFacebookPlugin());
  EXPECT_TRUE(plugin().calls().empty());
  Outcome out;
  manager().request(graph("me", out));
  EXPECT_EQ(out.errors, 1);
  // The reload path must respect the simulator too: even an explicit reload leaves the call record
  // empty.
  manager().reInitialize();
  driver.advance(10000);
  EXPECT_TRUE(plugin().calls().empty());
}

// The handler's result and its failures, through the real wrapper.
class FacebookSignIn : public FacebookTest {
 protected:
  struct Result {
    int successes = 0;
    int failures = 0;
    json result;
    json failure = "unset";
  };
  // Runs one whole attempt and returns what the handler reported. The callbacks write to the local
  // r, so the attempt must end within the advance: two time-outs leave room for a quick login and
  // a request that never answers. The script stays in place for later attempts, and so does any
  // session won here.
  Result signInWith(const Answer& me) {
    plugin().script().answers["request"] = me;
    Result r;
    handler().login(
        [&r](const json& j) {
          ++r.successes;
          r.result = j;
        },
        [&r](const json& f) {
          ++r.failures;
          r.failure = f;
        });
    driver.advance(2 * facebookManager::kTimeoutMs);
    return r;
  }
};

TEST_F(FacebookSignIn, TheMeAnswerBecomesTheSignInResult) {
  // The name shown is first_name if present, otherwise name; with neither, the key is left out of
  // the result, not set to null. An id sent as a number comes out as text: 45 becomes "45".
  struct Row {
    json me;
    std::optional<std::string> username;
    std::string sid;
  } rows[] = {
      {{{"id", "42"}, {"first_name", "Ann"}, {"name", "Ann Lee"}}, "Ann", "42"},
      {{{"id", "43"}, {"name", "Bo Ng"}}, "Bo Ng", "43"},
      {{{"id", "44"}, {"email", "x@y.z"}}, std::nullopt, "44"},
      {{{"id", 45}, {"first_name", "Cy"}}, "Cy", "45"},
  };
  loaded();
  for (const auto& r : rows) {
    const Result got = signInWith(answer("success", 50, r.me));
    ASSERT_EQ(got.successes, 1) << r.me;
    EXPECT_EQ(got.failures, 0) << r.me;
    EXPECT_EQ(got.result["sid"], r.sid) << r.me;
    EXPECT_EQ(got.result["loginType"], "f");
    // The token comes from the plug-in's current session, not from the "me" answer, which holds
    // none in these rows.
    EXPECT_EQ(got.result["fbToken"], *plugin().getCurrentAccessToken());
    if (r.username) {
      EXPECT_EQ(got.result["username"], *r.username) << r.me;
    } else {
      EXPECT_FALSE(got.result.contains("username")) << r.me;
    }
  }
  // The first attempt logged in; the later ones went straight to the request.
  EXPECT_EQ(count("login:"), 1u);
  EXPECT_EQ(plugin().calls().back(),
            R"(request:me GET {"fields":"id,email,first_name,last_name,location,picture"})");
}

TEST_F(FacebookSignIn, EveryFailureCallsTheErrorbackOnceWithNothing) {
  // The login rows come first: until one succeeds, every attempt logs in again.
  struct Row {
    // Printed by SCOPED_TRACE, since several rows fail in the same way.
    const char* what;
    Answer login;
    // A string given as data stays a JSON string: "[1,2]" is text to be parsed, not an array.
    Answer request;
  } rows[] = {
      {"login cancelled", answer("cancel", 50), answer("success", 50)},
      {"login failed", answer("error", 50), answer("success", 50)},
      {"not json", answer("success", 50), answer("success", 50, "not json {")},
      {"not an object", answer("success", 50), answer("success", 50, "[1,2]")},
      {"no id", answer("success", 50), answer("success", 50, json{{"first_name", "Ann"}})},
      {"graph error", answer("success", 50), answer("error", 50)},
      {"no answer", answer("success", 50), answer("never")},
  };
  loaded();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    plugin().script().answers["login"] = r.login;
    const Result got = signInWith(r.request);
    EXPECT_EQ(got.successes, 0);
    // The last two rows reach this only through the request's time-out, as a graph error does not
    // end the operation by itself.
    EXPECT_EQ(got.failures, 1);
    EXPECT_TRUE(got.failure.is_null());
    EXPECT_FALSE(manager()._currentProcess);
  }
  // The two failing logins and the first that succeeds make three; the later rows reuse that
  // session. Only the five rows whose login succeeds get as far as a request.
  EXPECT_EQ(count("login:"), 3u);
  EXPECT_EQ(count("request:"), 5u);
}

TEST_F(FacebookSignIn, APlugInThatNeverInitialisedGivesNoTokenAndTheAttemptFails) {
  plugin().script().answers["init"] = answer("never");
  loaded();
  const Result got = signInWith(answer("success", 50));
  // The request does go out and succeeds, but an inactive plug-in gives the wrapper no token, and
  // the handler treats a result without one as a failure.
  EXPECT_EQ(count("request:me"), 1u);
  EXPECT_EQ(got.successes, 0);
  EXPECT_EQ(got.failures, 1);
  EXPECT_TRUE(got.failure.is_null());
}

TEST_F(FacebookSignIn, TheTokenNeverReachesTheCallRecordOrTheConsole) {
  rt().console().clearLines();
  loaded();
  const Result got = signInWith(answer("success", 50));
  ASSERT_EQ(got.successes, 1);
  const std::string token = got.result["fbToken"];
  // A very short token could turn up in unrelated text by chance and make the searches below
  // meaningless.
  ASSERT_GE(token.size(), 20u);
  // A failing attempt afterwards logs its time-out; still no token.
  signInWith(answer("never"));
  for (const auto& c : plugin().calls())
    EXPECT_EQ(c.find(token), std::string::npos) << c;
  for (const auto& l : rt().console().lines())
    EXPECT_EQ(l.find(token), std::string::npos) << l;
  // Shows that the failing attempt really did write to the console, so the search above had its
  // line to look at.
  EXPECT_TRUE(rt().console().contains("timed out"));
}

// The whole app: the registry loads the wrapper, then the handler, then the sign-in front.
class FacebookInTheApp : public scenes_test::AppTest {};

TEST_F(FacebookInTheApp, TheSignInFrontReachesTheWrapperThroughTheRegistry) {
  start();
  // Held in a local copy because the iterators found below are compared with each other and must
  // come from one list.
  const auto keys = client::config->class_.keys();
  auto at = [&keys](const std::string& k) { return std::find(keys.begin(), keys.end(), k); };
  ASSERT_NE(at("FACEBOOK_MANAGER"), keys.end());
  ASSERT_NE(at("FACEBOOK_HANDLER"), keys.end());
  // Order matters: the handler looks for the wrapper in the registry, so the wrapper has to be
  // entered first.
  EXPECT_LT(at("FACEBOOK_MANAGER"), at("FACEBOOK_HANDLER"));

  driver.advance(facebookManager::kLoadDelayMs + 100);
  auto& front = client::require<client::AuthHandler>();
  std::vector<json> results;
  int failures = 0;
  front.facebook([&](const json& r) { results.push_back(r); }, [&](const json&) { ++failures; });
  driver.advance(500);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(results[0]["sid"], "1000001");
  EXPECT_EQ(results[0]["username"], "Player");
  EXPECT_EQ(results[0]["loginType"], "f");
  // The front keeps the result it handed to the callback.
  EXPECT_EQ(front._event, results[0]);
}

TEST_F(FacebookTest, FriendsListImportLogsInFollowsThePagesAndCollectsTheIds) {
  loaded();
  // The first page holds two ids and one entry without an id, which is skipped, and names a next
  // page. The second has no paging block, and that ends the chain.
  auto& queued = plugin().script().queued["request"];
  queued.push_back(
      answer("success", 0,
             {{"data", json::array({{{"id", "11"}}, {{"id", "12"}}, {{"name", "x"}}})},
              {"paging", {{"next", "https://graph/next"}, {"cursors", {{"after", "c1"}}}}}}));
  queued.push_back(answer("success", 0, {{"data", json::array({{{"id", "13"}}})}}));
  std::optional<std::vector<std::string>> ids;
  handler().getAndAddFacebookFriendsList([&](const std::vector<std::string>& got) { ids = got; });
  driver.advance(200);
  ASSERT_TRUE(ids);
  EXPECT_EQ(*ids, (std::vector<std::string>{"11", "12", "13"}));
  EXPECT_EQ(manager()._temp, *ids);
  EXPECT_EQ(count("login:"), 1u);
  ASSERT_EQ(count("request:me/friends GET"), 2u);
  // The second request has to carry the cursor of the first page, otherwise it would fetch the
  // same page again.
  EXPECT_NE(plugin().calls().back().find("\"after\":\"c1\""), std::string::npos)
      << plugin().calls().back();
  EXPECT_TRUE(rt().console().contains("3 Facebook friends found"));
}

TEST_F(FacebookTest, FriendsListImportStopsOnAFailedPageOrAnEndlessChain) {
  loaded();
  signIn();
  // Every page names a next one with the same cursor, so only the page limit can end the import.
  plugin().script().answers["request"] =
      answer("success", 0,
             {{"data", json::array({{{"id", "7"}}})},
              {"paging", {{"next", "n"}, {"cursors", {{"after", "again"}}}}}});
  std::optional<std::vector<std::string>> ids;
  manager().getAndAddFacebookFriendsList([&](const std::vector<std::string>& got) { ids = got; });
  driver.advance(3000);
  ASSERT_TRUE(ids);
  // One id a page, so the number of ids equals the number of pages fetched. It also shows that
  // repeated ids are kept.
  EXPECT_EQ(ids->size(), static_cast<std::size_t>(facebookManager::kMaxFriendPages));
  // A failing page keeps what came before it.
  plugin().script().answers["request"] = answer("error");
  ids.reset();
  manager().getAndAddFacebookFriendsList([&](const std::vector<std::string>& got) { ids = got; });
  // The failed page is only noticed when its request times out, so the import needs that long to
  // finish.
  driver.advance(facebookManager::kTimeoutMs + 500);
  ASSERT_TRUE(ids);
  // The very first page failed, so the list is empty, yet the callback still runs. The ids of the
  // earlier import are not carried over.
  EXPECT_TRUE(ids->empty());
}

}  // namespace
