/*
 * Checks what the logger writes to the console and how printed error lines travel on to analytics.
 * The logger cases first set a level through getLoggers and then compare the captured console
 * lines, because the logger stays silent until that call has been made. The print cases put a
 * recording sink behind the analytics object and register that object in the configuration, where
 * the print hook finds it. Events flow to the sink only after the three init calls have run. The
 * last case drops the recorder and follows the same start-up into the platform's analytics
 * service.
 */
#include <gtest/gtest.h>

#include "frame_fixture.hpp"
#include "libs/others/Logger.hpp"
#include "libs/others/Secrets.hpp"
#include "scripts/Firebase.hpp"

namespace {

using client::Logger;
using frame_test::FrameTest;

class LoggerTest : public FrameTest {};

// A numeric id lets through just the equal level, so ID3 passes 3 but not 1, and the text "3" does
// not count as the number 3. Without options only level 1 of the levels tried here prints, whereas
// an options object without an id opens the logger to numbers and text levels alike.
TEST_F(LoggerTest, LevelTable) {
  struct Row {
    nlohmann::json options;  // null: getLoggers without options
    client::LogLevel level;
    bool prints;
  };
  const Row rows[] = {
      {nullptr, 1, true},
      {nullptr, 2, false},
      {nullptr, "actn", false},
      {nlohmann::json::object(), 1, true},  // options without an id: DEFAULT lets all through
      {nlohmann::json::object(), 8, true},
      {nlohmann::json::object(), "actn_push_invite", true},
      {{{"ul", Logger::ID3}}, 3, true},
      {{{"ul", Logger::ID3}}, 1, false},
      {{{"ul", Logger::ID3}}, "3", false},
      {{{"ul", Logger::DEFAULT}}, 12, true},
      {{{"dall", true}}, 5, true},  // the instance still prints; only the returned set is mute
  };
  for (const auto& row : rows) {
    auto& logger = *state().modules.require<Logger>(Logger::kPath);
    if (row.options.is_null()) {
      logger.getLoggers();
    } else {
      logger.getLoggers(row.options);
    }
    // Each printing row writes the same " x", so a line left from the row before would make a
    // muted row look as if it had printed.
    rt.console().clearLines();
    logger.log(row.level, {"x"});
    EXPECT_EQ(printed(" x"), row.prints) << row.options.dump() << " level " << row.level.text();
  }
}

// Before getLoggers has run, even echo, which takes no level, prints nothing. Afterwards echo
// prints although the id is 4: its 2 is a value to show, not a level. Values are joined by single
// spaces, with a null pointer shown as nil.
TEST_F(LoggerTest, InstanceHasNoLevelUntilGetLoggersRuns) {
  auto& logger = *state().modules.require<Logger>(Logger::kPath);
  logger.echo("early");
  logger.log(1, {"early"});
  EXPECT_TRUE(lines().empty());
  logger.getLoggers(nlohmann::json{{"ul", 4}});
  logger.echo("now", 2, nullptr, true, 2.5);
  EXPECT_TRUE(printed(" now 2 nil true 2.5"));
}

// Each single option mutes its own function and leaves the other four enabled; DISABLE_ALL mutes
// the five together. The table checks the enabled flags, and the calls after it check that a muted
// set really writes nothing.
TEST_F(LoggerTest, ReturnedFunctionsHonourTheirDisableOptions) {
  auto& logger = startLogger();
  struct Row {
    const char* option;
    bool log, alert, inspect, trace, error;
  };
  const Row rows[] = {
      {Logger::DISABLE_LOG, false, true, true, true, true},
      {Logger::DISABLE_ALERT, true, false, true, true, true},
      {Logger::DISABLE_INSPECT, true, true, false, true, true},
      {Logger::DISABLE_TRACE, true, true, true, false, true},
      {Logger::DISABLE_ERROR, true, true, true, true, false},
      {Logger::DISABLE_ALL, false, false, false, false, false},
  };
  for (const auto& row : rows) {
    auto fns = logger.getLoggers(nlohmann::json{{row.option, true}});
    EXPECT_EQ(fns.logEnabled(), row.log) << row.option;
    EXPECT_EQ(fns.alertEnabled(), row.alert) << row.option;
    EXPECT_EQ(fns.inspectEnabled(), row.inspect) << row.option;
    EXPECT_EQ(fns.traceEnabled(), row.trace) << row.option;
    EXPECT_EQ(fns.errorEnabled(), row.error) << row.option;
  }
  // DISABLE_ALL only counts when it is true.
  auto fns = logger.getLoggers(nlohmann::json{{Logger::DISABLE_ALL, false}});
  EXPECT_TRUE(fns.logEnabled());

  rt.console().clearLines();
  auto mute = logger.getLoggers(nlohmann::json{{Logger::DISABLE_ALL, true}});
  mute.log(1, "a");
  mute.alert(1, "a");
  // A muted inspect gives back an empty optional instead of the formatted text, so callers have to
  // test the result before they use it.
  EXPECT_FALSE(mute.inspect(1, 5).has_value());
  mute.trace(1, "t");
  mute.error(1, "e");
  EXPECT_TRUE(lines().empty());

  // A fresh set with no options prints again, so the muting belongs to the set returned earlier
  // and not to the logger itself.
  auto live = logger.getLoggers(nlohmann::json::object());
  live.log(7, "via", "global");
  EXPECT_TRUE(printed(" via global"));
}

// With id 1 the level 1 calls print. An alert, inspect or trace block takes four lines: a blank
// one, a B header, the body and an E footer, which is why the checks index 1 to 3. An error block
// takes five, because the traceback has a line of its own.
TEST_F(LoggerTest, OutputFormats) {
  auto& logger = startLogger(nlohmann::json{{"ul", 1}});
  logger.alert(1, {"a", "b"});
  const std::deque<std::string> alert = {
      "", "B~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~ALERT~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~B", " a b",
      "E~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~E"};
  EXPECT_EQ(lines(), alert);

  rt.console().clearLines();
  // Depth 1 shows the outer table but folds the nested one into {...}. The text handed back is
  // exactly the body line that was printed.
  auto text = logger.inspect(1, nlohmann::json{{"k", {{"deep", 1}}}}, nlohmann::json{{"depth", 1}},
                             "From X");
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("{...}"), std::string::npos);
  ASSERT_EQ(lines().size(), 4u);
  EXPECT_EQ(lines()[1], "B----------------------From X----------------------B");
  EXPECT_EQ(lines()[2], *text);
  EXPECT_EQ(lines()[3], "E---------------------------------------------------------E");
  rt.console().clearLines();
  logger.inspect(1, 5);
  EXPECT_EQ(lines()[1], "B-------------------------INSPECT------------------------B");

