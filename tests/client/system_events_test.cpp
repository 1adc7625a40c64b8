/*
 * Checks what suspending and resuming the application does to local notifications and to the
 * server link. The fixture registers a profile store, a networker over fake ports and the event
 * handler in the shared class table, then raises suspend and resume on the simulated system
 * service. Results are read back from the pending notifications, the bindings made by the fake
 * world and the dialog texts it collected. The handler stays idle until onEventFunction is called,
 * so a test calls it before expecting a reaction.
 */
#include <gtest/gtest.h>

#include <engine/notify/Notifications.hpp>
#include <engine/system/System.hpp>

#include "frame_fixture.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/SystemEventHandler.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/network/PomeloNetworker.hpp"
#include "support/NetFakes.hpp"

namespace {

using nlohmann::json;

class SuspendResume : public frame_test::FrameTest {
 protected:
  SuspendResume() {
    startLogger();
    state().makeConfig();
    auto& classes = client::config->class_;
    classes.put("PROFILE_MANAGER", state().modules.require("scripts/class/ProfileManager"));
    profile().initialize();
    // With this user id a suspend drops the link; the id "t1234" in a later test keeps it.
    profile().setUserID(std::string("G42"));
    net = std::make_shared<PomeloNetworker>(world.ports());
    classes.put("POMELO_NETWORKER", net);
    handler = client::newClass<client::SystemEventHandler>();
    classes.put("SYSTEM_EVENT_HANDLER", handler);
  }
  ProfileManager& profile() { return client::require<ProfileManager>(); }
  void setLives(const json& life) { profile().getprofiledata()["life"] = life; }
  void suspend() {
    rt.service<engine::system::System>().raiseSuspend();
    rt.advance(40);
  }
  void resume() {
    rt.service<engine::system::System>().raiseResume();
    rt.advance(40);
  }
  // Delays and texts of the notifications waiting now.
  std::vector<std::pair<double, std::string>> pending() {
    // Badge and payload are checked here for each queued notification, so callers compare only
    // delay and text.
    std::vector<std::pair<double, std::string>> out;
    for (const auto& n : rt.service<engine::notify::Notifications>().pending()) {
      EXPECT_EQ(n.options.badge, 2);
      EXPECT_EQ(n.options.custom, (json{{"name", "localNot"}}));
      out.emplace_back(n.delaySeconds, n.options.alert);
    }
    return out;
  }
  // Counts reloads by their dialog text. The texts are not cleared between calls, so the number is
  // a running total for the test.
  std::size_t reloads() {
    std::size_t n = 0;
    for (const auto& t : world.dialogs->texts)
      n += t == "Oops! Connection Lost.";
    return n;
  }
  // True after exactly one drop: the fixture's first binding was cleaned and one replacement was
  // made. A second drop would make a third binding and turn this false.
  bool linkDropped() { return world.bindings.made.size() == 2 && world.bindings.made[0]->cleaned; }

