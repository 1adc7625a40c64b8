/*
 * Sends made-up touches, taps, drags, keys and window events through a test driver and checks
 * which listeners run, in what order, and what their answers change. Each test builds its own
 * driver and scene, and its listeners write to local counters or lists that are compared after
 * each gesture. A tap reaches a touch listener twice, as "began" and "ended", so touch counters go
 * up by two per tap. A touch listener that returns true keeps the event from the objects below,
 * while false lets it go on.
 */
#include <gtest/gtest.h>

#include <string>
#include <testing/Driver.hpp>
#include <vector>

namespace {

using namespace engine;

TEST(Touch, TopMostFirstAndATrueAnswerSwallows) {
  test::Driver d;
  std::vector<std::string> seen;
  // Rectangles are placed by their centre: this one spans 50 to 150 on both axes and the next 70
  // to 170. So (130, 130) hits both, and (60, 60) only this one.
  auto below = display::newRect(nullptr, 100, 100, 100, 100);
  auto above = display::newRect(nullptr, 120, 120, 100, 100);
  bool swallow = false;
  below->addTouchListener([&](const input::TouchEvent& e) {
    seen.push_back("below:" + e.phase);
    return true;
  });
  above->addTouchListener([&](const input::TouchEvent& e) {
    seen.push_back("above:" + e.phase);
    EXPECT_EQ(e.target.get(), above.get());
    return swallow;
  });
  d.tap(130, 130);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"above:began", "below:began", "above:ended", "below:ended"}));
  seen.clear();
  // The listener captured this flag by reference, so setting it changes the answer of the listener
  // already added.
  swallow = true;
  d.tap(130, 130);
  EXPECT_EQ(seen, (std::vector<std::string>{"above:began", "above:ended"}));
  seen.clear();
  d.tap(60, 60);  // only the lower one is there
  EXPECT_EQ(seen, (std::vector<std::string>{"below:began", "below:ended"}));
  seen.clear();
  d.tap(600, 600);
  EXPECT_TRUE(seen.empty());
}

TEST(Touch, HiddenAndTransparentObjectsButNotNearlyTransparentBlockers) {
  test::Driver d;
  int under = 0, blocker = 0;
  auto target = display::newRect(nullptr, 100, 100, 100, 100);
  target->addTouchListener([&](const input::TouchEvent&) { return ++under, true; });
  auto shield = display::newRect(nullptr, 100, 100, 100, 100);
  shield->addTouchListener([&](const input::TouchEvent&) { return ++blocker, true; });
  // Nearly transparent is still touchable: the shield takes both phases of the tap and the target
  // under it gets none.
  shield->setAlpha(0.01);
  d.tap(100, 100);
  EXPECT_EQ(blocker, 2);
  EXPECT_EQ(under, 0);
  // At alpha 0 the shield no longer takes touches, so the same tap falls through to the target.
  shield->setAlpha(0);
  d.tap(100, 100);
  EXPECT_EQ(under, 2);
  // Hit testing by request makes even an alpha of 0 take touches, which brings the blocker count
  // from 2 to 4.
  shield->setHitTestable(true);
  d.tap(100, 100);
  EXPECT_EQ(blocker, 4);
  shield->setHitTestable(false);
  // Full alpha rules out transparency as the cause, so what lets the next tap through is the
  // hiding alone.
  shield->setAlpha(1);
  shield->setVisible(false);
  d.tap(100, 100);
  EXPECT_EQ(under, 4);
  // A hidden group hides its children from touches too.
  auto g = display::newGroup();
  auto inner = display::newRect(g, 100, 100, 50, 50);
  int innerHits = 0;
  inner->addTouchListener([&](const input::TouchEvent&) { return ++innerHits, true; });
  g->setVisible(false);
  d.tap(100, 100);
  EXPECT_EQ(innerHits, 0);
  g->setVisible(true);
  d.tap(100, 100);
  EXPECT_EQ(innerHits, 2);
}

