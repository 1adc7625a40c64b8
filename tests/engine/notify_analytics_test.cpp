/*
 * The tests control both time and answers: each builds a Runtime from a settings object, fetches
 * the service under test with rt.service and moves the clock on with rt.advance, in milliseconds.
 * Notifications are checked through their pending and history lists, their listener and the
 * console. Analytics is checked through the events kept in memory and the lines written to the
 * data directory. Settings go in when the Runtime is built, so a test that needs other answers
 * builds another Runtime.
 */
#include <gtest/gtest.h>

#include <engine/core/Runtime.hpp>
#include <engine/notify/Notifications.hpp>
#include <engine/plugins/Analytics.hpp>
#include <fstream>

#include "support/TempDir.hpp"
#include "support/TestRuntime.hpp"

namespace {

using engine::notify::NotificationEvent;
using engine::notify::Notifications;
using engine::plugins::Analytics;

// Each runtime gets a data dir of its own inside one directory unique to this process.
engine::RuntimeOptions options(nlohmann::json settings = nlohmann::json::object()) {
  // Both statics last until the process ends, so the names run 0, 1, 2 across all tests and a log
  // file left by one runtime is not found by the next.
  static testsupport::TempDir root("notify");
  static int next = 0;
  return testsupport::runtimeOptions(root / std::to_string(next++), std::move(settings));
}

TEST(Notifications, ScheduledSecondsAheadAndCancelledAllAtOnce) {
  engine::Runtime rt(options());
  auto& n = rt.service<Notifications>();
  const double start = rt.epochSeconds();
  auto one = n.scheduleNotification(
      600, {"You’ve got 1 Life. Join a game now!", 2, {{"name", "localNot"}}});
  n.scheduleNotification(
      7800, {"You’ve got all Lives refilled. Hurray! Lets draw!", 2, {{"name", "localNot"}}});
  auto pending = n.pending();
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].id, one);
  EXPECT_DOUBLE_EQ(pending[0].delaySeconds, 600);
  // Adding to a large epoch value rounds, hence a tolerance here and an exact comparison for the
  // plain delay.
  EXPECT_NEAR(pending[0].dueEpochSeconds, start + 600, 1e-6);
  EXPECT_EQ(pending[1].options.badge, 2);
  EXPECT_EQ(pending[1].options.custom["name"], "localNot");

  // Delays are given in seconds but the clock moves in milliseconds: 601 s is past the first delay
  // of 600 and far short of 7800.
  rt.advance(601 * 1000);
  ASSERT_EQ(n.pending().size(), 1u);
  EXPECT_TRUE(n.history()[0].fired);
  n.cancelAll();
  EXPECT_TRUE(n.pending().empty());
  EXPECT_TRUE(n.history()[1].cancelled);
  EXPECT_EQ(n.cancelAllCount(), 1);
  // The clock now stands at 8601 s, past the 7800 at which the cancelled notification would have
  // fired. It stays in the history, marked cancelled and not fired.
  rt.advance(8000 * 1000.0);
  EXPECT_FALSE(n.history()[1].fired);
}

TEST(Notifications, InWindowModeADueNotificationIsAlsoALogLine) {
  auto o = options();
  o.headless = false;
  engine::Runtime rt(o);
  auto& n = rt.service<Notifications>();
  n.scheduleNotification(2, {"You’ve got 1 Life. Join a game now!", 2, {{"name", "localNot"}}});
  // 1.9 s is just short of the 2 s delay; the next 200 ms carry the clock over it.
  rt.advance(1900);
  EXPECT_FALSE(rt.console().contains("Local notification"));
  rt.advance(200);
  EXPECT_TRUE(rt.console().contains("Local notification: You’ve got 1 Life. Join a game now!"));
}

