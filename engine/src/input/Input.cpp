/*
 * Turns SDL events and queued synthetic input into touch, tap, key, text and window dispatches.
 * The runtime's Input-stage hook runs pump(), which first converts SDL events into Pending entries
 * through the public queue methods, then drains the queue in order, each entry under
 * runtime_.guard. A touch goes to the object that holds its focus, or else down the stack of
 * objects under the point until one handles it; active_ keeps where each touch began, which tells
 * a tap from a drag. Editing keys and text go to a focused TextField, other keys to the registered
 * listeners.
 */
#include "engine/input/Input.hpp"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "display/render/Renderer.hpp"
#include "engine/core/Runtime.hpp"
#include "engine/display/Display.hpp"
#include "engine/input/TextField.hpp"

namespace engine::input {
namespace {

using display::DisplayObject;
using display::Group;
using display::Kind;

// The explicit flag lets an invisible or fully transparent object still take touches; without it
// the object must be visible with alpha above 0.
bool hitTestable(const DisplayObject& o) {
  if (o.isHitTestable()) return true;
  return o.isVisible() && o.alpha() > 0;
}

// Objects under a content point, top-most first: children before their group, later siblings
// before earlier ones. A group counts as hit when one of its children is.
bool collectHits(const std::shared_ptr<DisplayObject>& o, const display::Affine& parent, double x,
                 double y, std::vector<std::shared_ptr<DisplayObject>>& out) {
  // Stops the whole subtree: children of a hidden group are not tested, whatever their own state.
  if (!o->exists() || !hitTestable(*o)) return false;
  const display::Affine m = parent * o->localTransform();
  const display::Point local = m.inverse().apply(x, y);
  if (o->kind() == Kind::Group || o->kind() == Kind::Container) {
    // A container takes hits only inside its own area, so children sticking out of it cannot be
    // touched there. A plain group has no such test.
    if (o->kind() == Kind::Container && !o->hitLocal(local.x, local.y)) return false;
    bool any = false;
    const display::Affine cm = parent * o->childTransform();
    const auto kids = static_cast<const Group&>(*o).children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
      // No early exit on a hit, because a touch the top object declines must reach those beneath.
      // With overlapping children A then B in group G, `out` becomes B, A, G.
      if (collectHits(*it, cm, x, y, out)) any = true;
    }
    if (any) out.push_back(o);
    return any;
  }
  if (o->hitLocal(local.x, local.y)) {
    out.push_back(o);
    return true;
  }
  return false;
}

// Lower-cases SDL's key name, so "Keypad Enter" becomes the "keypad enter" that dispatchKey
// compares with. Escape and the Android back key share one name.
std::string keyName(SDL_Keycode k) {
  if (k == SDLK_ESCAPE || k == SDLK_AC_BACK) return "back";
  std::string n = SDL_GetKeyName(k);
  std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return std::tolower(c); });
  return n;
}

}  // namespace

Input::Input(Runtime& runtime) : runtime_(runtime) {
  runtime_.service<display::Display>();  // hit testing needs the stage; made first, freed last
  hook_ = runtime_.addHook(Runtime::Stage::Input, [this] { pump(); });
}

Input::~Input() {
  // The hook captured `this`, so it must not outlive the object.
  runtime_.removeHook(hook_);
}

Input& current() {
  return Runtime::current().service<Input>();
}

void Input::queueTouch(const std::string& phase, double x, double y, TouchId id) {
  Pending p;
  p.kind = Pending::Kind::Touch;
  p.a = phase;
  p.x = x;
  p.y = y;
  p.id = id;
  queue_.push_back(std::move(p));
}

void Input::queueKey(const std::string& keyName, const std::string& phase) {
  Pending p;
  p.kind = Pending::Kind::Key;
  p.a = keyName;
  p.b = phase;
  queue_.push_back(std::move(p));
}

void Input::queueText(const std::string& utf8) {
  Pending p;
  p.kind = Pending::Kind::Text;
  p.a = utf8;
  queue_.push_back(std::move(p));
}

void Input::queueWindowEvent(WindowEvent::Type type) {
  Pending p;
  p.kind = Pending::Kind::Window;
  p.window = type;
  queue_.push_back(std::move(p));
}

