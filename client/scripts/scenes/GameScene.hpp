#pragma once

#include <engine/scene/SceneManager.hpp>
#include <memory>
#include <nlohmann/json.hpp>

#include "scripts/scenes/ScenePorts.hpp"

namespace client {

// The stage of one running game. It draws nothing itself: it hides the banner, loads the
// in-game atlases, drops the waiting room's cover and installs the push dispatcher, which builds
// the game screen in this scene's view when the game starts. Parameters: isInParty; the cover
// is handed over as "backGround".
class GameScene : public engine::scene::Scene {
 public:
  static constexpr const char* kPath = "scripts/scenes/GameScene";
  static constexpr const char* kKey = "GAME_SCENE";
  static constexpr double kCoverRemovalMs = 500;

  void create(const engine::scene::SceneEvent& event) override;
  void show(const engine::scene::SceneEvent& event) override;
  void destroy(const engine::scene::SceneEvent& event) override;

  // Opens the scene (a 100 ms fade from the waiting room) with the cover to drop.
  static void open(nlohmann::json params,
                   const std::shared_ptr<engine::display::DisplayObject>& cover = nullptr,
                   const std::string& effect = "fade", double time = 100);
};

}  // namespace client
