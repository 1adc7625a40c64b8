#pragma once

namespace engine {

// Something timers, transitions and listeners can be tied to: once it is no longer alive, what
// was tied to it is cancelled instead of run. Display objects are the usual owners.
class Lifetime {
 public:
  virtual ~Lifetime() = default;
  virtual bool alive() const = 0;
};

}  // namespace engine
