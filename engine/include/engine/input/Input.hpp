#pragma once

#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "engine/input/Events.hpp"

namespace engine {
class Runtime;
}

namespace engine::input {

// Touch, key and window input. Events queued from the back-end (or the test driver) are
// dispatched in the runtime's Input stage, each under the error guard.
class Input {
 public:
  using ListenerId = std::uint64_t;

  explicit Input(Runtime& runtime);
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // Queue a touch in content coordinates; dispatched in the next Input stage.
  void queueTouch(const std::string& phase, double x, double y, TouchId id = 0);
  // Queue a key; "back" stands for the back key.
  void queueKey(const std::string& keyName, const std::string& phase);
  void queueWindowEvent(WindowEvent::Type type);
  // Queue typed text (UTF-8) for the focused text field.
  void queueText(const std::string& utf8);

  // Immediate dispatch (used by the Input stage). Answers whether a listener handled it.
  bool dispatchTouch(const std::string& phase, double x, double y, TouchId id);
  bool dispatchKey(const KeyEvent& event);
  void dispatchWindowEvent(const WindowEvent& event);

  // A focused object receives the rest of that touch (all touches when id is 0) wherever it
  // moves; nullptr clears the focus.
  void setFocus(const std::shared_ptr<display::DisplayObject>& object, TouchId id = 0);
  std::shared_ptr<display::DisplayObject> focus(TouchId id = 0) const;

  // Key listeners of the runtime: a key counts as handled when any listener answers true; every
  // listener sees the event. An unhandled "back" release quits the runtime.
  ListenerId addKeyListener(KeyListener fn);
  bool removeKeyListener(ListenerId id);

  // Window events (minimise/restore, focus, close) for the system-event facility.
  ListenerId addWindowListener(WindowListener fn);
  bool removeWindowListener(ListenerId id);

  // While set, touches are dropped (scene changes in progress).
  void setTouchBlocked(bool blocked) { blocked_ = blocked; }
  bool touchBlocked() const { return blocked_; }

  // Distance in content units within which an ended touch still counts as a tap.
  static constexpr double kTapSlop = 24;

 private:
  struct Pending {
    enum class Kind { Touch, Key, Window, Text } kind = Kind::Touch;
    std::string a, b;
    double x = 0, y = 0;
    TouchId id = 0;
    WindowEvent::Type window = WindowEvent::Type::Restored;
  };
  struct Active {
    double xStart = 0, yStart = 0, time = 0;
    bool moved = false;
  };
  void pump();
  Runtime& runtime_;
  std::deque<Pending> queue_;
  std::map<TouchId, Active> active_;
  std::map<TouchId, std::weak_ptr<display::DisplayObject>> focus_;
  std::weak_ptr<display::DisplayObject> focusAll_;
  std::vector<std::pair<ListenerId, std::shared_ptr<KeyListener>>> keys_;
  std::vector<std::pair<ListenerId, std::shared_ptr<WindowListener>>> windows_;
  ListenerId next_ = 1;
  bool blocked_ = false;
  std::uint64_t hook_ = 0;
};

// The input facility of the current runtime.
Input& current();

}  // namespace engine::input
