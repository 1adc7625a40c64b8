#pragma once

#include <map>
#include <nlohmann/json.hpp>

#include "scripts/Module.hpp"
#include "scripts/RegistryKey.hpp"

namespace client {

// A double-ended queue (library QUEUE_CLASS). Indices may go below zero; there is no size limit.
class QueueClass : public Module {
 public:
  static constexpr const char* kPath = "libs/custom_libs/QueueClass";
  static constexpr client::LibraryKey kKey{"QUEUE_CLASS"};

  struct Queue {
    long long first = 0;
    long long last = -1;
    std::map<long long, nlohmann::json> items;
  };

  static Queue new_() { return Queue{}; }
  static void pushleft(Queue& queue, nlohmann::json value);
  static void pushright(Queue& queue, nlohmann::json value);
  // Throw std::out_of_range "queue is empty" when there is nothing to pop.
  static nlohmann::json popleft(Queue& queue);
  static nlohmann::json popright(Queue& queue);
};

}  // namespace client
