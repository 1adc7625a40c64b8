#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace pictorio::server {

class Server;
class Session;

// In-memory state of one server instance. Route files keep their own records under a name of
// their own: state.data["profiles"], state.data["rooms"], ... Only touched on the server thread.
struct State {
  nlohmann::json data = nlohmann::json::object();
  // Objects of route files that JSON cannot hold (timers, rooms), living as long as the server.
  std::map<std::string, std::shared_ptr<void>> objects;
};

// One request or notify as a route handler sees it.
struct Request {
  Server& server;
  std::shared_ptr<Session> session;
  State& state;
  std::string route;
  nlohmann::json body;  // null when the body was not JSON
  bool notify = false;
  // Answers later (from a timer or another handler); a request is answered at most once.
  std::function<void(const nlohmann::json& reply)> respond;
};

// A handler answers a request by returning its reply, or returns no value and answers later
// through `respond` (or never). The return value of a notify is ignored.
using RouteHandler = std::function<std::optional<nlohmann::json>(Request& request)>;

class RouteTable {
 public:
  void add(const std::string& route, RouteHandler handler);
  void remove(const std::string& route);
  RouteHandler find(const std::string& route) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, RouteHandler> routes_;
};

// Every route file registers its routes here (see server/README.md).
void registerBuiltinRoutes(RouteTable& table);

}  // namespace pictorio::server
