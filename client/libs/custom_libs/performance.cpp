/*
 * Draws a debug overlay from per-frame listeners. newPerformanceMeter and bytesCount each create
 * their text and register a hook with the runtime; the meter's hook calls update, which works out
 * the frame rate from the time between two frames and adds texture and heap memory. Both hooks
 * capture this, so the object must take them back before it goes.
 */
#include "libs/custom_libs/performance.hpp"

#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <engine/core/Runtime.hpp>
#include <engine/display/Display.hpp>

#include "libs/custom_libs/textureManager.hpp"
#include "scripts/Lookup.hpp"

namespace client {
namespace {

namespace display = engine::display;

const RegisterModule kModule(performance::kPath, [] {
  return std::make_shared<performance>(engine::Runtime::current());
});

std::string megabytes(double bytes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", bytes / (1024.0 * 1024.0));
  return buf;
}

// The heap in use stands in for the collector's memory.
double heapBytes() {
  return static_cast<double>(mallinfo2().uordblks);
}

double textureBytes() {
  // Without a loaded texture manager the overlay shows zero; the manager is not created for it.
  auto* textures = find<textureManager>();
  return textures ? static_cast<double>(textures->textureMemoryBytes()) : 0;
}

}  // namespace

performance::performance(engine::Runtime& runtime) : runtime_(runtime) {}

performance::~performance() {
  // A hook id of zero means that the listener was never added.
  if (meterHook_) runtime_.removeFrameListener(meterHook_);
  if (bytesHook_) runtime_.removeFrameListener(bytesHook_);
}

void performance::newPerformanceMeter() {
  // A second call would add another hook and overwrite the id of the first, which the destructor
  // could then no longer remove.
  if (label_) return;
  const double cx = display::contentWidth() / 2;
  display::TextOptions o;
  o.x = cx;
  o.y = 30;
  o.fontSize = 30;
  o.align = display::TextAlign::Center;
  label_ = display::newText(o);
  o.y = 70;
  o.color = {1, 0, 0, 1};
  o.text = "fpsDropCnt  0";
  drops_ = display::newText(o);
  label_->addTapListener([this](const engine::input::TapEvent&) {
    running_ = !running_;
    label_->setAlpha(running_ ? 1 : 0.01);
    return true;
  });
  drops_->addTouchListener([this](const engine::input::TouchEvent&) {
    dropCount_ = 0;
    drops_->setText("fpsDropCnt  0");
    return true;
  });
  meterHook_ = runtime_.addFrameListener([this](double t) { update(t); });
}

void performance::update(double timeMs) {
  // The negative start value marks the first frame, which has no predecessor and counts as zero
  // elapsed time.
  const double elapsed = lastFrameMs_ < 0 ? 0 : timeMs - lastFrameMs_;
  // Stored even while the meter is paused; otherwise the first frame after resuming would measure
  // the whole pause and count as a drop.
  lastFrameMs_ = timeMs;
  if (!running_ || elapsed <= 0) return;
  // Rounded down before the comparison: 66 ms gives 15 and counts as a drop, 62 ms gives 16 and
  // does not.
  const double fps = std::floor(1000 / elapsed);
  if (fps <= kDropFps) {
    ++dropCount_;
    drops_->setText("fpsDropCnt  " + std::to_string(dropCount_));
  }
  label_->setText("fps : " + std::to_string(static_cast<long long>(fps)) + "   TexMem: " +
                  megabytes(textureBytes()) + "   GarbageMem: " + megabytes(heapBytes()));
}

void performance::bytesCount() {
  if (bytes_) return;
  display::TextOptions o;
  o.x = display::contentWidth() / 2;
  o.y = 110;
  o.fontSize = 30;
  o.align = display::TextAlign::Center;
  bytes_ = display::newText(o);
  bytesHook_ = runtime_.addFrameListener([this](double) {
    const double kb = static_cast<double>(runtime_.service<TrafficCounter>().bytesSent) / 1024;
    char buf[64];
    std::snprintf(buf, sizeof buf, "bytesSent  %.2f KB", kb);
    bytes_->setText(buf);
  });
}

}  // namespace client
