#include <nlohmann/json.hpp>

#include "pictorio_server/RouteTable.hpp"
#include "pictorio_server/Server.hpp"

namespace pictorio::server {

using nlohmann::json;

// The entry request of every completed connection: {uid, VCode}. The session remembers the uid
// so pushes can be addressed to a player.
void registerEntryRoutes(RouteTable& table) {
  table.add("connector.entryHandler.entry", [](Request& req) -> std::optional<json> {
    std::string uid;
    if (req.body.is_object() && req.body.contains("uid") && req.body["uid"].is_string())
      uid = req.body["uid"].get<std::string>();
    req.session->setUid(uid);
    json& entries = req.state.data["entries"];
    if (!entries.is_array()) entries = json::array();
    entries.push_back(req.body);
    return json{{"uid", uid}};
  });
}

}  // namespace pictorio::server
