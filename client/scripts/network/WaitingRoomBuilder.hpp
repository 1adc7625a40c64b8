#pragma once

#include <nlohmann/json.hpp>

#include "scripts/network/NetworkPorts.hpp"

// The waiting room, on a join reply or a "tl" push: a lobby in the main menu's group with one
// row for each of the first six users, each marked when the user is a friend of the player.
class WaitingRoomBuilder {
 public:
  explicit WaitingRoomBuilder(NetworkPorts& ports) : ports_(ports) {}

  void build(const nlohmann::json& reply);
  // The rows of `users` (at most six), against the player's friends list.
  static nlohmann::json rows(const nlohmann::json& users, const nlohmann::json& friends);

 private:
  NetworkPorts& ports_;
};