  rt.console().clearLines();
  logger.trace(1, "T");
  ASSERT_EQ(lines().size(), 4u);
  EXPECT_EQ(lines()[1], "B::::::::::::::::::::::::::T::::::::::::::::::::::::::B");
  // Only the start is compared, since the rest of a traceback depends on where the call was made.
  EXPECT_EQ(lines()[2].rfind("stack traceback:", 0), 0u);
  EXPECT_EQ(lines()[3], "E:::::::::::::::::::::::::::::::::::::::::::::::::::::::::E");
  rt.console().clearLines();
  logger.trace(1);
  EXPECT_EQ(lines()[1], "B::::::::::::::::::::::::::TRACE::::::::::::::::::::::::::B");

  rt.console().clearLines();
  logger.error(1, "boom");
  ASSERT_EQ(lines().size(), 5u);
  EXPECT_EQ(lines()[0], "");
  EXPECT_EQ(lines()[1], "+++++++++++++++++++++++++++++ERROR+++++++++++++++++++++++++++++");
  EXPECT_EQ(lines()[2], "Error : boom");
  EXPECT_EQ(lines()[3].rfind("TraceBack : ", 0), 0u);
  EXPECT_EQ(lines()[4], "+++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++");
  rt.console().clearLines();
  // With no message a single space stands in for it, which gives two spaces after the colon.
  logger.error(1);
  EXPECT_EQ(lines()[2], "Error :  ");

  rt.console().clearLines();
  // None of the levels 2 to 6 equals the id 1, so not even the blank line that opens a block may
  // appear.
  logger.log(2, {"filtered"});
  logger.inspect(3, 1);
  logger.trace(4);
  logger.error(5);
  logger.alert(6, {});
  EXPECT_EQ(lines().size(), 0u);
}

