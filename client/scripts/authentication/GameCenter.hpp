#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "libs/others/ObjectBase.hpp"
#include "scripts/RegistryKey.hpp"
#include "scripts/authentication/AuthHandler.hpp"
#include "scripts/authentication/LeaderBoard.hpp"
#include "scripts/authentication/ProviderWait.hpp"

namespace engine::providers {
class GameCenter;
}

namespace client {

// Game Center on iOS: the sign-in at start, the leaderboards screen and the trophy count.
//
// Runtime setting (text): "gameCenterCategory", the trophies leaderboard's category id
// (default kDefaultCategory).
class GameCenter : public ObjectBase, public GameCenterSignIn, public LeaderBoard {
 public:
  static constexpr const char* kPath = "scripts/authentication/GameCenter";
  static constexpr client::ServiceKey kKey{"GAME_CENTER"};
  static constexpr const char* kCategorySetting = "gameCenterCategory";
  static constexpr const char* kDefaultCategory = "pictorio2.trophies";

  explicit GameCenter(const Params& params);

  // cb once the service reports player data (once per call); eb at once without the service.
  void init(std::function<void()> cb, std::function<void()> eb) override;
  void showLeaderBoard() override;
  // {trophy: whole number}: submitted as the player's high score; the result is not read.
  void setTrophies(const nlohmann::json& record) override;

  static std::string category();

  engine::providers::GameCenter* _gameNetwork = nullptr;
  bool _init = false;

 private:
  engine::Liveness life_;
};

}  // namespace client
