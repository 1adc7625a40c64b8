#pragma once

// What other modules need of the busy spinner, as one interface for every screen and the network
// facade. The app wires AppSpinnerPort (the run's spinner module, found at each use); tests start
// from NullSpinnerPort.

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace engine::display {
class Group;
}  // namespace engine::display

namespace client {

// How a spinner shows; what is left out takes the module's default.
struct SpinnerOptions {
  std::optional<double> x{};  // the screen's centre
  std::optional<double> y{};
  std::optional<double> scale{};  // 0.5
  std::optional<bool> nomask{};   // false: the layer at opacity 0.1, else 0.01
};

// The options record the spinner module takes: only the options that are set.
nlohmann::json spinnerRecord(const SpinnerOptions& options);

class SpinnerPort {
 public:
  virtual ~SpinnerPort() = default;
  // Shows a spinner (in `group` when given, else on top of everything) and answers its remover,
  // which may be called more than once, or nothing when none was shown.
  virtual std::function<void()> newSpinner(
      const SpinnerOptions& options,
      const std::shared_ptr<engine::display::Group>& group = nullptr) = 0;
  // A spinner made since the last removal of all is still listed.
  virtual bool getInstace() = 0;
  virtual void removeAllInstance() = 0;
};

// No spinner module: none shows and none is listed.
class NullSpinnerPort : public SpinnerPort {
 public:
  std::function<void()> newSpinner(const SpinnerOptions&,
                                   const std::shared_ptr<engine::display::Group>&) override {
    return {};
  }
  bool getInstace() override { return false; }
  void removeAllInstance() override {}
};

class AppSpinnerPort : public SpinnerPort {
 public:
  std::function<void()> newSpinner(const SpinnerOptions& options,
                                   const std::shared_ptr<engine::display::Group>& group) override;
  bool getInstace() override;
  void removeAllInstance() override;
};

}  // namespace client