// The class name goes in front of what an object logs. The options object without an id matters
// here, as it lets both the text level and level 1 through.
TEST_F(LoggerTest, ClassRootLinesNameTheClass) {
  startLogger(nlohmann::json::object());
  auto analytics = client::newClass<client::Firebase>();
  // The lone argument is taken as the level, so nothing follows the class prefix.
  analytics->log("actn_push_invite");
  EXPECT_EQ(lines().back(), " From Firebase : ");
  // The prefix ends in a space and each value brings its own, hence the double space before a. An
  // empty optional prints as nil, like a null pointer.
  analytics->log(1, "a", 3, std::optional<int>{});
  EXPECT_EQ(lines().back(), " From Firebase :  a 3 nil");
  analytics->alert(1, "x");
  // The body of an alert is the last line but one, because the E footer follows it.
  EXPECT_EQ(lines()[lines().size() - 2], " From Firebase :  x");
  analytics->error(1, "bad");
  EXPECT_TRUE(printed("Error : From Firebase : bad"));
  analytics->trace(1, "here");
  EXPECT_TRUE(
      printed("B::::::::::::::::::::::::::From Firebase : here::::::::::::::::::::::::::B"));
  analytics->inspect(1, 1);
  EXPECT_TRUE(printed("B----------------------From Firebase----------------------B"));

  // The prefix comes from the name passed to the base class, not from the C++ type, which is
  // called Unnamed here.
  struct Unnamed : client::ObjectBase {
    explicit Unnamed(const Params& p) : BASE_CLASS("<unnamed class>", p) {}
  };
  client::newClass<Unnamed>(nullptr)->log(1);
  EXPECT_EQ(lines().back(), " From <unnamed class> : ");
}

TEST_F(LoggerTest, ClassRootHelpers) {
  auto object = client::newClass<client::Firebase>();
  // call reports success as a bool: an exception is caught and turned into false, and an empty
  // function also gives false instead of throwing.
  EXPECT_TRUE(object->call([] {}));
  EXPECT_FALSE(object->call([] { throw std::runtime_error("x"); }));
  EXPECT_FALSE(object->call(std::function<void()>{}));

  // Arrays and objects both count as tables. The checks look at the stored type and convert
  // nothing, so the text "1" is not a number.
  EXPECT_TRUE(client::UtilBase::isTable(nlohmann::json::array()));
  EXPECT_TRUE(client::UtilBase::isTable(nlohmann::json::object()));
  EXPECT_FALSE(client::UtilBase::isTable("x"));
  EXPECT_TRUE(client::UtilBase::isString("x"));
  EXPECT_FALSE(client::UtilBase::isString(1));
  EXPECT_TRUE(client::UtilBase::isNumber(1.5));
  EXPECT_FALSE(client::UtilBase::isNumber("1"));

  using nlohmann::json;
  // In an object the keys "1", "2" and so on act as a list: a moves from "1" to "2", b from "2" to
  // "3", and the named key n keeps its place. A null table gives a new list holding just the added
  // value.
  EXPECT_EQ(client::UtilBase::addToFirst(json{{"1", "a"}, {"2", "b"}, {"n", 2}}, "x"),
            (json{{"1", "x"}, {"2", "a"}, {"3", "b"}, {"n", 2}}));
  EXPECT_EQ(client::UtilBase::addToFirst(json::array({"a", "b"}), "x"),
            json::array({"x", "a", "b"}));
  EXPECT_EQ(client::UtilBase::addToFirst(nullptr, "x"), json::array({"x"}));

  rt.advance(500);
  EXPECT_NEAR(object->getTimer(), 500, 1e-6);
  ASSERT_TRUE(object->time());
  // time gives the epoch in milliseconds, so the runtime's seconds are multiplied by 1000.
  EXPECT_NEAR(*object->time(), rt.epochSeconds() * 1000, 1e-3);
}

