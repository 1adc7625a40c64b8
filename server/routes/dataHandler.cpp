// The data handler's routes on the server's route table: each request runs against the accounts
// in the server's state, with the links of the players it may push to.
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "pictorio_server/DataHandlerAccounts.hpp"
#include "pictorio_server/RouteTable.hpp"
#include "pictorio_server/Server.hpp"

namespace pictorio::server {

using nlohmann::json;

namespace {

// Links by user id, per server, as their requests arrive.
struct Links {
  std::mutex mutex;
  std::map<const Server*, std::map<std::string, std::weak_ptr<Session>>> byServer;
};
Links& links() {
  static Links l;
  return l;
}

void remember(const Server* server, const std::string& uid,
              const std::shared_ptr<Session>& session) {
  if (uid.empty() || !session) return;
  std::lock_guard<std::mutex> lock(links().mutex);
  links().byServer[server][uid] = session;
}

std::shared_ptr<Session> linkOf(const Server* server, const std::string& uid) {
  std::lock_guard<std::mutex> lock(links().mutex);
  auto& byUid = links().byServer[server];
  auto it = byUid.find(uid);
  if (it == byUid.end()) return nullptr;
  auto session = it->second.lock();
  if (!session || session->uid() != uid) return nullptr;
  return session;
}

}  // namespace

void registerDataHandlerRoutes(RouteTable& table) {
  // The account switch of a live link (after guest creation or sign-in): later requests of the
  // link are that account's. Left to an entry-route file that registers its own.
  if (!table.find("connector.entryHandler.updateUID")) {
    table.add("connector.entryHandler.updateUID", [](Request& req) -> std::optional<json> {
      const json& body = req.body;
      auto it = body.is_object() ? body.find("newUID") : body.end();
      if (!req.session || it == body.end() || !it->is_string() || it->get<std::string>().empty()) {
        return json{{"code", 500}, {"error", "no new user id"}};
      }
      const std::string uid = it->get<std::string>();
      json& all = req.state.data["accounts"];
      if (uid[0] != 't' && !(all.is_object() && all.contains(uid))) {
        return json{{"code", 500}, {"error", "no such account"}};
      }
      req.session->setUid(uid);
      remember(&req.server, uid, req.session);
      return json{{"code", 200}, {"uid", uid}};
    });
  }
  for (const std::string& route : data_handler::routes()) {
    table.add(route, [route](Request& req) -> std::optional<json> {
      const Server* server = &req.server;
      std::string uid = req.session ? req.session->uid() : std::string();
      remember(server, uid, req.session);
      data_handler::Context ctx{
          req.state.data, uid,
          [server](const std::string& to, const std::string& pushRoute, const json& body) {
            auto session = linkOf(server, to);
            if (!session) return false;
            session->push(pushRoute, body);
            return true;
          }};
      return data_handler::handle(route, req.body, ctx);
    });
  }
}

}  // namespace pictorio::server