TEST(Notifications, PushRegistrationAnswersFromTheSettings) {
  struct Case {
    const char* name;
    nlohmann::json settings;
    bool answered;
    bool isError;
    std::string token;
  };
  // An error wins over a token, and having neither still gives an error answer. Values of the
  // wrong type count as unset: the number 5 is no token and the string "yes" does not silence the
  // answer, so that row ends like the empty one.
  for (const Case& c : {
           Case{"token", {{"pushToken", "device-token-1"}}, true, false, "device-token-1"},
           Case{"error", {{"pushError", "denied"}, {"pushToken", "x"}}, true, true, ""},
           Case{"nothing set", nlohmann::json::object(), true, true, ""},
           Case{"never", {{"pushToken", "x"}, {"pushNever", true}}, false, false, ""},
           Case{"mistyped", {{"pushToken", 5}, {"pushNever", "yes"}}, true, true, ""},
       }) {
    SCOPED_TRACE(c.name);
    engine::Runtime rt(options(c.settings));
    auto& n = rt.service<Notifications>();
    std::vector<NotificationEvent> got;
    n.setListener([&](const NotificationEvent& e) { got.push_back(e); });
    n.registerForPush();
    EXPECT_TRUE(got.empty());  // answers on the loop, never inside the call
    rt.advance(100);
    ASSERT_EQ(got.size(), c.answered ? 1u : 0u);
    // With no answer the list is empty, and got[0] below would read past its end.
    if (!c.answered) continue;
    EXPECT_EQ(got[0].typeName(), "remoteRegistration");
    EXPECT_EQ(got[0].isError, c.isError);
    EXPECT_EQ(got[0].token, c.token);
    if (c.isError) {
      EXPECT_FALSE(got[0].errorMessage.empty());
    }
  }
}

TEST(Notifications, LateAnswerAndDeliveredEventsReachTheListenerUnderTheGuard) {
  engine::Runtime rt(options({{"pushToken", "t"}, {"pushDelayMs", 5000}}));
  auto& n = rt.service<Notifications>();
  std::vector<std::string> types;
  n.setListener([&](const NotificationEvent& e) {
    // The type is noted before the throw, so the list shows that the listener was reached even
    // though it failed.
    types.push_back(e.typeName());
    if (e.type == NotificationEvent::Type::Local) throw std::runtime_error("handler broke");
  });
  n.registerForPush();
  // The answer is due at 5000 ms: nothing at 4900, there at 5100.
  rt.advance(4900);
  EXPECT_TRUE(types.empty());
  rt.advance(200);
  NotificationEvent tapped;
  tapped.custom = {{"name", "localNot"}};
  n.deliver(tapped);
  EXPECT_EQ(types, (std::vector<std::string>{"remoteRegistration", "local"}));
  EXPECT_TRUE(rt.console().contains("handler broke"));
}

TEST(Analytics, RecordsEventsAfterInitAndAppendsJsonLinesWhenAsked) {
  engine::Runtime rt(options({{"analyticsLogFile", "analytics.jsonl"}}));
  auto& a = rt.service<Analytics>();
  // An event logged before init is counted and dropped; init does not bring it back.
  a.logEvent("early");
  EXPECT_TRUE(a.events().empty());
  EXPECT_EQ(a.droppedBeforeInit(), 1);
  a.init("ABCDEFGHIJ0123456789", true);
  EXPECT_TRUE(a.initialized());
  EXPECT_TRUE(a.crashReporting());
  a.logEvent("action_loadingPage");
  // The byte \xff is not valid UTF-8, which nlohmann::json refuses to dump by default. Both lines
  // must still reach the file as JSON that parses.
  a.logEvent("unhandledError", {{"name", "unhandledError"}, {"errorMessage", "bad \xff byte"}});
  // A repeated init raises the count but keeps the events already recorded.
  a.init("ABCDEFGHIJ0123456789", true);
  EXPECT_EQ(a.initCount(), 2);
  ASSERT_EQ(a.events().size(), 2u);
  EXPECT_EQ(a.eventsNamed("unhandledError").size(), 1u);
  EXPECT_EQ(a.events()[0].params, nlohmann::json::object());

  std::ifstream in(rt.dataDir() / "analytics.jsonl");
  std::vector<nlohmann::json> lines;
  // A line that is not whole JSON makes parse throw and so fails the test.
  for (std::string line; std::getline(in, line);)
    lines.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["event"], "action_loadingPage");
  EXPECT_EQ(lines[1]["params"]["name"], "unhandledError");
  EXPECT_FALSE(lines[1].contains("apiKey"));
}

TEST(Analytics, LogFileSettingMustNameAPlainFile) {
  // The name would climb out of the data directory into the root shared by these runtimes. The
  // event is still kept in memory; just the file is refused, with a console line.
  engine::Runtime rt(options({{"analyticsLogFile", "../escape.jsonl"}}));
  auto& a = rt.service<Analytics>();
  a.init("KEY", true);
  a.logEvent("x");
  EXPECT_EQ(a.events().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(rt.dataDir().parent_path() / "escape.jsonl"));
  EXPECT_TRUE(rt.console().contains("plain file name"));
}

}  // namespace
