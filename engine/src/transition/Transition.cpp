/*
 * Animates display object properties over time. to and from turn a request into an Item in items_,
 * and a hook on the Transitions stage calls step, which moves each due item from its start values
 * towards its targets along an easing curve. Finished, cancelled and orphaned items are marked
 * done first and erased afterwards, so callbacks may start or cancel transitions while a pass is
 * running. The free functions at the end forward to the Transitions service of the current
 * Runtime.
 */
#include "engine/transition/Transition.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/Runtime.hpp"
#include "engine/display/DisplayObject.hpp"

namespace engine::transition {

namespace easing {
namespace {
constexpr double kPi = 3.14159265358979323846;
}
// The curves take progress t from 0 to 1 and run from 0 to 1 themselves, though the Back and
// Elastic ones leave that range on the way.
double linear(double t) {
  return t;
}
double inQuad(double t) {
  return t * t;
}
double outQuad(double t) {
  return t * (2 - t);
}
double inOutQuad(double t) {
  return t < 0.5 ? 2 * t * t : -1 + (4 - 2 * t) * t;
}
double inCubic(double t) {
  return t * t * t;
}
double outCubic(double t) {
  const double u = t - 1;
  return u * u * u + 1;
}
double inOutCubic(double t) {
  return t < 0.5 ? 4 * t * t * t : (t - 1) * (2 * t - 2) * (2 * t - 2) + 1;
}
double inSine(double t) {
  return 1 - std::cos(t * kPi / 2);
}
double outSine(double t) {
  return std::sin(t * kPi / 2);
}
double inOutSine(double t) {
  return -(std::cos(kPi * t) - 1) / 2;
}
double inExpo(double t) {
  // The formula alone gives 2^-10, about 0.001, at t = 0, so the start is pinned to keep the
  // object from jumping. The other Expo curves pin their ends for the same reason.
  return t <= 0 ? 0 : std::pow(2, 10 * (t - 1));
}
double outExpo(double t) {
  return t >= 1 ? 1 : 1 - std::pow(2, -10 * t);
}
double inOutExpo(double t) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  return t < 0.5 ? std::pow(2, 20 * t - 10) / 2 : (2 - std::pow(2, -20 * t + 10)) / 2;
}
double inBack(double t) {
  // s sets how far the curve pulls back before moving on: at t = 0.5 the result is about -0.088,
  // so a move from 0 to 100 stands near -8.8.
  const double s = 1.70158;
  return t * t * ((s + 1) * t - s);
}
double outBack(double t) {
  const double s = 1.70158;
  const double u = t - 1;
  return u * u * ((s + 1) * u + s) + 1;
}
double inOutBack(double t) {
  const double s = 1.70158 * 1.525;
  if (t < 0.5) return (2 * t) * (2 * t) * ((s + 1) * 2 * t - s) / 2;
  const double u = 2 * t - 2;
  return (u * u * ((s + 1) * u + s) + 2) / 2;
}
double outBounce(double t) {
  // Four parabolas that meet at 1, each later one shallower. At t = 1 / 2.75 the first gives
  // 7.5625 / 7.5625 = 1; the next ones dip to 0.75, 0.9375 and 0.984375. Changing n or d alone
  // would break the joins.
  const double n = 7.5625, d = 2.75;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) {
    t -= 1.5 / d;
    return n * t * t + 0.75;
  }
  if (t < 2.5 / d) {
    t -= 2.25 / d;
    return n * t * t + 0.9375;
  }
  t -= 2.625 / d;
  return n * t * t + 0.984375;
}
double outElastic(double t) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  // A sine that dies away around 1: at t = 0.5 it is 2^-5 * sin(510 degrees) + 1 = 1.015625,
  // slightly past the target.
  return std::pow(2, -10 * t) * std::sin((t * 10 - 0.75) * (2 * kPi / 3)) + 1;
}
}  // namespace easing

