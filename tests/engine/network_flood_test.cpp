// A peer that floods the link with messages: the loop takes a bounded share of them per pass,
// so timers and a quit still come on time, and every message arrives, in order.
#include <gtest/gtest.h>

#include <engine/core/Runtime.hpp>
#include <engine/net/IoService.hpp>
#include <engine/net/WebSocketClient.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackPeers.hpp"
#include "support/TempDir.hpp"
#include "support/TestRuntime.hpp"

namespace {

using engine::net::WebSocketClient;
using engine::net::WebSocketEvent;

TEST(NetworkFlood, EachPassTakesABoundedShareAndTimersAndQuitStayOnTime) {
  testsupport::TempDir dir("flood");
  engine::Runtime rt(testsupport::runtimeOptions(dir.path()));
  testsupport::WsTestServer server;
  auto& ws = rt.service<WebSocketClient>();
  std::vector<std::string> got;
  std::vector<std::uint64_t> passOf;
  bool opened = false;
  ws.connect(server.url(), [&](const WebSocketEvent& e) {
    if (e.type == WebSocketEvent::Type::Open) opened = true;
    if (e.type != WebSocketEvent::Type::Message) return;
    got.push_back(e.data);
    passOf.push_back(rt.passCount());
  });
  ASSERT_TRUE(testsupport::pumpUntil(rt, [&] { return opened; }));
  ASSERT_TRUE(server.waitForClient());

  // The whole flood stands ready at once: small pushes that fit the loopback buffers, written
  // from a thread of their own while the loop does not run.
  constexpr int kFlood = 3000;
  std::thread writer([&] {
    for (int i = 0; i < kFlood; ++i)
      server.sendText("push " + std::to_string(i));
  });
  writer.join();
  const std::size_t before = got.size();

  // A timer due next pass, and a quit a few passes on, as --exit-after sets it.
  const double frame = 1000.0 / rt.options().fps;
  const std::uint64_t start = rt.passCount();
  std::uint64_t timerPass = 0;
  std::size_t gotAtTimer = 0;
  rt.timers().performWithDelay(frame, [&](const engine::TimerEvent&) {
    timerPass = rt.passCount();
    gotAtTimer = got.size();
  });
  rt.timers().performWithDelay(5 * frame, [&](const engine::TimerEvent&) { rt.quit(); });
  rt.run();
  EXPECT_EQ(timerPass, start + 1);
  EXPECT_GE(rt.passCount(), start + 5);
  EXPECT_LE(rt.passCount(), start + 6);
  EXPECT_LT(gotAtTimer, static_cast<std::size_t>(kFlood)) << "the timer waited for the flood";

  // The rest comes over the next passes, none of which took more than its share.
  ASSERT_TRUE(testsupport::pumpUntil(
      rt, [&] { return got.size() == static_cast<std::size_t>(kFlood); }, 20000));
  std::vector<int> perPass;
  for (std::size_t i = before; i < passOf.size(); ++i) {
    const auto p = static_cast<std::size_t>(passOf[i] - passOf[before]);
    if (perPass.size() <= p) perPass.resize(p + 1);
    ++perPass[p];
  }
  for (int n : perPass)
    EXPECT_LE(n, engine::net::IoService::kMaxHandlersPerPass);
  for (int i = 0; i < kFlood; ++i)
    ASSERT_EQ(got[static_cast<std::size_t>(i)], "push " + std::to_string(i));
}

}  // namespace
