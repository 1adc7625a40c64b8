// The real-time loop waits between passes in the network's io_context: replies (sockets, HTTP
// transfers) are handled as they arrive, while passes keep their rate and timers their order.
#include <gtest/gtest.h>

#include <chrono>
#include <engine/core/Runtime.hpp>
#include <engine/net/Http.hpp>
#include <engine/net/TcpProbe.hpp>
#include <string>
#include <vector>

#include "support/LoopbackPeers.hpp"
#include "support/TempDir.hpp"

namespace {

TEST(LoopWait, NetworkRepliesArriveBetweenPassesWithoutExtraPassesOrReorderedTimers) {
  testsupport::TempDir dir("loopwait");
  engine::RuntimeOptions o;
  o.virtualClock = false;
  o.dataDir = dir.path();
  engine::Runtime rt(o);
  testsupport::HttpTestServer server;
  testsupport::HttpReply pong;
  pong.body = "pong";
  server.route("/ping", pong);
  auto& http = rt.service<engine::net::Http>();
  auto& probe = rt.service<engine::net::TcpProbe>();

  // A chain of requests, each reply starting the next one.
  int replies = 0, probes = 0, failures = 0;
  std::vector<std::uint64_t> replyPasses;
  std::function<void()> get = [&] {
    http.get(server.url("/ping"), [&](const engine::net::HttpResult& r) {
      if (r.isError || r.response != "pong") ++failures;
      ++replies;
      replyPasses.push_back(rt.passCount());
      if (!rt.quitting()) get();
    });
  };
  // A socket connect of the engine's own io_context, answered between passes too.
  probe.probe("127.0.0.1", server.port(), 1000, [&](bool reachable, const std::string&) {
    if (!reachable) ++failures;
    ++probes;
  });
  get();

  // Timers fire by due time across passes and, when due in the same pass, in the order set.
  struct Fired {
    int order;
    double due;
    std::uint64_t pass;
    double at;
  };
  std::vector<Fired> fired;
  int setCount = 0;
  auto at = [&](double ms) {
    const int order = setCount++;
    const double due = rt.now() + ms;
    rt.timers().performWithDelay(ms, [&fired, &rt, order, due](const engine::TimerEvent&) {
      fired.push_back({order, due, rt.passCount(), rt.now()});
    });
  };
  for (double ms : {150.0, 40.0, 150.0, 90.0, 0.0, 260.0, 45.0, 200.0})
    at(ms);
  const auto start = std::chrono::steady_clock::now();
  rt.timers().performWithDelay(400, [&](const engine::TimerEvent&) { rt.quit(); });
  const std::uint64_t passesBefore = rt.passCount();
  rt.run();
  const double elapsedMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const auto passes = static_cast<double>(rt.passCount() - passesBefore);

  EXPECT_EQ(failures, 0);
  ASSERT_EQ(fired.size(), static_cast<std::size_t>(setCount));
  for (std::size_t i = 0; i < fired.size(); ++i) {
    EXPECT_GE(fired[i].at, fired[i].due - 1e-6);
    if (i == 0) continue;
    const Fired& a = fired[i - 1];
    const Fired& b = fired[i];
    EXPECT_LE(a.pass, b.pass);
    if (a.pass == b.pass) {
      EXPECT_LT(a.order, b.order) << "timers due in one pass fire in the order set";
    } else {
      EXPECT_LE(a.due, b.due) << "a timer due earlier fires in an earlier pass";
    }
  }
  // Wake-ups for replies never add passes: no more than the frame rate allows.
  EXPECT_LE(passes, elapsedMs / (1000.0 / o.fps) + 2);
  EXPECT_GE(passes, 3);
  // Replies did not wait for the next pass: several arrived within one pass's interval.
  ASSERT_FALSE(replyPasses.empty());
  int sharedPass = 0;
  for (std::size_t i = 1; i < replyPasses.size(); ++i) {
    if (replyPasses[i] == replyPasses[i - 1]) ++sharedPass;
  }
  EXPECT_GT(sharedPass, 0) << replies << " replies in " << passes << " passes";
  EXPECT_EQ(probes, 1);
}

}  // namespace
