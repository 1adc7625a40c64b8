/*
 * Keeps listeners in lists by event name and runs a name's list on dispatch. addEventListener
 * hands out the id that removal needs, since two std::function values cannot be compared.
 */
#include "libs/others/EventListeners.hpp"

namespace client {

EventListeners::ListenerId EventListeners::addEventListener(const std::string& name,
                                                            Listener listener) {
  const ListenerId id = next_++;
  // An empty listener uses up an id but is not stored, so removing that id returns false.
  if (listener) listeners_[name].emplace_back(id, std::move(listener));
  return id;
}

bool EventListeners::removeEventListener(const std::string& name, ListenerId id) {
  auto it = listeners_.find(name);
  if (it == listeners_.end()) return false;
  auto& list = it->second;
  for (auto l = list.begin(); l != list.end(); ++l) {
    if (l->first != id) continue;
    list.erase(l);
    // Dropping the name with its last listener lets hasEventListener test for the key alone.
    if (list.empty()) listeners_.erase(it);
    return true;
  }
  return false;
}

bool EventListeners::dispatchEvent(const std::string& name, nlohmann::json event) {
  auto it = listeners_.find(name);
  if (it == listeners_.end()) return false;
  // Only an object can take the key; a null or array event goes out unchanged.
  if (event.is_object() && !event.contains("name")) event["name"] = name;
  // A copy: listeners may add or remove listeners, or the object's owner may drop it.
  const auto list = it->second;
  for (const auto& [id, listener] : list)
    listener(event);
  return !list.empty();
}

bool EventListeners::hasEventListener(const std::string& name) const {
  return listeners_.count(name) > 0;
}

}  // namespace client
