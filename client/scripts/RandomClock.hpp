#pragma once

// Draws and the wall clock as one interface, so tests can fix both. The app wires
// AppRandomClock; NullRandomClock always draws the low end at time 0.

namespace client {

class RandomClock {
 public:
  virtual ~RandomClock() = default;
  virtual int random(int lo, int hi) = 0;  // uniform, both ends included
  virtual double now() = 0;                // seconds since the epoch
};

class NullRandomClock : public RandomClock {
 public:
  int random(int lo, int) override { return lo; }
  double now() override { return 0; }
};

// A seeded generator and the run's clock (0 without a run).
class AppRandomClock : public RandomClock {
 public:
  int random(int lo, int hi) override;
  double now() override;
};

}  // namespace client
