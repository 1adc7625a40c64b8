#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace client {

// The class factory's event-listener mix-in: any number of listeners per event name, called in
// the order they were added. A listener added or removed while an event is dispatched takes
// effect from the next dispatch.
class EventListeners {
 public:
  using Listener = std::function<void(const nlohmann::json& event)>;
  using ListenerId = std::uint64_t;

  // The id removeEventListener takes.
  ListenerId addEventListener(const std::string& name, Listener listener);
  // False when the name holds no listener of that id.
  bool removeEventListener(const std::string& name, ListenerId id);
  // The event record gets `name` when it has none. True when a listener ran.
  bool dispatchEvent(const std::string& name, nlohmann::json event = nlohmann::json::object());
  bool hasEventListener(const std::string& name) const;

 private:
  std::map<std::string, std::vector<std::pair<ListenerId, Listener>>> listeners_;
  ListenerId next_ = 1;
};

}  // namespace client
