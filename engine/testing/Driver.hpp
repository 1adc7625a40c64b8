#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Runtime.hpp"
#include "engine/display/Display.hpp"
#include "engine/input/Input.hpp"
#include "engine/scene/SceneManager.hpp"
#include "engine/transition/Transition.hpp"

namespace engine::test {

// A fresh headless runtime on a virtual clock, with helpers to drive it like a player would.
// The data dir is a new temporary folder, removed with the driver unless keepDataDir is set.
class Driver {
 public:
  explicit Driver(RuntimeOptions options = defaultOptions());
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  static RuntimeOptions defaultOptions();

  Runtime& runtime() { return *runtime_; }
  display::Display& display() { return runtime_->service<display::Display>(); }
  input::Input& input() { return runtime_->service<input::Input>(); }
  scene::SceneManager& scenes() { return runtime_->service<scene::SceneManager>(); }
  transition::Transitions& transitions() { return runtime_->service<transition::Transitions>(); }
  const std::filesystem::path& dataDir() const { return dataDir_; }
  void keepDataDir() { keep_ = true; }

  // Runs loop passes in 1/30 s steps.
  void advance(double ms);
  // One pass (one frame step).
  void step() { advance(1000.0 / runtime_->options().fps); }

  // Touches in content coordinates; each call runs one frame so the Input stage dispatches it.
  void touch(const std::string& phase, double x, double y, input::TouchId id = 1);
  void tap(double x, double y, input::TouchId id = 1);
  // Taps the centre of an object's bounds; answers false when it does not exist or is hidden.
  bool tap(const display::DisplayObject& object);
  // Began at (x1, y1), moved in `steps` steps, ended at (x2, y2).
  void drag(double x1, double y1, double x2, double y2, int steps = 5, input::TouchId id = 1);
  // Presses and releases a key; answers whether the release was handled.
  bool pressKey(const std::string& keyName);

  // Queries over the whole stage (visible or not), in paint order.
  std::shared_ptr<display::Text> findText(const std::string& text) const;
  // First text containing the fragment.
  std::shared_ptr<display::Text> findTextContaining(const std::string& fragment) const;
  std::shared_ptr<display::DisplayObject> findByName(const std::string& name) const;
  std::shared_ptr<display::DisplayObject> findById(const std::string& id) const;
  std::vector<std::shared_ptr<display::DisplayObject>> findAll(display::Kind kind) const;
  std::vector<std::shared_ptr<display::Text>> texts() const;
  // Whether the object and all its ancestors are visible with non-zero alpha, and it is on stage.
  static bool onScreen(const display::DisplayObject& object);

  // PNG of the whole frame at the content size; answers success.
  bool screenshot(const std::filesystem::path& file);
  // One pixel of a freshly rendered frame (content coordinates, 0xAARRGGBB).
  std::uint32_t pixel(double x, double y);

 private:
  std::filesystem::path dataDir_;
  bool keep_ = false;
  std::unique_ptr<Runtime> runtime_;
};

// PNG helpers for tests: pixels are 0xAARRGGBB row by row.
bool writePng(const std::filesystem::path& file, int w, int h,
              const std::vector<std::uint32_t>& pixels);
std::vector<std::uint32_t> readPng(const std::filesystem::path& file, int& w, int& h);

}  // namespace engine::test
