#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Runtime.hpp"
#include "engine/display/Display.hpp"
#include "engine/display/DisplayObject.hpp"
#include "engine/input/Events.hpp"

namespace engine::display {

// What a scroll view reports: a drag ("began", "moved", "ended"), a fling or a programmatic
// scroll moving on ("scrolling") and that motion coming to rest ("stopped").
struct ScrollEvent {
  std::string phase;
  double x = 0, y = 0;  // the content position after the event
  // On a drag's "moved": where the drag goes since it began on this view ("up", "down", "left",
  // "right"), whether or not the view scrolls that way; empty while it stays within the slop.
  std::string direction;
  // The touch behind a drag's event, so a listener can hand the rest of it to another view.
  std::optional<input::TouchEvent> touch;
};

// A clipped view of a taller (or wider) content group. The content's local (0, 0) is the view's
// top-left corner when the content position is (0, 0); scrolling moves the content up (negative
// y) or left. A drag in the view moves the content, a release keeps its speed and slows down by
// the friction; programmatic scrolls glide to a position in a given time. Positions stay inside
// the limits (no bounce).
class ScrollView : public Container {
 public:
  using Listener = std::function<void(const ScrollEvent&)>;

  ScrollView(double w, double h);
  ~ScrollView() override;

  // The group the scrolled objects go into.
  Group& content() { return *content_; }
  const std::shared_ptr<Group>& contentShared() const { return content_; }

  void setHorizontalScrollDisabled(bool off) { horizontalOff_ = off; }
  void setVerticalScrollDisabled(bool off) { verticalOff_ = off; }
  // Share of the fling speed kept per 1/30 s (0: stops at release, 1: never slows down).
  void setFriction(double friction) { friction_ = friction; }
  // Range of the content position; min <= max, both usually <= 0.
  void setScrollLimitsY(double minY, double maxY);
  void setScrollLimitsX(double minX, double maxX);
  double minY() const { return minY_; }
  double maxY() const { return maxY_; }

  double contentX() const { return posX_; }
  double contentY() const { return posY_; }
  // Jumps (clamped to the limits) without an event.
  void setContentPosition(double x, double y);
  // Glides to the position in timeMs (0: at once), reporting each step, then calls onComplete.
  // A drag or another scroll ends an earlier one without its onComplete.
  void scrollToPosition(std::optional<double> x, std::optional<double> y, double timeMs,
                        std::function<void()> onComplete = {});
  // Scrolls to the bottom limit (the lowest content in view).
  void scrollToBottom(double timeMs) { scrollToPosition(std::nullopt, minY_, timeMs); }
  bool moving() const { return gliding_ || flinging_; }

  void setListener(Listener listener) { listener_ = std::move(listener); }
  // A child's touch handler hands the rest of a touch to the view (a drag that began on a
  // button inside it).
  void takeFocus(const input::TouchEvent& event);

  // Distance a drag moves before it has a direction.
  static constexpr double kDirectionSlop = 10;

  void setWidth(double w) override;
  void setHeight(double h) override;

 protected:
  void markRemoved() override;

 private:
  bool onTouch(const input::TouchEvent& event);
  void onFrame(double nowMs);
  void place();
  void emit(const char* phase, const input::TouchEvent* touch = nullptr);
  void ensureFrameListener();
  void stopMotion();

  std::shared_ptr<Group> content_;
  std::shared_ptr<Rect> hitArea_;
  Listener listener_;
  bool horizontalOff_ = false, verticalOff_ = false;
  double friction_ = 0.972;
  double minX_ = 0, maxX_ = 0, minY_ = 0, maxY_ = 0;
  double posX_ = 0, posY_ = 0;
  // Drag.
  bool dragging_ = false;
  double lastX_ = 0, lastY_ = 0, lastTime_ = 0, velX_ = 0, velY_ = 0;
  double startX_ = 0, startY_ = 0;
  // Fling.
  bool flinging_ = false;
  // Programmatic scroll.
  bool gliding_ = false;
  double fromX_ = 0, fromY_ = 0, toX_ = 0, toY_ = 0, glideStart_ = 0, glideTime_ = 0;
  std::function<void()> glideDone_;
  double lastFrame_ = -1;
  Runtime* runtime_ = nullptr;
  std::optional<Runtime::HookId> frameHook_;
};

// A scroll view of w x h centred at (x, y) in parent (the stage when null).
std::shared_ptr<ScrollView> newScrollView(Parent parent, double x, double y, double w, double h);

}  // namespace engine::display
