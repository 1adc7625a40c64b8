/*
 * Checks that TcpProbe tells a reachable port from an unreachable one and reports it through a
 * callback while the runtime's loop goes on. The tests start probes against loopback peers that
 * listen, refuse or leave the connect hanging, then pump the runtime, since answers come from
 * later passes of the loop. A second test cancels probes before the loop has run and checks that
 * their callbacks stay silent.
 */
#include <gtest/gtest.h>

#include <engine/core/Runtime.hpp>
#include <engine/net/TcpProbe.hpp>

#include "support/LoopbackPeers.hpp"
#include "support/TempDir.hpp"
#include "support/TestRuntime.hpp"

namespace {

using engine::net::TcpProbe;
using testsupport::pumpUntil;

// One data dir for the whole test program, unique to this process.
const std::filesystem::path& dataDir() {
  static testsupport::TempDir dir("probe");
  return dir.path();
}

engine::RuntimeOptions options() {
  return testsupport::runtimeOptions(dataDir());
}

// Starts out as "no answer yet"; done tells a negative answer apart from one that has not come.
struct Outcome {
  bool done = false;
  bool reachable = false;
  std::string error;
};

TEST(TcpProbe, ReportsReachableRefusedAndTimedOutWithoutBlockingTheLoop) {
  engine::Runtime rt(options());
  auto& probe = rt.service<TcpProbe>();
  // Both peers live outside the loop, so their ports stay in use for the whole run of cases.
  testsupport::HttpTestServer listening;
  testsupport::BlackHole hole;
  struct Case {
    const char* name;
    std::string host;
    int port;
    bool reachable;
  };
  for (const Case& c : {Case{"listening", "127.0.0.1", listening.port(), true},
                        Case{"by name", "localhost", listening.port(), true},
                        Case{"refused", "127.0.0.1", testsupport::refusedPort(), false},
                        Case{"black hole", "127.0.0.1", hole.port(), false},
                        Case{"bad port", "127.0.0.1", 0, false}}) {
    SCOPED_TRACE(c.name);
    Outcome out;
    std::uint64_t passesWhenAnswered = 0;
    // The callback writes to locals of this loop turn by reference, so the turn must not end
    // before the answer is in; the pump below waits for it, well beyond the 300 ms limit of the
    // probe.
    probe.probe(c.host, c.port, 300, [&](bool ok, const std::string& error) {
      out = {true, ok, error};
      passesWhenAnswered = rt.passCount();
    });
    // The answer comes on a later pass, never inside the call.
    EXPECT_FALSE(out.done);
    const auto passesAtStart = rt.passCount();
    ASSERT_TRUE(pumpUntil(
        rt, [&] { return out.done; }, 3000));
    // While the black hole held the connect, the loop kept running.
    if (std::string(c.name) == "black hole") {
      // A connect that blocked the loop would give its answer after very few passes.
      EXPECT_GT(passesWhenAnswered, passesAtStart + 10);
    }
    EXPECT_EQ(out.reachable, c.reachable);
    if (!c.reachable) {
      EXPECT_FALSE(out.error.empty());
    }
  }
}

TEST(TcpProbe, CancelledProbesNeverAnswer) {
  engine::Runtime rt(options());
  testsupport::HttpTestServer listening;
  int answers = 0;
  {
    auto& probe = rt.service<TcpProbe>();
    probe.probe("127.0.0.1", listening.port(), 1000, [&](bool, const std::string&) { ++answers; });
    probe.probe("127.0.0.1", testsupport::refusedPort(), 1000,
                [&](bool, const std::string&) { ++answers; });
    // Cancels before any pass has run, with one probe that would have succeeded and one that would
    // have been refused. Pumping on afterwards gives a stray answer time to show up.
    probe.cancelAll();
  }
  testsupport::pumpFor(rt, 200);
  EXPECT_EQ(answers, 0);
}

}  // namespace
