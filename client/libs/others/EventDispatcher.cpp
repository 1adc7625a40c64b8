/*
 * Maps an event name to a single listener and calls it synchronously on dispatch; an empty or
 * unknown name does nothing there.
 */
#include "libs/others/EventDispatcher.hpp"

namespace pomelo {

void EventDispatcher::addEventListener(const std::string& name, Listener listener) {
  // An empty listener leaves the name's current one in place instead of clearing it.
  if (!listener) return;
  _events[name] = std::move(listener);
}

void EventDispatcher::dispatchEvent(const EventRecord& event) const {
  if (event.name.empty()) return;
  auto it = _events.find(event.name);
  if (it == _events.end()) return;
  auto listener = it->second;  // the listener may unregister itself
  listener(event);
}

void EventDispatcher::removeEventListener(const std::string& name, const Listener& listener) {
  if (name.empty() || !listener) return;
  _events.erase(name);
}

}  // namespace pomelo
