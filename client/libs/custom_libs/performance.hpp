#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "scripts/Module.hpp"

namespace engine {
class Runtime;
}
namespace engine::display {
class Text;
}

namespace client {

// The run's traffic counter `bytesSent`: bytes handed to the game-server socket.
struct TrafficCounter {
  explicit TrafficCounter(engine::Runtime&) {}
  std::uint64_t bytesSent = 0;
};

// Debug overlay of frame rate, memory and traffic. No module loads it.
class performance : public Module {
 public:
  static constexpr const char* kPath = "libs/custom_libs/performance";
  static constexpr double kDropFps = 15;  // frames at this rate or slower count as drops

  explicit performance(engine::Runtime& runtime);
  ~performance() override;

  // A label at the top centre with "fps : ", "TexMem: " and "GarbageMem: ", updated every
  // frame; tapping it stops and restarts the updates. Beside it the red drop counter
  // "fpsDropCnt  ", which a touch resets.
  void newPerformanceMeter();
  // A line "bytesSent  " with the traffic counter in KB, updated every frame.
  void bytesCount();

  std::shared_ptr<engine::display::Text> meterLabel() const { return label_; }
  std::shared_ptr<engine::display::Text> dropLabel() const { return drops_; }
  std::shared_ptr<engine::display::Text> bytesLabel() const { return bytes_; }
  int fpsDropCount() const { return dropCount_; }

 private:
  void update(double timeMs);

  engine::Runtime& runtime_;
  std::shared_ptr<engine::display::Text> label_, drops_, bytes_;
  std::uint64_t meterHook_ = 0, bytesHook_ = 0;
  double lastFrameMs_ = -1;
  bool running_ = true;
  int dropCount_ = 0;
};

}  // namespace client