namespace {

using display::DisplayObject;
// These values index the arrays in Item, so their order must match the lists in unpack and from.
// kProps stays last because it is the count.
enum Prop { X, Y, Alpha, XScale, YScale, Rotation, Width, Height, MaskX, MaskY, kProps };

double get(const DisplayObject& o, int p) {
  switch (p) {
    case X:
      return o.x();
    case Y:
      return o.y();
    case Alpha:
      return o.alpha();
    case XScale:
      return o.xScale();
    case YScale:
      return o.yScale();
    case Rotation:
      return o.rotation();
    case Width:
      return o.width();
    case Height:
      return o.height();
    case MaskX:
      return o.maskX();
    case MaskY:
      return o.maskY();
  }
  return 0;
}

void set(DisplayObject& o, int p, double v) {
  // A NaN or infinite value, whether from the caller or from a custom easing, leaves the property
  // as it was.
  if (!std::isfinite(v)) return;
  switch (p) {
    case X:
      o.setX(v);
      break;
    case Y:
      o.setY(v);
      break;
    case Alpha:
      o.setAlpha(v);
      break;
    case XScale:
      o.setXScale(v);
      break;
    case YScale:
      o.setYScale(v);
      break;
    case Rotation:
      o.setRotation(v);
      break;
    case Width:
      o.setWidth(v);
      break;
    case Height:
      o.setHeight(v);
      break;
    case MaskX:
      o.setMaskX(v);
      break;
    case MaskY:
      o.setMaskY(v);
      break;
  }
}

// An empty optional marks a property that the transition leaves alone.
std::array<std::optional<double>, kProps> unpack(const Props& p) {
  return {p.x, p.y, p.alpha, p.xScale, p.yScale, p.rotation, p.width, p.height, p.maskX, p.maskY};
}

}  // namespace

// Held through shared pointers by items_ and by the snapshot in step, so setting done during a
// callback also stops the item later in the same pass. The weak pointer means that a transition
// does not keep its object alive.
struct Transitions::Item {
  std::uint64_t id = 0;
  std::weak_ptr<DisplayObject> object;
  const DisplayObject* raw = nullptr;  // identity only, never dereferenced
  std::array<std::optional<double>, kProps> target;
  std::array<double, kProps> start{};
  Options options;
  double begin = 0;  // when the delay ends
  bool started = false;
  bool done = false;
};

Transitions::Transitions(Runtime& runtime) : runtime_(runtime) {
  hook_ = runtime_.addHook(Runtime::Stage::Transitions, [this] { step(runtime_.now()); });
}

Transitions::~Transitions() {
  runtime_.removeHook(hook_);
}

// Gives an empty Handle for a null or no longer existing object. A negative or non-finite time or
// delay becomes 0. Earlier transitions on the same property are not cancelled: both write to it in
// each step, and the one later in items_ wins.
Handle Transitions::to(const std::shared_ptr<DisplayObject>& object, const Props& props,
                       Options options) {
  if (!object || !object->exists()) return {};
  auto item = std::make_shared<Item>();
  item->id = next_++;
  item->object = object;
  item->raw = object.get();
  item->target = unpack(props);
  if (!std::isfinite(options.time) || options.time < 0) options.time = 0;
  if (!std::isfinite(options.delay) || options.delay < 0) options.delay = 0;
  if (!options.easing) options.easing = easing::linear;
  item->options = std::move(options);
  item->begin = runtime_.now() + item->options.delay;
  items_.push_back(item);
  return Handle{item->id};
}

Handle Transitions::from(const std::shared_ptr<DisplayObject>& object, const Props& props,
                         Options options) {
  if (!object || !object->exists()) return {};
  // Go from the given values to the current ones: jump now, then animate back.
  Props back;
  auto given = unpack(props);
  std::array<std::optional<double>*, kProps> dst = {
      &back.x,        &back.y,     &back.alpha,  &back.xScale, &back.yScale,
      &back.rotation, &back.width, &back.height, &back.maskX,  &back.maskY};
  // With x at 100 and 20 given, back.x becomes 100 and the object moves to 20 before to is called.
  // The jump does not wait for the delay, so a delayed transition sits at 20 until it begins.
  for (int p = 0; p < kProps; ++p) {
    if (given[p]) {
      *dst[p] = get(*object, p);
      set(*object, p, *given[p]);
    }
  }
  return to(object, back, std::move(options));
}

