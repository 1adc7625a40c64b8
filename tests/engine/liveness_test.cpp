/*
 * Checks that callbacks and timers tied to an owner stop once the owner is destroyed or its
 * liveness renewed, and that the platform answers follow the live runtime's options. A virtual
 * clock is moved by hand, so timers run only when a test advances it. Bound callbacks are kept and
 * called again later to show that they then do nothing.
 */
#include <gtest/gtest.h>

#include <engine/core/Liveness.hpp>
#include <engine/core/Platform.hpp>
#include <engine/core/Runtime.hpp>
#include <memory>
#include "support/TestRuntime.hpp"

namespace {

engine::RuntimeOptions virtualOptions() {
  return testsupport::runtimeOptions(std::filesystem::temp_directory_path() /
                                     "pictorio-liveness-test");
}

struct Owner {
  int runs = 0;
  engine::Liveness liveness;
};

TEST(Liveness, BoundCallbacksAndTiedTimersStopWithTheOwner) {
  engine::Runtime rt(virtualOptions());
  auto owner = std::make_unique<Owner>();
  int timerRuns = 0;
  // The count lives apart from the owner, so it can still be read once the owner is gone.
  auto runs = std::make_shared<int>(0);
  auto later = owner->liveness.bind([runs](int n) { *runs += n; });
  rt.timers().performWithDelay(
      100, [&](const engine::TimerEvent&) { ++timerRuns; }, 0, owner->liveness);
  auto token = owner->liveness.watch();
  later(2);
  // Just past the 100 ms delay, so the timer has run exactly once.
  rt.advance(110);
  EXPECT_EQ(*runs, 2);
  EXPECT_EQ(timerRuns, 1);
  EXPECT_TRUE(engine::Liveness::alive(token));

  owner.reset();
  // Calling it is still allowed but does nothing: the count stays at 2 instead of becoming 7.
  later(5);
  rt.advance(300);
  EXPECT_EQ(*runs, 2);
  EXPECT_EQ(timerRuns, 1);
  EXPECT_FALSE(engine::Liveness::alive(token));
}

TEST(Liveness, RenewEndsWhatWasBoundAndACopyGuardsItsOwnOwner) {
  Owner a;
  auto first = a.liveness.bind([&] { ++a.runs; });
  Owner b = a;  // b's callbacks are b's own
  auto ofB = b.liveness.bind([&] { ++b.runs; });
  a.liveness.renew();
  first();
  ofB();
  EXPECT_EQ(a.runs, 0);
  EXPECT_EQ(b.runs, 1);
  // Renewing ends only earlier bindings; one made afterwards runs.
  a.liveness.bind([&] { ++a.runs; })();
  EXPECT_EQ(a.runs, 1);
}

TEST(Platform, IsASettingOfTheLiveRuntime) {
  EXPECT_EQ(engine::platform(), engine::Platform::Android);  // none live
  EXPECT_FALSE(engine::isSimulator());
  auto o = virtualOptions();
  o.platform = "ios";
  o.environment = "simulator";
  {
    engine::Runtime rt(o);
    EXPECT_TRUE(engine::isIOS());
    EXPECT_TRUE(engine::isSimulator());
  }
  // This name is not taken up, so the answer is Android, as with no runtime live.
  o.platform = "windows";
  engine::Runtime rt(o);
  EXPECT_EQ(engine::platform(), engine::Platform::Android);
}

}  // namespace
