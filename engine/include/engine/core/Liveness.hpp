#pragma once

#include <memory>
#include <utility>

#include "engine/core/Lifetime.hpp"

namespace engine {

// Binds callbacks to the lifetime of the object that holds it as a member: timers tied to
// lifetime() are cancelled, and callbacks made by bind() do nothing, once the owner is gone.
// A copy guards its own owner, so copying an owner never keeps the original's callbacks alive.
class Liveness {
 public:
  Liveness() : life_(std::make_shared<Alive>()) {}
  Liveness(const Liveness&) : Liveness() {}
  Liveness& operator=(const Liveness&) { return *this; }  // NOLINT: the owner keeps its own
  ~Liveness() = default;

  // What timers and transitions take as their owner.
  std::weak_ptr<const Lifetime> lifetime() const { return life_; }
  operator std::weak_ptr<const Lifetime>() const { return life_; }  // NOLINT: an owner, as such

  // A token that tells later whether the owner still lives (see Liveness::alive).
  std::weak_ptr<const void> watch() const { return life_; }
  static bool alive(const std::weak_ptr<const void>& token) { return !token.expired(); }

  // fn, run only while the owner lives; its result (if any) is dropped.
  template <class F>
  auto bind(F fn) const {
    return [token = watch(), fn = std::move(fn)](auto&&... args) mutable {
      if (token.expired()) return;
      fn(std::forward<decltype(args)>(args)...);
    };
  }

  // Ends everything bound so far while the owner stays (a link renewed, a flow restarted).
  void renew() { life_ = std::make_shared<Alive>(); }

 private:
  struct Alive : Lifetime {
    bool alive() const override { return true; }
  };
  std::shared_ptr<Alive> life_;
};

}  // namespace engine