void Transitions::step(double now) {
  // Callbacks may change items_, so the pass walks a copy. A transition started by a callback
  // first moves in the next step.
  auto snapshot = items_;
  for (auto& item : snapshot) {
    if (item->done) continue;
    auto obj = item->object.lock();
    if (!obj || !obj->exists()) {
      item->done = true;
      continue;
    }
    // The small tolerance keeps rounding in summed frame times from holding an item back one more
    // frame.
    if (now + 1e-9 < item->begin) continue;
    if (!item->started) {
      item->started = true;
      // Start values are read when the delay ends, not in to, so a delayed transition continues
      // from wherever the object has got to by then.
      for (int p = 0; p < kProps; ++p) {
        if (item->target[p]) item->start[p] = get(*obj, p);
      }
    }
    // A time of 0 finishes at once and avoids dividing by zero. Otherwise begin 1000, time 500 and
    // now 1250 give t = 0.5.
    const double t = item->options.time <= 0
                         ? 1.0
                         : std::clamp((now - item->begin) / item->options.time, 0.0, 1.0);
    // The easing is not asked at the end, so the object lands on its target whatever a custom
    // curve returns for 1.
    const double e = t >= 1 ? 1.0 : item->options.easing(t);
    for (int p = 0; p < kProps; ++p) {
      if (!item->target[p]) continue;
      set(*obj, p, item->start[p] + (*item->target[p] - item->start[p]) * e);
    }
    if (t >= 1) {
      // Marked before onComplete runs, so pending is already false inside it and a cancel from
      // there does not also fire onCancel.
      item->done = true;
      if (item->options.onComplete) {
        auto fn = item->options.onComplete;
        runtime_.guard("transition", [&] { fn(*obj); });
      }
    }
  }
  std::erase_if(items_, [](const auto& i) { return i->done; });
}

// Marks and removes all matches before calling any onCancel, so those callbacks can change items_
// freely. Properties stay where the last step left them. The count includes items without a
// callback and items whose object is gone, for which onCancel is not called.
int Transitions::cancelIf(const std::function<bool(const Item&)>& pred) {
  std::vector<std::shared_ptr<Item>> hit;
  for (auto& i : items_) {
    if (!i->done && pred(*i)) {
      i->done = true;
      hit.push_back(i);
    }
  }
  std::erase_if(items_, [](const auto& i) { return i->done; });
  for (auto& i : hit) {
    if (!i->options.onCancel) continue;
    auto obj = i->object.lock();
    if (!obj || !obj->exists()) continue;
    auto fn = i->options.onCancel;
    runtime_.guard("transition", [&] { fn(*obj); });
  }
  return static_cast<int>(hit.size());
}

int Transitions::cancel(Handle handle) {
  if (!handle) return 0;
  return cancelIf([&](const Item& i) { return i.id == handle.id; });
}

int Transitions::cancel(const DisplayObject& object) {
  // An expired item is left out because its old address may by now belong to a different object.
  return cancelIf([&](const Item& i) { return i.raw == &object && !i.object.expired(); });
}

int Transitions::cancelTag(const std::string& tag) {
  return cancelIf([&](const Item& i) { return i.options.tag == tag; });
}

int Transitions::cancelAll() {
  return cancelIf([](const Item&) { return true; });
}

bool Transitions::pending(Handle handle) const {
  return std::any_of(items_.begin(), items_.end(),
                     [&](const auto& i) { return i->id == handle.id && !i->done; });
}

// A Handle is matched only against the items of the instance asked, so it is of use only while the
// Runtime that issued it is current.
Transitions& current() {
  return Runtime::current().service<Transitions>();
}
Handle to(const std::shared_ptr<DisplayObject>& object, const Props& props, Options options) {
  return current().to(object, props, std::move(options));
}
Handle from(const std::shared_ptr<DisplayObject>& object, const Props& props, Options options) {
  return current().from(object, props, std::move(options));
}
int cancel(Handle handle) {
  return current().cancel(handle);
}
int cancel(const DisplayObject& object) {
  return current().cancel(object);
}
int cancelAll() {
  return current().cancelAll();
}

}  // namespace engine::transition
