// A player shared a drawing: the stand-in counts the shares on the link's account. The client
// does not read the reply.
#include <nlohmann/json.hpp>
#include <string>

#include "pictorio_server/RouteTable.hpp"
#include "pictorio_server/Server.hpp"

namespace pictorio::server {

using nlohmann::json;

void registerShareRoutes(RouteTable& table) {
  table.add("connector.gameHandler.shareGame", [](Request& req) -> std::optional<json> {
    const std::string uid = req.session ? req.session->uid() : std::string();
    json& all = req.state.data["accounts"];
    if (uid.empty() || !all.is_object() || !all.contains(uid) || !all[uid].is_object()) {
      return json{{"code", 401}, {"error", "no such account"}};
    }
    json& a = all[uid];
    const int shares =
        a.contains("shares") && a["shares"].is_number_integer() ? a["shares"].get<int>() + 1 : 1;
    a["shares"] = shares;
    return json{{"code", 200}, {"shares", shares}};
  });
}

}  // namespace pictorio::server
