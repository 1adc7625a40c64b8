/*
 * Scrolls a content group inside a fixed box by dragging, by flinging on release and by timed
 * glides. Touches reach onTouch(), which moves the content and tracks its speed, while onFrame()
 * advances a fling or glide through a frame listener that is removed once both are idle. Each move
 * goes through setContentPosition(), which clamps to the limits before place() positions the
 * group. The listener hears of progress through emit(), and since it may start, stop or remove
 * things, state is settled before the final callbacks.
 */
#include "engine/display/ScrollView.hpp"

#include <algorithm>
#include <cmath>

#include "engine/input/Input.hpp"

namespace engine::display {

namespace {

// Length of one frame at 30 per second, the step for which friction_ is stated.
constexpr double kFrameMs = 1000.0 / 30;
constexpr double kRestSpeed = 0.02;  // content units per ms below which a fling stops

// Fast start and gentle stop: 0 gives 0, 0.5 gives 0.75, 1 gives 1.
double outQuad(double t) {
  return t * (2 - t);
}

}  // namespace

ScrollView::ScrollView(double w, double h) : Container(w, h) {
  runtime_ = Runtime::currentOrNull();
  // Captures a bare this because the view itself stores the listener; a shared reference would
  // make the view own itself and never be freed.
  addTouchListener([this](const input::TouchEvent& e) { return onTouch(e); });
}

ScrollView::~ScrollView() {
  // The hook is removed only while the remembered runtime is still the current one, since the
  // stored pointer may otherwise outlive it.
  if (frameHook_ && runtime_ && Runtime::currentOrNull() == runtime_) {
    runtime_->removeHook(*frameHook_);
  }
}

void ScrollView::markRemoved() {
  // The frame hook goes first, then the callbacks, so an unfinished glide ends without its
  // completion being called.
  if (frameHook_ && runtime_) runtime_->removeHook(*frameHook_);
  frameHook_.reset();
  gliding_ = flinging_ = dragging_ = false;
  glideDone_ = nullptr;
  listener_ = nullptr;
  Container::markRemoved();
}

void ScrollView::setWidth(double w) {
  Container::setWidth(w);
  place();
}
void ScrollView::setHeight(double h) {
  Container::setHeight(h);
  place();
}

void ScrollView::setScrollLimitsY(double minY, double maxY) {
  // Limits may come in either order: (0, -500) is stored as -500 to 0. The present position is
  // then clamped again to fit.
  minY_ = std::min(minY, maxY);
  maxY_ = std::max(minY, maxY);
  setContentPosition(posX_, posY_);
}

void ScrollView::setScrollLimitsX(double minX, double maxX) {
  minX_ = std::min(minX, maxX);
  maxX_ = std::max(minX, maxX);
  setContentPosition(posX_, posY_);
}

void ScrollView::setContentPosition(double x, double y) {
  posX_ = std::clamp(x, minX_, maxX_);
  posY_ = std::clamp(y, minY_, maxY_);
  place();
}

void ScrollView::place() {
  if (!content_) {
    // The parts are made on first use: a group cannot take children inside its constructor.
    hitArea_ = std::make_shared<Rect>(width(), height());
    // Paints nothing yet stays hit-testable, so a drag that starts on an empty part of the view
    // still has something to land on.
    hitArea_->setFill(Paint::none());
    hitArea_->setHitTestable(true);
    insert(0, hitArea_);
    content_ = std::make_shared<Group>();
    content_->setFlattenable(false);
    insert(content_);
  }
  hitArea_->setSize(width(), height());
  // Position (0, 0) puts the content's origin half the view's size up and left of the view's own
  // origin. A 200 by 100 view scrolled to (0, -30) places it at (-100, -80).
  content_->setPosition(-width() / 2 + posX_, -height() / 2 + posY_);
}

void ScrollView::emit(const char* phase, const input::TouchEvent* touch) {
  if (!listener_) return;
  auto keep = listener_;  // the listener may replace itself or remove the view
  ScrollEvent event;
  event.phase = phase;
  event.x = posX_;
  event.y = posY_;
  if (touch) {
    event.touch = *touch;
    // Measured from where the drag began, not from the previous event, so the direction describes
    // the whole gesture. The larger axis wins: -30 across and 10 down is "left", and a tie counts
    // as vertical.
    const double dx = touch->x - startX_, dy = touch->y - startY_;
    if (event.phase == "moved" && std::hypot(dx, dy) > kDirectionSlop) {
      if (std::abs(dx) > std::abs(dy)) {
        event.direction = dx < 0 ? "left" : "right";
      } else {
        event.direction = dy < 0 ? "up" : "down";
      }
    }
  }
  keep(event);
}

void ScrollView::stopMotion() {
  gliding_ = flinging_ = false;
  // The completion of an interrupted glide is dropped without being called.
  glideDone_ = nullptr;
}

void ScrollView::ensureFrameListener() {
  if (frameHook_ || !runtime_) return;
  // A weak reference, so the runtime's listener does not keep the view alive.
  std::weak_ptr<DisplayObject> weak = weak_from_this();
  // Starts the clock now, otherwise the first step would cover all the time since the last motion.
  lastFrame_ = runtime_->now();
  frameHook_ = runtime_->addFrameListener([weak](double now) {
    auto self = std::static_pointer_cast<ScrollView>(weak.lock());
    if (self && self->exists()) self->onFrame(now);
  });
}

void ScrollView::scrollToPosition(std::optional<double> x, std::optional<double> y, double timeMs,
                                  std::function<void()> onComplete) {
  place();
  stopMotion();
  fromX_ = posX_;
  fromY_ = posY_;
  // An axis left out keeps its present position, and targets are clamped up front so the glide
  // eases exactly to the limit.
  toX_ = std::clamp(x.value_or(posX_), minX_, maxX_);
  toY_ = std::clamp(y.value_or(posY_), minY_, maxY_);
  // With no duration or no runtime, the jump and its callbacks all happen before this call
  // returns.
  if (timeMs <= 0 || !runtime_) {
    setContentPosition(toX_, toY_);
    emit("scrolling");
    emit("stopped");
    if (onComplete) onComplete();
    return;
  }
  gliding_ = true;
  glideStart_ = runtime_->now();
  glideTime_ = timeMs;
  glideDone_ = std::move(onComplete);
  ensureFrameListener();
}

void ScrollView::onFrame(double now) {
  const double dt = std::max(0.0, now - lastFrame_);
  lastFrame_ = now;
  if (gliding_) {
    // Progress comes from the start time, so slow frames do not lengthen the glide. From 0 to -100
    // in 200 ms, the position after 100 ms is -75.
    double t = std::min(1.0, (now - glideStart_) / glideTime_);
    double e = outQuad(t);
    setContentPosition(fromX_ + (toX_ - fromX_) * e, fromY_ + (toY_ - fromY_) * e);
    emit("scrolling");
    if (t >= 1) {
      // State is cleared and the completion moved out before either callback runs, so both may
      // start a new glide without having it wiped here.
      gliding_ = false;
      auto done = std::move(glideDone_);
      glideDone_ = nullptr;
      emit("stopped");
      if (done) done();
    }
  } else if (flinging_ && dt > 0) {
    // Raising to the elapsed frames makes the slowdown independent of the frame rate: friction 0.9
    // over two 30 Hz frames keeps 0.81 of the speed.
    const double keep = std::pow(std::clamp(friction_, 0.0, 1.0), dt / kFrameMs);
    velX_ *= keep;
    velY_ *= keep;
    const double beforeX = posX_, beforeY = posY_;
    setContentPosition(posX_ + velX_ * dt, posY_ + velY_ * dt);
    // A position that did not change means the limits block the movement, so the fling ends
    // whatever its speed.
    const bool atRest =
        std::hypot(velX_, velY_) < kRestSpeed || (beforeX == posX_ && beforeY == posY_);
    emit("scrolling");
    if (atRest) {
      flinging_ = false;
      emit("stopped");
    }
  }
  // Tested after the callbacks, so the hook stays if one of them started another motion.
  if (!gliding_ && !flinging_ && frameHook_ && runtime_) {
    runtime_->removeHook(*frameHook_);
    frameHook_.reset();
  }
}

void ScrollView::takeFocus(const input::TouchEvent& event) {
  if (!exists()) return;
  input::current().setFocus(shared_from_this(), event.id);
  // Replaying the event as "began" resets the drag's start, so the content does not jump by the
  // distance covered before the takeover.
  input::TouchEvent began = event;
  began.phase = "began";
  onTouch(began);
}

bool ScrollView::onTouch(const input::TouchEvent& e) {
  if (!exists()) return false;
  place();
  if (e.phase == "began") {
    // A finger on the view halts any fling or glide at its present position.
    stopMotion();
    dragging_ = true;
    lastX_ = startX_ = e.x;
    lastY_ = startY_ = e.y;
    lastTime_ = runtime_ ? runtime_->now() : e.time;
    velX_ = velY_ = 0;
    input::current().setFocus(shared_from_this(), e.id);
    emit("began", &e);
    return true;
  }
  // Moves and ends without a "began" seen here are left for others to handle.
  if (!dragging_) return false;
  // Touches arrive in content units of the stage; the view may be scaled.
  const double sx = xScale() != 0 ? xScale() : 1, sy = yScale() != 0 ? yScale() : 1;
  // With a scale of 2, a finger movement of 20 shifts the content by 10. A scale of 0 is replaced
  // by 1 to avoid dividing by it.
  const double dx = horizontalOff_ ? 0 : (e.x - lastX_) / sx;
  const double dy = verticalOff_ ? 0 : (e.y - lastY_) / sy;
  const double now = runtime_ ? runtime_->now() : e.time;
  if (e.phase == "moved") {
    const double dt = now - lastTime_;
    setContentPosition(posX_ + dx, posY_ + dy);
    // Events with the same timestamp move the content but leave the speed alone. Steady steps of 8
    // units per 16 ms raise it from 0 to 0.25, then 0.375, towards 0.5.
    if (dt > 0) {
      // Smoothed so one late event does not decide the fling.
      velX_ = 0.5 * velX_ + 0.5 * dx / dt;
      velY_ = 0.5 * velY_ + 0.5 * dy / dt;
    }
    lastX_ = e.x;
    lastY_ = e.y;
    lastTime_ = now;
    emit("moved", &e);
    return true;
  }
  // ended or cancelled
  setContentPosition(posX_ + dx, posY_ + dy);
  dragging_ = false;
  input::current().setFocus(nullptr, e.id);
  emit("ended", &e);
  // A slow release stays put, and zero friction_ would wipe out the speed in the first step, so
  // neither starts a fling.
  if (std::hypot(velX_, velY_) >= kRestSpeed && friction_ > 0) {
    flinging_ = true;
    ensureFrameListener();
  }
  return true;
}

std::shared_ptr<ScrollView> newScrollView(Parent parent, double x, double y, double w, double h) {
  auto view = std::make_shared<ScrollView>(w, h);
  view->setPosition(x, y);
  Group* g = parent.group ? parent.group : &current().stage();
  g->insert(view);
  // Builds the hit area and content now that the view is owned by a shared_ptr, which insert()
  // needs and the constructor could not offer.
  view->setContentPosition(0, 0);
  return view;
}

}  // namespace engine::display
