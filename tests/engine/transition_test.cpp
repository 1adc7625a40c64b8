/*
 * Checks that transitions move display objects to their target values over the driver's clock, and
 * that they end properly when completed, cancelled or left without their object. The tests start
 * transitions with tr::to or tr::from, advance the driver, then read the object's properties and
 * count the callbacks. The number of transitions still held by the driver shows whether finished
 * ones have been dropped.
 */
#include <gtest/gtest.h>

#include <testing/Driver.hpp>

namespace {

using namespace engine;
namespace tr = engine::transition;

TEST(Transitions, ReachTheirTargetsWithDelayEasingAndCompletion) {
  test::Driver d;
  auto r = display::newRect(nullptr, 0, 0, 10, 10);
  int done = 0;
  tr::Options o;
  o.time = 300;
  o.delay = 100;
  o.onComplete = [&](display::DisplayObject& obj) {
    EXPECT_EQ(&obj, r.get());
    ++done;
  };
  tr::to(r, {.x = 300, .alpha = 0.5, .width = 40}, o);
  d.advance(100);
  EXPECT_EQ(r->x(), 0);  // still in the delay
  // 250 ms in total less the 100 ms delay leaves 150 of 300, so x is halfway to 300. The tolerance
  // of 15 allows for the length of a frame.
  d.advance(150);
  EXPECT_NEAR(r->x(), 150, 15);  // linear by default
  // 450 ms is past the end at 100 + 300, and the final values must be exact, not merely near.
  d.advance(200);
  EXPECT_EQ(r->x(), 300);
  EXPECT_EQ(r->alpha(), 0.5);
  EXPECT_EQ(r->width(), 40);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(d.transitions().size(), 0u);

  tr::Options e;
  e.time = 1000;
  e.easing = tr::easing::outQuad;
  tr::to(r, {.rotation = 100}, e);
  d.advance(500);
  // At half time an outQuad curve has covered 1 - 0.5 * 0.5 = 0.75 of the way, about 75 here,
  // where linear would give 50.
  EXPECT_GT(r->rotation(), 60);  // ahead of linear
  // from(): jumps to the given value and comes back.
  auto c = display::newCircle(nullptr, 50, 50, 5);
  tr::from(c, {.xScale = 3}, {.time = 200});
  EXPECT_EQ(c->xScale(), 3);
  d.advance(300);
  EXPECT_EQ(c->xScale(), 1);
}

TEST(Transitions, CancelOneAllOnAnObjectAndAll) {
  test::Driver d;
  auto a = display::newRect(nullptr, 0, 0, 10, 10);
  auto b = display::newRect(nullptr, 0, 0, 10, 10);
  int cancelled = 0, completed = 0;
  tr::Options o;
  o.time = 1000;
  o.onCancel = [&](display::DisplayObject&) { ++cancelled; };
  o.onComplete = [&](display::DisplayObject&) { ++completed; };
  // Four transitions are started, two on each object. The handle ends one, cancelling on a object
  // ends its other one, and cancelAll ends the two on b, which makes the four onCancel calls
  // expected below.
  auto h1 = tr::to(a, {.x = 100}, o);
  tr::to(a, {.y = 100}, o);
  tr::to(b, {.x = 100}, o);
  tr::to(b, {.y = 100}, o);
  d.advance(100);
  EXPECT_EQ(tr::cancel(h1), 1);
  EXPECT_EQ(tr::cancel(h1), 0);
  const double stopped = a->x();
  // Counts 1 and not 2, because the transition on x was already cancelled through its handle.
  EXPECT_EQ(tr::cancel(*a), 1);
  EXPECT_EQ(d.transitions().size(), 2u);
  EXPECT_EQ(tr::cancelAll(), 2);
  d.advance(2000);
  EXPECT_EQ(a->x(), stopped);
  EXPECT_EQ(cancelled, 4);
  EXPECT_EQ(completed, 0);
}

TEST(Transitions, RemovedObjectsDropTheirTransitionsAndTimers) {
  test::Driver d;
  int calls = 0;
  {
    auto g = display::newGroup();
    auto r = display::newRect(g, 0, 0, 10, 10);
    tr::Options o;
    o.time = 500;
    o.onComplete = [&](display::DisplayObject&) { ++calls; };
    tr::to(r, {.x = 100}, o);
    // Passing the rectangle as the last argument ties the timer to it. Timer and transition raise
    // the same counter, so a single zero at the end covers both.
    d.runtime().timers().performWithDelay(
        200, [&](const TimerEvent&) { ++calls; }, 1, r);
    d.advance(100);
    g->removeSelf();  // the parent goes: the child's transition and timer go with it
  }
  d.advance(1000);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(d.transitions().size(), 0u);
  EXPECT_EQ(d.runtime().timers().size(), 0u);
  // A transition on a removed object is refused.
  auto gone = display::newRect(nullptr, 0, 0, 1, 1);
  gone->removeSelf();
  EXPECT_FALSE(tr::to(gone, {.x = 1}));
}

TEST(Transitions, CompletionCanStartTheNextStepAndErrorsAreGuarded) {
  test::Driver d;
  std::vector<std::string> errors;
  d.runtime().setUnhandledErrorListener([&](const ErrorEvent& e) {
    errors.push_back(e.errorMessage);
    return true;
  });
  auto r = display::newRect(nullptr, 0, 0, 10, 10);
  // The first transition's callback uses these options by reference when it completes, so they
  // must outlive the advance below.
  tr::Options second;
  second.time = 100;
  second.onComplete = [](display::DisplayObject&) { throw std::runtime_error("late"); };
  tr::Options first;
  first.time = 100;
  first.onComplete = [&](display::DisplayObject& o) {
    // tr::to takes a shared pointer, while the callback is given a plain reference.
    tr::to(o.shared_from_this(), {.y = 50}, second);
  };
  tr::to(r, {.x = 50}, first);
  // The two steps of 100 ms run one after the other, so 400 ms leaves room for both and for the
  // error thrown at the end of the second.
  d.advance(400);
  EXPECT_EQ(r->x(), 50);
  EXPECT_EQ(r->y(), 50);
  EXPECT_EQ(errors, (std::vector<std::string>{"late"}));
}

}  // namespace
