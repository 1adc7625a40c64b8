/*
 * Keeps a queue as a map between two moving indices. It is empty when first is greater than last,
 * and a push moves its end outward before it stores the value.
 */
#include "libs/custom_libs/QueueClass.hpp"

#include <stdexcept>

namespace client {
namespace {

const RegisterModule kModule(QueueClass::kPath, [] { return std::make_shared<QueueClass>(); });

nlohmann::json take(QueueClass::Queue& queue, long long index) {
  // Thrown before the caller moves its index, so a failed pop leaves the queue as it was.
  if (queue.first > queue.last) throw std::out_of_range("queue is empty");
  auto it = queue.items.find(index);
  nlohmann::json value = it == queue.items.end() ? nlohmann::json() : std::move(it->second);
  if (it != queue.items.end()) queue.items.erase(it);
  return value;
}

}  // namespace

void QueueClass::pushleft(Queue& queue, nlohmann::json value) {
  queue.items[--queue.first] = std::move(value);
}

void QueueClass::pushright(Queue& queue, nlohmann::json value) {
  queue.items[++queue.last] = std::move(value);
}

nlohmann::json QueueClass::popleft(Queue& queue) {
  nlohmann::json value = take(queue, queue.first);
  ++queue.first;
  return value;
}

nlohmann::json QueueClass::popright(Queue& queue) {
  nlohmann::json value = take(queue, queue.last);
  --queue.last;
  return value;
}

}  // namespace client
