#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Runtime;
}
namespace engine::display {
class DisplayObject;
}

namespace engine::transition {

// Easing: maps progress 0..1 to eased progress (may overshoot for back/elastic).
using Easing = double (*)(double);
namespace easing {
double linear(double t);
double inQuad(double t);
double outQuad(double t);
double inOutQuad(double t);
double inCubic(double t);
double outCubic(double t);
double inOutCubic(double t);
double inSine(double t);
double outSine(double t);
double inOutSine(double t);
double inExpo(double t);
double outExpo(double t);
double inOutExpo(double t);
double inBack(double t);
double outBack(double t);
double inOutBack(double t);
double outBounce(double t);
double outElastic(double t);
}  // namespace easing

// Target values; unset fields are left alone.
struct Props {
  std::optional<double> x{}, y{}, alpha{}, xScale{}, yScale{}, rotation{}, width{}, height{},
      maskX{}, maskY{};
};

struct Options {
  double time = 500;  // ms
  double delay = 0;   // ms
  Easing easing = easing::linear;
  std::function<void(display::DisplayObject&)> onComplete{};
  std::function<void(display::DisplayObject&)> onCancel{};
  std::string tag{};
};

struct Handle {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const Handle&) const = default;
};

// Transitions of numeric properties, advanced in the runtime's Transitions stage. A transition
// whose object is removed is dropped without callbacks.
class Transitions {
 public:
  explicit Transitions(Runtime& runtime);
  ~Transitions();
  Transitions(const Transitions&) = delete;
  Transitions& operator=(const Transitions&) = delete;

  Handle to(const std::shared_ptr<display::DisplayObject>& object, const Props& props,
            Options options = {});
  // Starts from the given values and goes to the object's current ones.
  Handle from(const std::shared_ptr<display::DisplayObject>& object, const Props& props,
              Options options = {});
  // Each answers how many transitions it cancelled; onCancel runs for each.
  int cancel(Handle handle);
  int cancel(const display::DisplayObject& object);
  int cancelTag(const std::string& tag);
  int cancelAll();
  bool pending(Handle handle) const;
  std::size_t size() const { return items_.size(); }

  void step(double nowMs);

 private:
  struct Item;
  int cancelIf(const std::function<bool(const Item&)>& pred);
  Runtime& runtime_;
  std::vector<std::shared_ptr<Item>> items_;
  std::uint64_t next_ = 1;
  std::uint64_t hook_ = 0;
};

Transitions& current();
Handle to(const std::shared_ptr<display::DisplayObject>& object, const Props& props,
          Options options = {});
Handle from(const std::shared_ptr<display::DisplayObject>& object, const Props& props,
            Options options = {});
int cancel(Handle handle);
int cancel(const display::DisplayObject& object);
int cancelAll();

}  // namespace engine::transition
