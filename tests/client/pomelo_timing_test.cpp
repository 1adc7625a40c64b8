/*
 * Runs the heartbeat, the reconnect throttle and the scheduler on a clock that moves by
 * rt.advance, so the tests can name the exact millisecond at which something happens. Heartbeat
 * settings travel through the shared Dictionary: updateData stores a handshake reply and the
 * handler reads it from there. Time-outs come back as "prv_er" events on the shared emitter.
 * Settings and scheduler delays are in seconds, while rt.advance and the throttle's delays are in
 * milliseconds.
 */
#include <gtest/gtest.h>

#include <engine/core/Runtime.hpp>
#include <filesystem>
#include <vector>

#include "libs/others/EventEmitter.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/Dictionary.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/HeartbeatHandler.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/ReconnectionHandler.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/SCHEDULER.hpp"
#include "support/TestRuntime.hpp"

namespace {

using nlohmann::json;

engine::RuntimeOptions virtualOptions() {
  return testsupport::runtimeOptions(std::filesystem::temp_directory_path() /
                                     "pictorio-pomelo-timing");
}

class PomeloTiming : public ::testing::Test {
 protected:
  // The Dictionary outlives the fixture, so settings left in it would reach the next test.
  void TearDown() override { pomelo::Dictionary::instance().clean(); }
  engine::Runtime rt{virtualOptions()};
};

TEST_F(PomeloTiming, HeartbeatSettingsFromTheHandshakeReply) {
  struct Case {
    json reply;
    double interval, timeout;
  };
  // Without a usable time-out it is three times the interval, as in 3 and 9 or 2 and 6. A
  // heartbeat under user wins over the one under sys, and the time-out of 10 from sys then no
  // longer holds.
  const Case cases[] = {
      {{{"sys", {{"heartbeat", 3}}}}, 3, 9},
      {{{"sys", {{"heartbeat", 3}, {"timeout", 10}}}}, 3, 10},
      {{{"sys", {{"heartbeat", 3}, {"timeout", 10}}}, {"user", {{"heartbeat", 4}}}}, 4, 20},
      {{{"sys", json::object()}}, 0, 0},
      // Numeric text is a number; zero, negative or other text switches the heartbeat off.
      {{{"sys", {{"heartbeat", "3"}}}}, 3, 9},
      {{{"sys", {{"heartbeat", "3"}, {"timeout", "7"}}}}, 3, 7},
      {{{"sys", {{"heartbeat", "0"}}}}, 0, 0},
      {{{"sys", {{"heartbeat", -2}}}}, 0, 0},
      {{{"sys", {{"heartbeat", "soon"}}}}, 0, 0},
      {{{"sys", {{"heartbeat", 2}, {"timeout", "x"}}}}, 2, 6},
  };
  for (const auto& c : cases) {
    // Must come before upadateHeartbeatVars, which works from the stored reply. The fourth case
    // yields zeros, so the user block of the third does not linger.
    pomelo::Dictionary::instance().updateData(c.reply);
    auto hb = std::make_shared<pomelo::HeartbeatHandler>([](const pomelo::Bytes&) {});
    hb->upadateHeartbeatVars();
    EXPECT_EQ(hb->interval(), c.interval) << c.reply.dump();
    EXPECT_EQ(hb->timeout(), c.timeout) << c.reply.dump();
  }
}

TEST_F(PomeloTiming, HeartbeatAnswersOnceAndReportsSilence) {
  pomelo::Dictionary::instance().updateData({{"sys", {{"heartbeat", 1}, {"timeout", 2}}}});
  std::vector<double> sent;
  auto hb = std::make_shared<pomelo::HeartbeatHandler>([&](const pomelo::Bytes& b) {
    EXPECT_EQ(b, (pomelo::Bytes{3, 0, 0, 0}));
    sent.push_back(rt.now());
  });
  std::vector<double> timeouts;
  pomelo::EventEmitter::instance().register_("prv_er", [&](const pomelo::EventRecord& e) {
    EXPECT_EQ(e.data, "Time out error");
    timeouts.push_back(rt.now());
  });
  hb->handle();
  hb->handle();  // a second server heartbeat while a send is pending
  rt.advance(1000);
  ASSERT_EQ(sent.size(), 1u);
  // Inbound data keeps the deadline ahead: no time-out while it flows.
  for (int i = 0; i < 8; ++i) {
    // Each step is shorter than the two-second time-out, and updateTimeout then moves the deadline
    // on.
    rt.advance(500);
    hb->updateTimeout();
  }
  EXPECT_TRUE(timeouts.empty());
  // The last updateTimeout ran at 1000 + 8 * 500 = 5000 ms. With two seconds of time-out and one
  // more second the deadline is 8000, which this step passes by 100 ms.
  rt.advance(3100);
  ASSERT_EQ(timeouts.size(), 1u);
  EXPECT_NEAR(timeouts[0] - 5000, 3000, 50);  // time-out + 1 s after the last inbound message
  EXPECT_FALSE(hb->sendPending() || hb->checkPending());
  hb->clean();
  // After clean a server heartbeat must not schedule an answer, so the count of sends stays at
  // one.
  hb->handle();
  rt.advance(10000);
  EXPECT_EQ(sent.size(), 1u);
  // The emitter is shared and the handler refers to locals of this test, so it has to go before
  // they do.
  pomelo::EventEmitter::instance().unregister("prv_er", [](const pomelo::EventRecord&) {});
}

// The wait grows as the gap since the last run shrinks: 10000 ms gives 2000, 5000 gives 4000 and
// 2000 gives 10000. The gap counts from the run itself, not from the call that scheduled it.
TEST_F(PomeloTiming, ThrottleDelays) {
  auto throttle = std::make_shared<pomelo::ReconnectionHandler>();
  std::vector<double> runs;
  auto step = [&] { runs.push_back(rt.now()); };
  throttle->call(step);
  throttle->call(step);  // dropped: a run is scheduled
  rt.advance(1999);
  EXPECT_TRUE(runs.empty());
  rt.advance(1);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_DOUBLE_EQ(runs[0], 2000);
  rt.advance(5000);
  throttle->call(step);  // 5000 ms after a run: 4000 ms
  EXPECT_DOUBLE_EQ(throttle->delay(), 4000);
  rt.advance(4000);
  ASSERT_EQ(runs.size(), 2u);
  // The second run was at 7000 + 4000 = 11000 ms, so the next call comes at 13000 and its step
  // runs at 23000.
  rt.advance(2000);
  throttle->call(step);
  EXPECT_DOUBLE_EQ(throttle->delay(), 10000);
  rt.advance(10000);
  ASSERT_EQ(runs.size(), 3u);
  rt.advance(10000);
  throttle->call(step);
  EXPECT_DOUBLE_EQ(throttle->delay(), 2000);
  rt.advance(2000);
  EXPECT_EQ(runs.size(), 4u);
}

TEST_F(PomeloTiming, HeldBackStepIsReleasedByItsOwnTimer) {
  auto throttle = std::make_shared<pomelo::ReconnectionHandler>();
  int runs = 0;
  throttle->call([&] { ++runs; });
  rt.advance(2000);
  ASSERT_EQ(runs, 1);
  rt.advance(600);
  throttle->call([&] { ++runs; });  // 600 ms after a run: held back
  // callNeeded marks a step that waits for the window to end, callInProgress one whose delay is
  // running. The held step passes from the first state to the second.
  EXPECT_TRUE(throttle->callNeeded());
  EXPECT_FALSE(throttle->callInProgress());
  // Released at the end of the 1000 ms window and submitted: 20000 ms later it runs.
  rt.advance(400);
  EXPECT_TRUE(throttle->callInProgress());
  rt.advance(20000);
  EXPECT_EQ(runs, 2);
}

TEST_F(PomeloTiming, CleanedThrottleRunsNothing) {
  auto throttle = std::make_shared<pomelo::ReconnectionHandler>();
  int runs = 0;
  throttle->call([&] { ++runs; });
  throttle->clean();
  rt.advance(5000);
  EXPECT_EQ(runs, 0);
  // Cleaning removes the timer itself; it does not merely ignore the callback when it fires.
  EXPECT_EQ(rt.timers().size(), 0u);
}

TEST_F(PomeloTiming, SchedulerIdsGroupsAndOneShots) {
  pomelo::SCHEDULER s;
  int ticks = 0, once = 0;
  // -1 stands for a group that does not exist, and a group whose last timer is removed reads the
  // same again below.
  EXPECT_EQ(s.getGroupCount("g"), -1);
  EXPECT_EQ(std::get<std::string>(s.scheduleGlobal([&] { ++ticks; }, 0.1)), "0");
  EXPECT_EQ(std::get<std::string>(s.scheduleGlobal([&] { ++ticks; }, 0.1, {}, "g")), "1");
  EXPECT_EQ(s.getGroupCount("g"), 1);
  s.performWithDelay([&] { ++once; }, 0.2);
  rt.advance(300);
  // Two timers of 0.1 s fire three times each in 300 ms, which makes six.
  EXPECT_EQ(ticks, 6);
  EXPECT_EQ(once, 1);
  s.unscheduleGlobal("1", std::string("g"));
  EXPECT_EQ(s.getGroupCount("g"), -1);
  s.unscheduleGlobal("0");
  rt.advance(300);
  EXPECT_EQ(ticks, 6);
  // Still 2 with both repeating timers cancelled and the one-shot done, so this is not a count of
  // running timers.
  EXPECT_EQ(s.getTotalTimers(), 2);
  s.scheduleGlobal([&] { ++ticks; }, 0.1, {}, "h");
  s.stopAllTimers();
  EXPECT_EQ(rt.timers().size(), 0u);
}

}  // namespace
