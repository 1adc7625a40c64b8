/*
 * Wraps a name and its data in an EventRecord and hands it to one of two dispatchers: events_ for
 * register_, unregister and emit, pushes_ for their Push counterparts. Each dispatcher holds one
 * listener per name, so registering again replaces the earlier listener.
 */
#include "libs/others/EventEmitter.hpp"

namespace pomelo {

EventEmitter& EventEmitter::instance() {
  static EventEmitter emitter;
  return emitter;
}

void EventEmitter::register_(const std::string& name, Listener listener) {
  events_.addEventListener(name, std::move(listener));
}

void EventEmitter::unregister(const std::string& name, const Listener& listener) {
  events_.removeEventListener(name, listener);
}

void EventEmitter::emit(const std::string& name, const nlohmann::json& data) const {
  // Leaving here avoids copying data into a record that dispatchEvent would ignore.
  if (name.empty()) return;
  events_.dispatchEvent({name, data});
}

void EventEmitter::registerPush(const std::string& route, Listener listener) {
  pushes_.addEventListener(route, std::move(listener));
}

void EventEmitter::unregisterPush(const std::string& route, const Listener& listener) {
  pushes_.removeEventListener(route, listener);
}

void EventEmitter::emitPush(const std::string& route, const nlohmann::json& data) const {
  if (route.empty()) return;
  pushes_.dispatchEvent({route, data});
}

}  // namespace pomelo