void Input::pump() {
  auto& display = runtime_.service<display::Display>();
  // A headless display polls no SDL events; its input comes through the queue methods alone.
  if (!display.headless()) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT:
          queueWindowEvent(WindowEvent::Type::CloseRequested);
          break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION: {
          // Motion counts as a touch only while the left button is held, so hovering produces
          // nothing.
          if (e.type == SDL_MOUSEMOTION && !(e.motion.state & SDL_BUTTON_LMASK)) break;
          if (e.type != SDL_MOUSEMOTION && e.button.button != SDL_BUTTON_LEFT) break;
          int wx = e.type == SDL_MOUSEMOTION ? e.motion.x : e.button.x;
          int wy = e.type == SDL_MOUSEMOTION ? e.motion.y : e.button.y;
          // Window coordinates -> renderer pixels (high-DPI) -> content.
          int ww = 1, wh = 1, pw = 1, ph = 1;
          SDL_GetWindowSize(display.renderer().window(), &ww, &wh);
          display.renderer().outputSize(pw, ph);
          // A window 800 wide with 1600 pixels of output turns x 100 into 200. The check on ww
          // avoids dividing by zero.
          const double px = ww > 0 ? wx * static_cast<double>(pw) / ww : wx;
          const double py = wh > 0 ? wy * static_cast<double>(ph) / wh : wy;
          const display::Point c = display.screenToContent(px, py);
          const char* phase = e.type == SDL_MOUSEBUTTONDOWN ? "began"
                              : e.type == SDL_MOUSEBUTTONUP ? "ended"
                                                            : "moved";
          // The mouse is touch 1; id 0 cannot be used, as setFocus takes it to mean all touches.
          queueTouch(phase, c.x, c.y, 1);
          break;
        }
        case SDL_TEXTINPUT:
          queueText(e.text.text);
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
          // A focused text field takes held backspace repeats too.
          if (e.key.repeat && !(e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_BACKSPACE &&
                                TextField::focused())) {
            break;
          }
          queueKey(keyName(e.key.keysym.sym), e.type == SDL_KEYDOWN ? "down" : "up");
          break;
        case SDL_WINDOWEVENT:
          switch (e.window.event) {
            case SDL_WINDOWEVENT_MINIMIZED:
              queueWindowEvent(WindowEvent::Type::Minimized);
              break;
            case SDL_WINDOWEVENT_RESTORED:
              queueWindowEvent(WindowEvent::Type::Restored);
              break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
              queueWindowEvent(WindowEvent::Type::FocusLost);
              break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
              queueWindowEvent(WindowEvent::Type::FocusGained);
              break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
              queueWindowEvent(WindowEvent::Type::Resized);
              break;
            default:
              break;
          }
          break;
        default:
          break;
      }
    }
  }
  // Runs until the queue is empty, so input queued by a handler is delivered in this same pass.
  // Each entry is moved out and popped before its dispatch, which leaves handlers free to push
  // more.
  while (!queue_.empty()) {
    Pending p = std::move(queue_.front());
    queue_.pop_front();
    switch (p.kind) {
      case Pending::Kind::Touch:
        runtime_.guard("touch", [&] { dispatchTouch(p.a, p.x, p.y, p.id); });
        break;
      case Pending::Kind::Text:
        runtime_.guard("text", [&] {
          // Text typed while no field has focus is dropped.
          if (auto field = TextField::focused()) field->type(p.a);
        });
        break;
      case Pending::Kind::Key: {
        KeyEvent k;
        k.keyName = p.a;
        k.phase = p.b;
        runtime_.guard("key", [&] { dispatchKey(k); });
        break;
      }
      case Pending::Kind::Window:
        runtime_.guard("window", [&] { dispatchWindowEvent(WindowEvent{p.window}); });
        break;
    }
  }
}

// Answers whether a listener handled the touch or the tap that followed it. The bookkeeping in
// active_ is finished before any listener runs.
bool Input::dispatchTouch(const std::string& phase, double x, double y, TouchId id) {
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  const double now = runtime_.now();
  if (phase == "began") {
    active_[id] = Active{x, y, now, false};
  } else if (!active_.count(id)) {
    return false;  // a touch that never began (or began while blocked)
  }
  // A blocked touch reaches no listener, but its end must still erase the entry, or active_ would
  // keep a touch that is over.
  if (blocked_) {
    if (phase == "ended" || phase == "cancelled") active_.erase(id);
    return false;
  }
  // A copy, because the entry may be erased below while the tap check still needs its start and
  // its moved flag.
  Active state = active_[id];
  TouchEvent ev;
  ev.phase = phase;
  ev.x = x;
  ev.y = y;
  ev.xStart = state.xStart;
  ev.yStart = state.yStart;
  ev.id = id;
  ev.time = now;
  const bool last = phase == "ended" || phase == "cancelled";
  // The flag sticks: a finger that strays beyond kTapSlop and returns to 1 unit from its start
  // still makes no tap.
  if (phase == "moved" && std::hypot(x - state.xStart, y - state.yStart) > kTapSlop) {
    active_[id].moved = true;
  }
  if (last) active_.erase(id);

  std::shared_ptr<DisplayObject> focused = focus(id);
  bool handled = false;
  // A focused object gets the touch wherever the point lies, and nothing else is tried if it
  // declines.
  if (focused) {
    handled = focused->dispatchTouch(ev);
  } else {
    auto& display = runtime_.service<display::Display>();
    std::vector<std::shared_ptr<DisplayObject>> hits;
    collectHits(display.stageShared(), display::Affine{}, x, y, hits);
    for (auto& o : hits) {
      // An earlier listener may have removed this object; `hits` keeps it in memory, so exists()
      // has to be asked again.
      if (!o->exists() || !o->hasTouchListeners()) continue;
      if (o->dispatchTouch(ev)) {
        handled = true;
        break;
      }
      if (focus(id)) break;  // a listener took the focus: the rest of the touch is its own
    }
  }
  if (last) {
    // Focus on a single touch ends with that touch; focusAll_ stays until it is changed.
    focus_.erase(id);
    // The distance is checked again here because `state` predates this event and only "moved"
    // events set the flag.
    if (phase == "ended" && !state.moved &&
        std::hypot(x - state.xStart, y - state.yStart) <= kTapSlop) {
      TapEvent tap;
      tap.x = x;
      tap.y = y;
      tap.time = now;
      auto& display = runtime_.service<display::Display>();
      std::vector<std::shared_ptr<DisplayObject>> hits;
      // Hits are collected afresh, since touch listeners may have changed the stage. The tap
      // ignores focus and is sent even if the touch was handled.
      collectHits(display.stageShared(), display::Affine{}, x, y, hits);
      for (auto& o : hits) {
        if (!o->exists() || !o->hasTapListeners()) continue;
        if (o->dispatchTap(tap)) {
          handled = true;
          break;
        }
      }
    }
  }
  return handled;
}

