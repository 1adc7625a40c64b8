#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace pomelo {

// What a listener receives: the event name and its data (null when absent).
struct EventRecord {
  std::string name;
  nlohmann::json data;
};

// One listener per event name; registering under a name replaces what it had.
class EventDispatcher {
 public:
  using Listener = std::function<void(const EventRecord&)>;

  void addEventListener(const std::string& name, Listener listener);
  void dispatchEvent(const EventRecord& event) const;
  // Removes whatever listener the name holds; a listener must be given but is not compared.
  void removeEventListener(const std::string& name, const Listener& listener);
  bool hasEventListener(const std::string& name) const { return _events.count(name) > 0; }
  void clear() { _events.clear(); }

 private:
  std::map<std::string, Listener> _events;
};

}  // namespace pomelo
