#pragma once

#include <nlohmann/json.hpp>

namespace client {

// The platform's leaderboard service (Game Center on iOS, Google Play Games elsewhere).
class LeaderBoard {
 public:
  virtual ~LeaderBoard() = default;
  virtual void showLeaderBoard() = 0;
  // {trophy: whole number}: submitted as the player's high score.
  virtual void setTrophies(const nlohmann::json& record) = 0;
};

}  // namespace client
