/*
 * Checks the runtime's timers by advancing its clock in fixed amounts and counting callbacks:
 * single and repeating timers, cancelling from outside and from within a callback, and timers tied
 * to an owner's lifetime. The last test covers the guard around callbacks, which passes an escaped
 * exception to the error listener and lets later timers run.
 */
#include <gtest/gtest.h>

#include <engine/core/Runtime.hpp>
#include <vector>
#include "support/TestRuntime.hpp"

namespace {

engine::RuntimeOptions virtualOptions() {
  return testsupport::runtimeOptions(std::filesystem::temp_directory_path() /
                                     "pictorio-timers-test");
}

// An owner whose life can be ended by a flag while its shared_ptr is still held, which separates
// "no longer alive" from "destroyed".
struct Owner : engine::Lifetime {
  bool isAlive = true;
  bool alive() const override { return isAlive; }
};

TEST(Timers, OneShotFiresOnceAtItsTime) {
  engine::Runtime rt(virtualOptions());
  std::vector<double> fired;
  rt.timers().performWithDelay(100, [&](const engine::TimerEvent& e) { fired.push_back(e.time); });
  rt.advance(90);
  EXPECT_TRUE(fired.empty());
  // 90 + 20 = 110 ms have passed, so the timer set for 100 is due now and was not before.
  rt.advance(20);
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_GE(fired[0], 100);
  rt.advance(500);
  EXPECT_EQ(fired.size(), 1u);
  EXPECT_EQ(rt.timers().size(), 0u);
}

TEST(Timers, RepeatingCountsAndForeverUntilCancelled) {
  engine::Runtime rt(virtualOptions());
  int three = 0, forever = 0;
  rt.timers().performWithDelay(
      100, [&](const engine::TimerEvent&) { ++three; }, 3);
  auto h = rt.timers().performWithDelay(
      100, [&](const engine::TimerEvent&) { ++forever; }, engine::Timers::kForever);
  rt.advance(1000);
  EXPECT_EQ(three, 3);
  // Ten firings would fit into 1000 ms exactly; one fewer is accepted because a firing can fall on
  // a pass slightly after its due time.
  EXPECT_GE(forever, 9);
  EXPECT_TRUE(rt.timers().cancel(h));
  int before = forever;
  rt.advance(500);
  EXPECT_EQ(forever, before);
  EXPECT_FALSE(rt.timers().cancel(h));
}

TEST(Timers, CancelInsideCallbackAndTiedOwner) {
  engine::Runtime rt(virtualOptions());
  auto owner = std::make_shared<Owner>();
  int tied = 0, selfCancel = 0;
  rt.timers().performWithDelay(
      50, [&](const engine::TimerEvent&) { ++tied; }, 0, owner);
  // Declared before the timer is made because the callback holds it by reference and reads it when
  // it fires, after the assignment.
  engine::TimerHandle self;
  self = rt.timers().performWithDelay(
      50, [&](const engine::TimerEvent&) { ++selfCancel, rt.timers().cancel(self); }, 0);
  rt.advance(120);
  EXPECT_EQ(selfCancel, 1);
  EXPECT_GE(tied, 1);
  // The shared_ptr is still held here, so the timer has to stop because alive() returns false.
  owner->isAlive = false;
  int seen = tied;
  rt.advance(200);
  EXPECT_EQ(tied, seen);
  owner.reset();
  rt.advance(200);
  EXPECT_EQ(rt.timers().size(), 0u);
}

TEST(Runtime, GuardHandsEscapingErrorsToTheListenerAndGoesOn) {
  engine::Runtime rt(virtualOptions());
  std::vector<std::string> errors;
  rt.setUnhandledErrorListener([&](const engine::ErrorEvent& e) {
    errors.push_back(e.errorMessage);
    return true;
  });
  int after = 0;
  rt.timers().performWithDelay(10,
                               [](const engine::TimerEvent&) { throw std::runtime_error("boom"); });
  // Due at the same time as the throwing timer and added after it, so it shows that one failure
  // does not cost the others their turn.
  rt.timers().performWithDelay(10, [&](const engine::TimerEvent&) { ++after; });
  rt.advance(50);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "boom");
  EXPECT_EQ(after, 1);
}

}  // namespace