TEST(Touch, GroupsContainersAndRotatedShapes) {
  test::Driver d;
  auto g = display::newGroup();
  g->setPosition(500, 500);
  auto r = display::newRect(g, 0, 0, 200, 20);
  int groupHits = 0, rectHits = 0;
  g->addTouchListener([&](const input::TouchEvent&) { return ++groupHits, true; });
  r->addTouchListener([&](const input::TouchEvent&) { return ++rectHits, false; });
  // The bar spans x 400 to 600 and y 490 to 510, so a point 80 to the right of its centre is
  // inside. Turned by 90 degrees it spans y 400 to 600 instead, and only (500, 580) hits it.
  d.tap(580, 500);
  EXPECT_EQ(rectHits, 2);
  EXPECT_EQ(groupHits, 2);  // the group gets what its child lets through
  r->setRotation(90);
  d.tap(580, 500);  // now outside the turned bar
  EXPECT_EQ(rectHits, 2);
  d.tap(500, 580);
  EXPECT_EQ(rectHits, 4);
  // A container takes no touches outside its clip.
  auto box = display::newContainer(nullptr, 50, 50);
  box->setPosition(200, 200);
  auto wide = display::newRect(box, 0, 0, 300, 300);
  int wideHits = 0;
  wide->addTouchListener([&](const input::TouchEvent&) { return ++wideHits, true; });
  d.tap(210, 210);
  EXPECT_EQ(wideHits, 2);
  // This point lies inside the child, which reaches from 50 to 350, but outside the container's 50
  // units, so the count stays at 2.
  d.tap(300, 200);
  EXPECT_EQ(wideHits, 2);
}

TEST(Touch, FocusKeepsTheRestOfTheTouchAndEndsWithIt) {
  test::Driver d;
  auto knob = display::newRect(nullptr, 100, 100, 50, 50);
  auto other = display::newRect(nullptr, 400, 100, 50, 50);
  std::vector<std::string> knobSeen, otherSeen;
  knob->addTouchListener([&](const input::TouchEvent& e) {
    knobSeen.push_back(e.phase);
    // Focus is taken for this touch's id during "began", so the later phases come here wherever
    // the pointer goes, even over the other object.
    if (e.phase == "began") d.input().setFocus(e.target, e.id);
    return true;
  });
  other->addTouchListener([&](const input::TouchEvent& e) {
    otherSeen.push_back(e.phase);
    return true;
  });
  d.touch("began", 100, 100);
  d.touch("moved", 400, 100);  // over the other object
  d.touch("moved", 900, 900);  // over nothing
  d.touch("ended", 400, 100);
  EXPECT_EQ(knobSeen, (std::vector<std::string>{"began", "moved", "moved", "ended"}));
  EXPECT_TRUE(otherSeen.empty());
  // The focus ended with the touch.
  d.tap(400, 100);
  EXPECT_EQ(otherSeen, (std::vector<std::string>{"began", "ended"}));
  // A focused object that is removed mid-touch gets nothing more, and nothing crashes.
  knobSeen.clear();
  d.touch("began", 100, 100);
  // The test still holds the knob, so it is leaving the stage, not being destroyed, that ends
  // delivery. The next two points would still be within its 75 to 125 span.
  knob->removeSelf();
  d.touch("moved", 120, 100);
  d.touch("ended", 120, 100);
  EXPECT_EQ(knobSeen, (std::vector<std::string>{"began"}));
}

TEST(Touch, RemovingTheTargetInsideItsListenerIsSafe) {
  test::Driver d;
  auto below = display::newRect(nullptr, 100, 100, 100, 100);
  int belowHits = 0;
  below->addTouchListener([&](const input::TouchEvent&) { return ++belowHits, false; });
  {
    auto top = display::newRect(nullptr, 100, 100, 100, 100);
    // The listener reaches the object through the event instead of capturing it, and the test's
    // own pointer ends with this block. After the removal nothing in the test keeps the object
    // alive while its listener is still running.
    top->addTouchListener([](const input::TouchEvent& e) {
      e.target->removeSelf();
      return false;
    });
  }
  d.touch("began", 100, 100);
  // The removed object answered false, so the same "began" still goes on to the one below; "ended"
  // then finds only that one.
  EXPECT_EQ(belowHits, 1);
  d.touch("ended", 100, 100);
  EXPECT_EQ(belowHits, 2);
}