class PrintHook : public FrameTest {
 protected:
  // The starter returns the function that receives events, and here that function just records
  // them. The object must also be registered under FIREBASE_ANALYTICS, since the hook reports
  // nothing without that entry.
  PrintHook() {
    state().makeConfig();
    startLogger(nlohmann::json{{"dall", true}});
    analytics = client::newClass<client::Firebase>();
    analytics->setStarter([this](const std::string&, bool) {
      return [this](const std::string& event, const nlohmann::json& params) {
        events.emplace_back(event, params);
      };
    });
    client::config->class_.put("FIREBASE_ANALYTICS", analytics);
  }
  // All three marks have to be set before analytics counts as started; a single one is not enough.
  void startAnalytics() {
    analytics->initFireBaseanalytics();
    analytics->initFaceBookanalytics();
    analytics->initFlurryanalytics();
  }
  std::shared_ptr<client::Firebase> analytics;
  std::vector<std::pair<std::string, nlohmann::json>> events;
};

TEST_F(PrintHook, ErrorLinesReachAnalyticsOnceItHasStarted) {
  // print joins its values with a tab on the console. For analytics they stay apart: the first
  // becomes errorMessage and the second stackTrace.
  client::print("Protocol Error:", "bad frame");
  EXPECT_TRUE(events.empty());  // analytics not started yet
  EXPECT_TRUE(printed("Protocol Error:\tbad frame"));

  startAnalytics();
  client::print("Protocol Error:", "bad frame");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "qlx_websocket_errors");
  EXPECT_EQ(events[0].second, (nlohmann::json{{"name", "qlx_websockets"},
                                              {"errorMessage", "Protocol Error:"},
                                              {"stackTrace", "bad frame"}}));

  // The match looks for "Error" with a capital, anywhere in the line. One of these three lines
  // fails it, so the count goes from 1 to 3. A missing second value is sent as an empty
  // stackTrace.
  client::print("socket error: reset");  // lower case: not reported
  client::print("Error without second value");
  engine::print("Runtime Error through the engine's print");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1].second["stackTrace"], "");
  EXPECT_EQ(events[2].second["errorMessage"], "Runtime Error through the engine's print");

  // The logger's own lines bypass the hook.
  client::config->getLogger().error(1, "Error in logger");
  EXPECT_EQ(events.size(), 3u);
}

// Two conditions are tested one at a time: first a registered object with only one of its marks
// set, then a fully started object that is no longer registered.
TEST_F(PrintHook, AnalyticsOnlyCountsWhenRegisteredAndAllMarksAreSet) {
  analytics->initFlurryanalytics();
  client::print("Error 1");
  EXPECT_TRUE(events.empty());
  startAnalytics();
  client::config->class_.put("FIREBASE_ANALYTICS", nullptr);
  client::print("Error 2");
  EXPECT_TRUE(events.empty());
}

TEST_F(PrintHook, AnalyticsThatPrintsErrorsDoesNotLoop) {
  analytics->setStarter([this](const std::string&, bool) {
    return [this](const std::string& event, const nlohmann::json& params) {
      events.emplace_back(event, params);
      // This line contains "Error" itself, so without a guard it would be reported, print again
      // and recurse without end. It still has to reach the console.
      engine::print("Error while sending");
    };
  });
  startAnalytics();
  client::print("Error A");
  EXPECT_EQ(events.size(), 1u);
  EXPECT_TRUE(printed("Error while sending"));
}

// Absent, false and null values give no parameters, and plain values are sent as text under param.
// Objects with one of the three known names keep their name, errorMessage and stackTrace: the
// extra field is dropped and a missing field is not filled in. Other objects are sent whole, as
// JSON text under param.
TEST_F(PrintHook, EventParameterForms) {
  using nlohmann::json;
  struct Row {
    std::optional<json> value;
    json params;
  };
  const Row rows[] = {
      {std::nullopt, json::object()},
      {json(false), json::object()},
      {json(nullptr), json::object()},
      {json(5), {{"param", "5"}}},
      {json(2.5), {{"param", "2.5"}}},
      {json(true), {{"param", "true"}}},
      {json("txt"), {{"param", "txt"}}},
      {json{{"name", "unhandledError"}, {"errorMessage", "m"}},
       {{"name", "unhandledError"}, {"errorMessage", "m"}}},
      {json{{"name", "qlx_websockets"}, {"errorMessage", "m"}, {"stackTrace", "s"}},
       {{"name", "qlx_websockets"}, {"errorMessage", "m"}, {"stackTrace", "s"}}},
      {json{{"name", "imagesheetData_Error"}, {"stackTrace", "s"}, {"extra", 1}},
       {{"name", "imagesheetData_Error"}, {"stackTrace", "s"}}},
      {json{{"name", "other"}}, {{"param", R"({"name":"other"})"}}},
      {json{{"a", 1}}, {{"param", R"({"a":1})"}}},
  };
  startAnalytics();
  for (const auto& row : rows) {
    events.clear();
    analytics->buttonPress("x", row.value);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "x");
    EXPECT_EQ(events[0].second, row.params) << (row.value ? row.value->dump() : "absent");
  }
  events.clear();
  // Neither of these two calls sends an event, even though analytics has started.
  analytics->setUserProperty("p", 1);
  analytics->logFacebookInvite();
  EXPECT_TRUE(events.empty());
  analytics->registered();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "registered");
}