// Id 0 sets the focus for all touches. Passing null with it also clears every single-touch focus,
// while passing an object leaves those in place, and they win in focus().
void Input::setFocus(const std::shared_ptr<DisplayObject>& object, TouchId id) {
  if (id == 0) {
    focusAll_ = object;
    if (!object) focus_.clear();
    return;
  }
  if (object) {
    focus_[id] = object;
  } else {
    focus_.erase(id);
  }
}

// A single-touch focus comes first; if its object is gone, the lookup falls back to focusAll_,
// then to null.
std::shared_ptr<DisplayObject> Input::focus(TouchId id) const {
  auto it = focus_.find(id);
  if (it != focus_.end()) {
    auto o = it->second.lock();
    if (o && o->exists()) return o;
  }
  auto all = focusAll_.lock();
  if (all && all->exists()) return all;
  return nullptr;
}

bool Input::dispatchKey(const KeyEvent& event) {
  // Editing keys go to a focused text field instead of the key listeners.
  if (event.keyName == "backspace" || event.keyName == "return" ||
      event.keyName == "keypad enter") {
    if (auto field = TextField::focused()) {
      if (event.phase == "down") {
        if (event.keyName == "backspace") {
          field->backspace();
        } else {
          field->submit();
        }
      }
      // The release is swallowed too, though only "down" edits.
      return true;
    }
  }
  // Iterates over a copy so listeners may add or remove listeners meanwhile. The shared pointers
  // keep a function alive even while it removes itself; one added now waits for the next key.
  auto listeners = keys_;
  bool handled = false;
  for (auto& entry : listeners) {
    // Named copies: clang 14 cannot capture structured bindings.
    const auto& id = entry.first;
    const auto& fn = entry.second;
    // Skips a listener that an earlier one removed during this same event.
    bool live =
        std::any_of(keys_.begin(), keys_.end(), [&](const auto& k) { return k.first == id; });
    if (!live) continue;
    bool r = false;
    runtime_.guard("key", [&] { r = (*fn)(event); });
    // Handling a key does not stop it: the remaining listeners still hear it.
    handled = handled || r;
  }
  // To keep the program open, a listener must return true for the "up" of "back"; handling "down"
  // alone is not enough.
  if (!handled && event.keyName == "back" && event.phase == "up") runtime_.quit(0);
  return handled;
}

void Input::dispatchWindowEvent(const WindowEvent& event) {
  auto listeners = windows_;
  for (auto& entry : listeners) {
    const auto& fn = entry.second;
    runtime_.guard("window", [&] { (*fn)(event); });
  }
  // Quits after the listeners have run, so they can react to the close but not veto it.
  if (event.type == WindowEvent::Type::CloseRequested) runtime_.quit(0);
}

Input::ListenerId Input::addKeyListener(KeyListener fn) {
  // Key and window listeners draw ids from one counter, so an id from one list never matches an
  // entry in the other.
  ListenerId id = next_++;
  keys_.emplace_back(id, std::make_shared<KeyListener>(std::move(fn)));
  return id;
}

// Answers false when the id is unknown or already removed.
bool Input::removeKeyListener(ListenerId id) {
  return std::erase_if(keys_, [id](const auto& k) { return k.first == id; }) > 0;
}

Input::ListenerId Input::addWindowListener(WindowListener fn) {
  ListenerId id = next_++;
  windows_.emplace_back(id, std::make_shared<WindowListener>(std::move(fn)));
  return id;
}

bool Input::removeWindowListener(ListenerId id) {
  return std::erase_if(windows_, [id](const auto& k) { return k.first == id; }) > 0;
}

}  // namespace engine::input
