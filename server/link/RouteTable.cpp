/*
 * Maps route names to handlers under a mutex; adding a name again replaces its handler, and find
 * returns a copy, so a handler runs outside the lock.
 */
#include "pictorio_server/RouteTable.hpp"

namespace pictorio::server {

void RouteTable::add(const std::string& route, RouteHandler handler) {
  std::lock_guard lock(mutex_);
  routes_[route] = std::move(handler);
}

void RouteTable::remove(const std::string& route) {
  std::lock_guard lock(mutex_);
  routes_.erase(route);
}

RouteHandler RouteTable::find(const std::string& route) const {
  std::lock_guard lock(mutex_);
  auto it = routes_.find(route);
  return it == routes_.end() ? RouteHandler{} : it->second;
}

}  // namespace pictorio::server