TEST_F(PrintHook, EventsBeforeStartReachNobody) {
  analytics->buttonPress("early", 1);
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(analytics->isInitialized());
}

// Three forms are masked: the sK field in JSON, a token= pair, and a remembered value wherever it
// stands in the text. The uid has to stay readable, so masking must not swallow the whole line.
TEST_F(PrintHook, SecretsNeverReachConsoleOrAnalytics) {
  startAnalytics();
  client::secrets::remember("k3y-Of-The-User");
  client::print(R"(Error reply {"uid":"P1","sK":"abc123"} token=zzz9 k3y-Of-The-User)");
  const std::string& shown = lines().back();
  EXPECT_EQ(shown.find("abc123"), std::string::npos);
  EXPECT_EQ(shown.find("zzz9"), std::string::npos);
  EXPECT_EQ(shown.find("k3y-Of-The-User"), std::string::npos);
  EXPECT_NE(shown.find(R"("uid":"P1")"), std::string::npos);
  ASSERT_EQ(events.size(), 1u);
  const std::string sent = events[0].second.dump();
  EXPECT_EQ(sent.find("abc123"), std::string::npos);
  EXPECT_EQ(sent.find("k3y-Of-The-User"), std::string::npos);

  events.clear();
  // Events sent directly are masked as well, not just those that come from printed lines. The key
  // name and the words around the value are kept.
  analytics->buttonPress(
      "e", nlohmann::json{{"name", "unhandledError"}, {"errorMessage", "sK=abc123 failed"}});
  EXPECT_EQ(events[0].second["errorMessage"], "sK=*** failed");
  client::secrets::forget("k3y-Of-The-User");
}

}  // namespace

#include <engine/plugins/Analytics.hpp>

namespace {

TEST_F(LoggerTest, AnalyticsStartsThePlatformServiceWithThePlatformKey) {
  // The key is looked up by platform name, so the settings are filled in before the configuration
  // and the analytics object are made.
  rt.mutableOptions().settings["analyticsApiKey"] = {{"android", "ANDROIDKEY0000000000"},
                                                     {"ios", "IOSKEY00000000000000"}};
  state().makeConfig();
  auto analytics = client::newClass<client::Firebase>();
  EXPECT_EQ(analytics->apiKey(), "ANDROIDKEY0000000000");
  auto& service = rt.service<engine::plugins::Analytics>();
  analytics->buttonPress("before");
  analytics->initFireBaseanalytics();
  analytics->initFaceBookanalytics();
  analytics->initFlurryanalytics();
  analytics->initFlurryanalytics();  // every call starts the service again
  EXPECT_TRUE(analytics->isInitialized());
  // Four calls give two starts: the third completes the marks and starts the service, and the
  // fourth starts it again.
  EXPECT_EQ(service.initCount(), 2);
  EXPECT_TRUE(service.crashReporting());
  EXPECT_EQ(service.apiKey(), "ANDROIDKEY0000000000");
  analytics->buttonPress("action_loadingPage");
  // The press made before the start is missing here, so early events are dropped and not held back
  // for later.
  ASSERT_EQ(service.events().size(), 1u);
  EXPECT_EQ(service.events()[0].name, "action_loadingPage");

  // The platform changes before a new object is made, and that object picks the other key.
  rt.mutableOptions().platform = "ios";
  EXPECT_EQ(client::newClass<client::Firebase>()->apiKey(), "IOSKEY00000000000000");
}

}  // namespace
