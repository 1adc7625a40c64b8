#pragma once

#include <cstdint>
#include <engine/core/ErrorEvent.hpp>
#include <string>

#include "scripts/Module.hpp"

class PomeloNetworker;

namespace client {

// The main start-up module: loading it sets the version code and the display defaults, installs
// the second key listener and the unhandled-error handler, and opens the loading scene.
class CustomMain : public Module {
 public:
  static constexpr const char* kPath = "scripts/custom_main";
  static constexpr int kVersionCode = 1023;
  // An identical error within this window is not reported to analytics again.
  static constexpr double kRepeatWindowMs = 10000;

  CustomMain();
  ~CustomMain() override;

  // The handler of unhandled errors (also the global `errorHandler`). Answers true.
  bool handleError(const engine::ErrorEvent& event);

 private:
  PomeloNetworker* network_ = nullptr;  // taken at load
  std::uint64_t keyListener_ = 0;
  bool handling_ = false;
  bool returning_ = false;
  std::string lastReported_;
  double lastReportedAt_ = 0;
};

}  // namespace client