TEST(Tap, ShortTouchesTapAndDragsDoNot) {
  test::Driver d;
  auto button = display::newRect(nullptr, 200, 200, 100, 100);
  int taps = 0;
  button->addTapListener([&](const input::TapEvent& e) {
    EXPECT_EQ(e.numTaps, 1);
    return ++taps, true;
  });
  EXPECT_TRUE(d.tap(*button));
  EXPECT_EQ(taps, 1);
  // Both ends lie inside the button, which spans 150 to 250, so only the 40 units travelled keep
  // this from being a tap. The next drag moves just 5 and 2 units and still counts.
  d.drag(180, 200, 220, 200);
  EXPECT_EQ(taps, 1);  // moved too far
  d.drag(200, 200, 205, 202);
  EXPECT_EQ(taps, 2);
  button->setVisible(false);
  // With the button hidden, the driver reports that the tap did not reach it.
  EXPECT_FALSE(d.tap(*button));
}

TEST(Touch, ListenerErrorsGoToTheErrorListenerAndInputGoesOn) {
  test::Driver d;
  std::vector<std::string> errors;
  d.runtime().setUnhandledErrorListener([&](const ErrorEvent& e) {
    errors.push_back(e.errorMessage);
    return true;
  });
  auto r = display::newRect(nullptr, 100, 100, 100, 100);
  int after = 0;
  // The return type is spelled out because a body that only throws would otherwise be deduced as
  // returning void.
  r->addTouchListener([](const input::TouchEvent&) -> bool { throw std::runtime_error("bad"); });
  auto key = d.input().addKeyListener([&](const input::KeyEvent&) { return ++after, true; });
  d.tap(100, 100);
  // The listener throws on "began" and again on "ended": the first error does not stop the second
  // phase from being delivered.
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "bad");
  d.pressKey("a");
  // One key press counts twice, once for "down" and once for "up".
  EXPECT_EQ(after, 2);
  d.input().removeKeyListener(key);
}

TEST(Keys, AnyTrueAnswerHandlesAndAnUnhandledBackQuits) {
  test::Driver d;
  std::vector<std::string> a, b;
  auto la = d.input().addKeyListener([&](const input::KeyEvent& e) {
    a.push_back(e.keyName + ":" + e.phase);
    return false;
  });
  auto lb = d.input().addKeyListener([&](const input::KeyEvent& e) {
    b.push_back(e.keyName + ":" + e.phase);
    return e.keyName == "back";
  });
  // The first listener answers false and the second true, which is enough for the press to count
  // as handled and for the runtime not to quit.
  EXPECT_TRUE(d.pressKey("back"));
  EXPECT_EQ(a, (std::vector<std::string>{"back:down", "back:up"}));
  EXPECT_EQ(b, a);  // every listener sees the event
  EXPECT_FALSE(d.runtime().quitting());
  EXPECT_FALSE(d.pressKey("x"));
  EXPECT_FALSE(d.runtime().quitting());
  // Only the listener that always answers false is left, so the next "back" goes unhandled and
  // quits, which the unhandled "x" did not.
  d.input().removeKeyListener(lb);
  EXPECT_FALSE(d.pressKey("back"));
  EXPECT_TRUE(d.runtime().quitting());
  d.input().removeKeyListener(la);
}

TEST(WindowEvents, ListenersHearMinimiseAndRestore) {
  test::Driver d;
  std::vector<input::WindowEvent::Type> seen;
  d.input().addWindowListener([&](const input::WindowEvent& e) { seen.push_back(e.type); });
  d.input().queueWindowEvent(input::WindowEvent::Type::Minimized);
  d.input().queueWindowEvent(input::WindowEvent::Type::Restored);
  // The events were only queued; this one pass delivers both, in the order they were queued.
  d.step();
  EXPECT_EQ(seen, (std::vector<input::WindowEvent::Type>{input::WindowEvent::Type::Minimized,
                                                         input::WindowEvent::Type::Restored}));
}

}  // namespace
