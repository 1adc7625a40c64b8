#include <nlohmann/json.hpp>

#include "pictorio_server/RouteTable.hpp"
#include "pictorio_server/Server.hpp"

namespace pictorio::server {

using nlohmann::json;

// Reconnection after a lost link. A player's running game is state.data["games"][uid] (turn fields
// of the reconnect reply, and `drawData`, the turn's whole draw list); without one the game is over
// for that player. A drawer (`fullDrawData`) holds only its toolbar items, so it gets every item.
void registerReconnectRoutes(RouteTable& table) {
  table.add("connector.entryHandler.reconnect", [](Request& req) -> std::optional<json> {
    const json& games = req.state.data["games"];
    const std::string uid = req.session->uid();
    if (!games.is_object() || !games.contains(uid) || !games[uid].is_object())
      return json{{"go", true}};
    const json& game = games[uid];
    json reply = json::object();
    for (const char* key :
         {"score", "gameOver", "currentDrawer", "currentGW", "currentGuesser", "hintPos"}) {
      if (game.contains(key)) reply[key] = game[key];
    }
    // The client replays what it holds; only the items it lacks travel.
    std::size_t held = 0;
    const bool full = game.value("fullDrawData", false) == true;
    if (!full && req.body.is_object() && req.body.contains("drawCount") &&
        req.body["drawCount"].is_number_unsigned())
      held = req.body["drawCount"].get<std::size_t>();
    json items = json::array();
    if (game.contains("drawData") && game["drawData"].is_array()) {
      const json& all = game["drawData"];
      for (std::size_t i = held; i < all.size(); ++i)
        items.push_back(all[i]);
    }
    reply["drawData"] = std::move(items);
    return reply;
  });
}

}  // namespace pictorio::server
