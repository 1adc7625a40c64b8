// The scroll view: limits, programmatic scrolls, drags and flings, its events and removal.
#include <gtest/gtest.h>

#include <engine/display/Display.hpp>
#include <engine/display/ScrollView.hpp>
#include <testing/Driver.hpp>
#include <vector>

namespace {

namespace ed = engine::display;
using engine::test::Driver;

struct View {
  Driver driver;
  std::shared_ptr<ed::ScrollView> view;
  std::vector<ed::ScrollEvent> events;

  View() {
    driver.display();
    driver.input();
    // A 1080 x 1000 view of content 5000 tall: positions from -4000 to 0.
    view = ed::newScrollView(nullptr, 540, 500, 1080, 1000);
    view->setHorizontalScrollDisabled(true);
    view->setScrollLimitsY(-4000, 0);
    view->setListener([this](const ed::ScrollEvent& e) { events.push_back(e); });
    ed::newRect(view->content(), 540, 2500, 1080, 5000)->setFillColor(0.2, 0.6, 0.3);
  }
  std::size_t count(const std::string& phase) const {
    std::size_t n = 0;
    for (auto& e : events)
      n += e.phase == phase;
    return n;
  }
};

TEST(ScrollView, ProgrammaticScrollsGlideClampAndReport) {
  View v;
  int done = 0;
  v.view->scrollToPosition(std::nullopt, -2000, 1000, [&] { ++done; });
  v.driver.advance(500);
  EXPECT_LT(v.view->contentY(), 0);
  EXPECT_GT(v.view->contentY(), -2000);
  EXPECT_EQ(done, 0);
  v.driver.advance(600);
  EXPECT_DOUBLE_EQ(v.view->contentY(), -2000);
  EXPECT_EQ(done, 1);
  EXPECT_GE(v.count("scrolling"), 10u);
  EXPECT_EQ(v.count("stopped"), 1u);
  // Beyond the limits: clamped. At once: one step and done.
  v.view->scrollToPosition(std::nullopt, -9000, 0, [&] { ++done; });
  EXPECT_DOUBLE_EQ(v.view->contentY(), -4000);
  EXPECT_EQ(done, 2);
  v.view->scrollToPosition(std::nullopt, 500, 0);
  EXPECT_DOUBLE_EQ(v.view->contentY(), 0);
  // A later scroll ends an earlier one without its callback.
  v.view->scrollToPosition(std::nullopt, -3000, 1000, [&] { done += 100; });
  v.driver.advance(100);
  v.view->scrollToPosition(std::nullopt, -1000, 100);
  v.driver.advance(1500);
  EXPECT_DOUBLE_EQ(v.view->contentY(), -1000);
  EXPECT_EQ(done, 2);
}

TEST(ScrollView, DragMovesTheContentAndAFlingSlowsDown) {
  View v;
  v.view->setFriction(0.7);
  v.view->setContentPosition(0, -2000);
  v.driver.touch("began", 300, 800);
  v.driver.touch("moved", 320, 600);  // sideways is ignored
  EXPECT_DOUBLE_EQ(v.view->contentY(), -2200);
  EXPECT_DOUBLE_EQ(v.view->contentX(), 0);
  v.driver.touch("moved", 320, 400);
  v.driver.touch("ended", 320, 400);
  EXPECT_DOUBLE_EQ(v.view->contentY(), -2400);
  EXPECT_EQ(v.count("began"), 1u);
  EXPECT_EQ(v.count("ended"), 1u);
  // The release keeps its speed for a moment, then comes to rest inside the limits.
  v.driver.advance(100);
  const double after = v.view->contentY();
  EXPECT_LT(after, -2400);
  v.driver.advance(3000);
  EXPECT_FALSE(v.view->moving());
  EXPECT_EQ(v.count("stopped"), 1u);
  EXPECT_GE(v.view->contentY(), -4000);
  // Dragging past the top stops at the limit (no bounce).
  v.driver.drag(300, 100, 300, 990, 5);
  v.driver.drag(300, 100, 300, 990, 5);
  v.driver.drag(300, 100, 300, 990, 5);
  v.driver.drag(300, 100, 300, 990, 5);
  v.driver.drag(300, 100, 300, 990, 5);
  v.driver.advance(3000);
  EXPECT_DOUBLE_EQ(v.view->contentY(), 0);
}

TEST(ScrollView, ChildrenStillGetTapsAndATouchStopsAFling) {
  View v;
  int taps = 0;
  auto button = ed::newRect(v.view->content(), 540, 300, 200, 100);
  button->addTapListener([&](const engine::input::TapEvent&) {
    ++taps;
    return true;
  });
  v.driver.tap(540, 300);
  EXPECT_EQ(taps, 1);
  v.view->scrollToPosition(std::nullopt, -3000, 2000);
  v.driver.advance(300);
  v.driver.touch("began", 540, 700);
  const double held = v.view->contentY();
  v.driver.advance(500);
  EXPECT_DOUBLE_EQ(v.view->contentY(), held);
  v.driver.touch("ended", 540, 700);
}

TEST(ScrollView, RemovedMidScrollCallsNothing) {
  View v;
  int done = 0;
  v.view->scrollToPosition(std::nullopt, -2000, 1000, [&] { ++done; });
  v.driver.advance(200);
  const std::size_t seen = v.events.size();
  v.view->removeSelf();
  v.driver.advance(2000);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(v.events.size(), seen);
  v.view.reset();
  v.driver.advance(100);
}

}  // namespace

namespace {

TEST(ScrollView, DragsReportTheirDirectionAndCanBeHandedOn) {
  View v;
  // Direction from where the drag began, once past the slop; the touch rides along.
  struct Row {
    double dx, dy;
    const char* direction;
  };
  const Row rows[] = {
      {0, -200, "up"}, {0, 200, "down"}, {-200, 30, "left"}, {200, -30, "right"}, {4, 5, ""},
  };
  for (const Row& r : rows) {
    v.events.clear();
    v.driver.touch("began", 500, 500);
    v.driver.touch("moved", 500 + r.dx, 500 + r.dy);
    v.driver.touch("ended", 500 + r.dx, 500 + r.dy);
    ASSERT_EQ(v.count("moved"), 1u);
    const auto& moved = v.events[1];
    EXPECT_EQ(moved.direction, r.direction) << r.dx << "," << r.dy;
    ASSERT_TRUE(moved.touch);
    EXPECT_DOUBLE_EQ(moved.touch->x, 500 + r.dx);
  }
  v.driver.advance(3000);
  // A sideways drag handed to a strip that scrolls sideways: the strip takes the rest of it.
  auto strip = ed::newScrollView(nullptr, 540, 1500, 1080, 300);
  strip->setVerticalScrollDisabled(true);
  strip->setScrollLimitsX(-2000, 0);
  v.view->setListener([&](const ed::ScrollEvent& e) {
    if (e.phase == "moved" && e.touch && (e.direction == "left" || e.direction == "right"))
      strip->takeFocus(*e.touch);
  });
  const double y = v.view->contentY();
  v.driver.drag(800, 500, 200, 500, 6);
  EXPECT_DOUBLE_EQ(v.view->contentY(), y);
  EXPECT_LT(strip->contentX(), -400);
}

}  // namespace
