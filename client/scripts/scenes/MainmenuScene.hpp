#pragma once

#include <engine/scene/SceneManager.hpp>
#include <memory>
#include <nlohmann/json.hpp>

#include "scripts/scenes/ScenePorts.hpp"

namespace client {

// The scene in whose view the level map and the main menu are built. It swaps the in-game
// atlases for the menu ones, holds the whole menu back while a mandatory update is pending, and
// shows the ban dialogs. Parameters: oldTrophy, oldCoins (from a game), from; a display group
// handed over as "group" is removed 1000 ms after the scene has come on screen.
class MainmenuScene : public engine::scene::Scene {
 public:
  static constexpr const char* kPath = "scripts/scenes/MainmenuScene";
  static constexpr const char* kKey = "MAINMENU_SCENE";
  static constexpr double kTrophyDelayMs = 5000;
  static constexpr double kGroupRemovalMs = 1000;

  static constexpr const char* kInGameAtlases[] = {"finalRound", "swapWord",   "reportplayer",
                                                   "scoreboard", "gameScreen", "lobby"};
  static constexpr const char* kMenuAtlases[] = {
      "mainmenu",    "outOfLifes", "login",    "friends",  "chat",     "party",    "profile",
      "shopAssests", "avathar",    "texture1", "texture2", "texture3", "texture4", "title"};
  // Freed when the scene goes; "mainmenu", "login", "chat" and "avathar" stay.
  static constexpr const char* kReleasedAtlases[] = {
      "outOfLifes", "friends",  "party",    "profile",  "shopAssests",
      "texture1",   "texture2", "texture3", "texture4", "title"};

  static constexpr const char* kBannedText =
      "You have been suspended from Pictorio 2 for extremely high number of reports and "
      "excessive negative behavior despite the warning.";
  static constexpr const char* kWarnText =
      "An extremely high number of reports or excessive negative behavior has been detected on "
      "your account. Further reports or negative behavior may result in permanent ban.";

  void create(const engine::scene::SceneEvent& event) override;
  void show(const engine::scene::SceneEvent& event) override;
  void hide(const engine::scene::SceneEvent& event) override;
  void destroy(const engine::scene::SceneEvent& event) override;

  // Opens the scene with its parameters and, from the login screen, the group to drop.
  static void open(nlohmann::json params = nlohmann::json::object(),
                   const SceneGroup& group = nullptr, const std::string& effect = "",
                   double time = 0);

  bool gated() const { return gated_; }
  const std::shared_ptr<LevelMapScreen>& levelMap() const { return map_; }

 private:
  // What a game's end hands the menu (both null otherwise).
  struct Return {
    nlohmann::json oldTrophy, oldCoins;
  };
  // The steps of create, in their order.
  void takeOverFromLastScene();
  static Return returnFromGame(const nlohmann::json& params);
  void swapAtlases();
  bool holdForMandatoryUpdate();
  void buildLevelMap(const Return& back);
  void buildMenu(const Return& back);
  void showBanDialogs();
  void submitTrophiesLater();

  void removeMenu();

  bool gated_ = false;
  bool menuRemoved_ = false;
  std::shared_ptr<LevelMapScreen> map_;
  std::shared_ptr<MainMenuScreen> menu_;
  std::shared_ptr<engine::display::DisplayObject> handedGroup_;
};

}  // namespace client