  netfakes::World world;
  std::shared_ptr<PomeloNetworker> net;
  std::shared_ptr<client::SystemEventHandler> handler;
  const std::string oneLife = client::SystemEventHandler::kOneLifeText;
  const std::string full = client::SystemEventHandler::kLivesFullText;
};

TEST_F(SuspendResume, NotificationsByLivesCount) {
  handler->onEventFunction();
  struct Row {
    json life;
    double timerOne, timerTwo;
    std::vector<std::pair<double, std::string>> expected;
  };
  // With count 0 and a first timer of 600, one life is announced at 600 and full lives 7200 later,
  // at 7800. Count 4 takes its delay from the second timer, while count 5 gives 1800 with both
  // timers at zero. Records that cannot be read as a count schedule nothing.
  const std::vector<Row> rows = {
      {R"({"count":0,"lastTime":1})", 600, 0, {{600, oneLife}, {7800, full}}},
      {R"({"count":4})", 0, 900, {{900, full}}},
      {R"({"count":5})", 0, 0, {{1800, full}}},
      {R"({"count":2})", 0, 0, {}},
      {json{{"count", "4"}}, 0, 300, {{300, full}}},  // an object and a numeric text
      {"not json", 0, 0, {}},
      {R"({"lastTime":1})", 0, 0, {}},
      {R"({"count":"many"})", 0, 0, {}},
  };
  for (const auto& row : rows) {
    setLives(row.life);
    profile().setLifeTimerOne(row.timerOne);
    profile().setLifeTimerTwo(row.timerTwo);
    suspend();
    EXPECT_EQ(pending(), row.expected) << row.life.dump();
    // Resuming clears the queue, so the next row's comparison does not see this row's
    // notifications.
    resume();
    EXPECT_TRUE(pending().empty());
  }
}

TEST_F(SuspendResume, DropsAndReloadsTheLink) {
  handler->onEventFunction();
  setLives(R"({"count":2})");
  suspend();
  EXPECT_TRUE(linkDropped());  // emptied, closed, cleaned, and a fresh binding made
  EXPECT_EQ(reloads(), 0u);
  int resumed = 0;
  handler->setResume([&] { ++resumed; });
  resume();
  EXPECT_EQ(reloads(), 1u);
  EXPECT_EQ(resumed, 1);
  resume();  // a second resume while running is no event
  suspend();
  resume();
  EXPECT_EQ(reloads(), 2u);
  EXPECT_EQ(resumed, 1);  // the callback runs once
}

TEST_F(SuspendResume, OutsideActivityKeepsTheLinkAndSchedulesNothing) {
  handler->onEventFunction();
  setLives(R"({"count":0})");
  profile().setFaceNGmailIsLive(true);
  suspend();
  EXPECT_TRUE(pending().empty());
  EXPECT_EQ(world.bindings.made.size(), 1u);
  resume();
  // The notifications are cancelled once even though nothing was scheduled and no reload follows.
  EXPECT_EQ(rt.service<engine::notify::Notifications>().cancelAllCount(), 1);
  EXPECT_EQ(reloads(), 0u);
}

TEST_F(SuspendResume, TemporaryUserGetsNotificationsButKeepsTheLink) {
  handler->onEventFunction();
  profile().setUserID(std::string("t1234"));
  setLives(R"({"count":5})");
  suspend();
  EXPECT_EQ(pending().size(), 1u);
  EXPECT_EQ(world.bindings.made.size(), 1u);
  resume();
  EXPECT_EQ(reloads(), 0u);
}

TEST_F(SuspendResume, NothingBeforeSwitchedOnAndOneListenerAfterManyPasses) {
  setLives(R"({"count":0})");
  suspend();
  resume();
  // The history is checked because the resume above could already have emptied the pending list.
  EXPECT_EQ(rt.service<engine::notify::Notifications>().history().size(), 0u);
  EXPECT_EQ(world.bindings.made.size(), 1u);

  // If each call added its own listener, the single suspend and resume below would show three
  // reloads.
  for (int pass = 0; pass < 3; ++pass)
    handler->onEventFunction();
  setLives(R"({"count":2})");
  suspend();
  resume();
  EXPECT_EQ(reloads(), 1u);
}

// No life record is set here, which shows that dropping the link does not depend on the lives
// count.
TEST_F(SuspendResume, ProfileRecordWithoutLivesStillDropsTheLink) {
  handler->onEventFunction();
  suspend();
  EXPECT_TRUE(pending().empty());
  EXPECT_TRUE(linkDropped());
}

TEST_F(SuspendResume, MissingFacadeOrStoreNeverCrashes) {
  client::config->class_.put("POMELO_NETWORKER", nullptr);
  handler->onEventFunction();
  setLives(R"({"count":2})");
  suspend();
  resume();
  EXPECT_TRUE(printedFragment("no network facade"));

  // A handler loaded without its store: the failure reaches the unhandled-error listener.
  client::config->class_.put("PROFILE_MANAGER", nullptr);
  auto orphan = client::newClass<client::SystemEventHandler>();
  // Both references to the fixture's handler are let go, leaving the orphan to answer the suspend,
  // so exactly one error is expected.
  handler.reset();
  client::config->class_.put("SYSTEM_EVENT_HANDLER", nullptr);
  std::vector<std::string> errors;
  rt.setUnhandledErrorListener([&](const engine::ErrorEvent& e) {
    errors.push_back(e.errorMessage);
    return true;
  });
  orphan->onEventFunction();
  suspend();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "PROFILE_MANAGER is not loaded");
}

}  // namespace
