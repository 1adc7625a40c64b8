/*
 * Turns a room reply into a lobby on screen. The reply's users list is checked first, then the
 * live main menu and the lobby module are looked up, and a failed check ends the build with
 * nothing shown. The friends list comes from the profile when there is one and is otherwise empty,
 * so nobody is marked. The static row builder touches no screen; its rows go to the lobby after
 * create.
 */
#include "scripts/network/WaitingRoomBuilder.hpp"

#include <engine/core/Console.hpp>

#include "scripts/network/LinkScreens.hpp"

using nlohmann::json;

namespace {

constexpr std::size_t kMaxRows = 6;

}  // namespace

void WaitingRoomBuilder::build(const json& reply) {
  if (!reply.is_object() || !reply.contains("users") || !reply["users"].is_array()) {
    engine::print("PomeloNetworker: room reply without a users list; no waiting room");
    return;
  }
  std::shared_ptr<MainMenuUiScreen> menu = liveScreen<MainMenuUiScreen>(ports_);
  auto lobbyModule = screenModuleOf<LobbyModule>(ports_);
  if (!menu || !lobbyModule) {
    engine::print("PomeloNetworker: no main menu to hold the waiting room; room not shown");
    return;
  }
  auto lobby = lobbyModule->new_(menu->getGroup());
  if (!lobby) return;
  lobby->create();

  json friends = json::array();
  if (ports_.profile) {
    json store = ports_.profile->getfriends();
    if (store.is_object() && store.contains("friends") && store["friends"].is_array())
      friends = store["friends"];
  }
  const json list = rows(reply["users"], friends);
  // The first argument is one less than the number of rows: six rows give 5, an empty list gives
  // -1. The cast comes before the subtraction, so the unsigned size cannot wrap.
  lobby->createPlayers(static_cast<int>(list.size()) - 1, list);
}

json WaitingRoomBuilder::rows(const json& users, const json& friends) {
  json out = json::array();
  if (!users.is_array()) return out;
  // The limit counts places in users, not rows made: a non-object among the first six uses up its
  // place, and the seventh user does not move up.
  for (std::size_t i = 0; i < users.size() && i < kMaxRows; ++i) {
    const json& entry = users[i];
    if (!entry.is_object()) continue;
    json uid = entry.contains("uid") ? entry["uid"] : json();
    json details = entry.contains("details") && entry["details"].is_object() ? entry["details"]
                                                                             : json::object();
    json row = json::object();
    bool isFriend = false;
    if (friends.is_array()) {
      for (const auto& f : friends) {
        // A user without a uid matches no friend, even one whose stored uid is null.
        if (f.is_object() && f.contains("uid") && !uid.is_null() && f["uid"] == uid)
          isFriend = true;
      }
    }
    row["friends"] = isFriend;
    row["uid"] = uid;
    row["trophies"] = details.contains("trophies") ? details["trophies"] : json(0);
    for (const char* k : {"currentAvatar", "coins", "currentTitle", "level", "picture"}) {
      if (details.contains(k)) row[k] = details[k];
    }
    if (details.contains("nametoview")) row["name"] = details["nametoview"];
    out.push_back(std::move(row));
  }
  return out;
}
