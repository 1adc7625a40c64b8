/*
 * Runs the common life of a skeletal effect: start creates the group, the optional blocker and the
 * skeleton, plays the lead-in and chains the effect's own animation to it. Removal comes from
 * removeSelf, called directly or through the removeAfter timer. Animation callbacks hold the
 * effect weakly, while after holds it strongly until its timer fires.
 */
#include "scripts/class/anim/AnimEffect.hpp"

#include <engine/core/Runtime.hpp>

#include "CustomConfig.hpp"
#include "libs/custom_libs/AudioManager.hpp"
#include "scripts/Lookup.hpp"

namespace client {

namespace display = engine::display;

// A number stored as a string counts as absent and gives the fallback.
double paramNumber(const nlohmann::json& p, const char* key, double fallback) {
  if (p.is_object() && p.contains(key) && p[key].is_number()) return p[key].get<double>();
  return fallback;
}

// Any value that is neither null nor boolean counts as true, so 0 and "" both switch the flag on.
bool paramFlag(const nlohmann::json& p, const char* key, bool fallback) {
  if (!p.is_object() || !p.contains(key) || p[key].is_null()) return fallback;
  const auto& v = p[key];
  return v.is_boolean() ? v.get<bool>() : true;
}

void playEffectSound(const char* key) {
  if (auto* audio = find<AudioManager>()) audio->playSound(key, {{"volume", 1}});
}

double AnimEffect::visibleWidth() {
  return display::current().contentWidth();
}
double AnimEffect::visibleHeight() {
  return display::current().contentHeight();
}
double AnimEffect::centerX() {
  return visibleWidth() / 2;
}
double AnimEffect::centerY() {
  return visibleHeight() / 2;
}

void AnimEffect::addBlocker(double alpha) {
  auto r = display::newRect(group, centerX(), centerY(), visibleWidth(), visibleHeight());
  r->setFillColor(0, 0, 0, alpha);
  r->setName("touch blocker");
  r->setHitTestable(true);
  r->addTouchListener([](const engine::input::TouchEvent&) { return true; });
  r->addTapListener([](const engine::input::TapEvent&) { return true; });
}

// The effect must already be owned by a shared_ptr, since shared_from_this is used below. The
// blocker is added before the skeleton and so lies beneath it.
void AnimEffect::start(const nlohmann::json& params, const std::shared_ptr<display::Group>& parent,
                       const EffectLook& look, Blocker blocker, double blockerAlpha,
                       std::function<void()> onLeadIn, std::function<void()> onOwnComplete) {
  group = display::newGroup(parent ? display::Parent(parent) : display::Parent(nullptr));
  if (blocker == Blocker::Always || (blocker == Blocker::WithRec && paramFlag(params, "rec")))
    addBlocker(blockerAlpha);
  nlohmann::json spineParams{{"x", paramNumber(params, "x", centerX())},
                             {"y", paramNumber(params, "y", centerY())},
                             {"scale", paramNumber(params, "scale", 1)},
                             {"name", look.name},
                             {"filePath", look.folder},
                             {"speed", look.speed}};
  spine = spineCustomLib::create(spineParams, group);
  // The updates keep this effect alive; its callbacks hold it weakly, so nothing is left in a
  // cycle once the updates stop.
  spine->updateWorld(shared_from_this());
  std::weak_ptr<AnimEffect> weak = shared_from_this();
  // Copied, because the callback runs after start has returned and should not depend on the
  // caller's look.
  const std::string own = look.animation;
  const bool loop = look.loop;
  spine->playAnimation({kLeadIn, false, [weak, own, loop, onLeadIn, onOwnComplete] {
                          auto self = weak.lock();
                          // The effect may have been removed during the lead-in; then neither the
                          // second animation nor onLeadIn runs.
                          if (!self || !self->spine) return;
                          self->spine->playAnimation({own, loop, [weak, onOwnComplete] {
                                                        auto me = weak.lock();
                                                        if (me && onOwnComplete) onOwnComplete();
                                                      }});
                          if (onLeadIn) onLeadIn();
                        }});
}

// Because the timer owns a reference, fn may use a raw pointer to this effect. The effect can
// still have been removed by then, so fn has to check for that itself.
void AnimEffect::after(double ms, std::function<void()> fn) {
  engine::Runtime::current().timers().performWithDelay(
      ms, [self = shared_from_this(), fn = std::move(fn)](const engine::TimerEvent&) { fn(); });
}

void AnimEffect::removeAfter(double ms) {
  after(ms, [weak = std::weak_ptr<AnimEffect>(shared_from_this())] {
    if (auto self = weak.lock()) self->removeSelf();
  });
}

// Both pointers are reset after use, which makes a repeated call harmless and lets removed() and
// the lead-in callback see that the effect is gone.
void AnimEffect::removeSelf() {
  if (spine) {
    spine->destroySpine();
    spine.reset();
  }
  if (group) {
    group->removeSelf();
    group.reset();
  }
}

}  // namespace client
