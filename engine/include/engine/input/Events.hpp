#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine::display {
class DisplayObject;
}

namespace engine::input {

using TouchId = std::uint64_t;

// A finger (or the mouse) on the content area. Coordinates are content coordinates.
struct TouchEvent {
  std::string name = "touch";
  std::string phase;  // "began", "moved", "ended", "cancelled"
  double x = 0, y = 0;
  double xStart = 0, yStart = 0;
  TouchId id = 0;
  double time = 0;  // runtime clock in ms
  // The object whose listener receives the event.
  std::shared_ptr<display::DisplayObject> target;
};

// A short touch that ended close to where it began.
struct TapEvent {
  std::string name = "tap";
  double x = 0, y = 0;
  int numTaps = 1;
  double time = 0;
  std::shared_ptr<display::DisplayObject> target;
};

struct KeyEvent {
  std::string name = "key";
  std::string keyName;  // "back" for Escape, otherwise the key's lower-case name ("a", "return")
  std::string phase;    // "down" or "up"
  bool isShiftDown = false, isCtrlDown = false, isAltDown = false;
};

// Window life events of the desktop back-end; minimise and restore stand for suspend and resume.
struct WindowEvent {
  enum class Type { Minimized, Restored, FocusLost, FocusGained, Resized, CloseRequested };
  Type type = Type::Restored;
};

// Listeners answer true when they handled the event (which stops its propagation).
using TouchListener = std::function<bool(const TouchEvent&)>;
using TapListener = std::function<bool(const TapEvent&)>;
using KeyListener = std::function<bool(const KeyEvent&)>;
using WindowListener = std::function<void(const WindowEvent&)>;

}  // namespace engine::input
