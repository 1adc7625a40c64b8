#pragma once

// What the three scenes need of screen modules that live in other parts of the game and take
// display groups (which a JSON record cannot carry). A screen's registry module derives from the
// matching *Module interface below, and what it builds from the matching *Screen interface; the
// scenes cross-cast to them and skip the step, with a console line, when a module lacks them.

#include <engine/core/Timers.hpp>
#include <engine/display/DisplayObject.hpp>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace client {

using SceneGroup = std::shared_ptr<engine::display::Group>;

// ---- Login screen (LOGIN_CLASS)
struct LoginCreateOptions {
  SceneGroup group;
  std::string callingFrom;   // "loadingScn" from the loading scene
  SceneGroup destroyGroup;   // handed on to the main-menu scene once it shows
  std::string msg;           // the panel host's message above the link buttons
  std::function<void()> cb;  // after the player closed the panel with its close button
};
class LoginClassScreen {
 public:
  virtual ~LoginClassScreen() = default;
  // {uid}
  virtual void chooseUserName(const nlohmann::json& params) = 0;
};
struct LoginClassModule {
  virtual ~LoginClassModule() = default;
  virtual std::shared_ptr<LoginClassScreen> create(const LoginCreateOptions& options) = 0;
};

// ---- Level map (BACKGROUND_CLASS)
class LevelMapScreen {
 public:
  virtual ~LevelMapScreen() = default;
  virtual void removeGroup() = 0;
};
struct LevelMapModule {
  virtual ~LevelMapModule() = default;
  // options: {fromEndGame} or {fromLoadingScene}
  virtual std::shared_ptr<LevelMapScreen> create(const SceneGroup& group,
                                                 const nlohmann::json& options) = 0;
  virtual std::shared_ptr<LevelMapScreen> getInstace() = 0;
};

// ---- Main menu (MAINMENU_UI_CLASS)
class MainMenuScreen {
 public:
  virtual ~MainMenuScreen() = default;
  virtual void friendsCount() = 0;
  virtual void partyCount() = 0;
  virtual void remove() = 0;
  // The repeating play-button timer, when one runs.
  virtual std::optional<engine::TimerHandle> playTimer() = 0;
};
struct MainMenuModule {
  virtual ~MainMenuModule() = default;
  // options: {oldtrophy, oldCoins} (absent when not coming from a game)
  virtual std::shared_ptr<MainMenuScreen> create(const SceneGroup& group,
                                                 const nlohmann::json& options) = 0;
  virtual std::shared_ptr<MainMenuScreen> getInstace() = 0;
};

// ---- Display objects handed to a scene with its parameters
// A caller that opens a scene with a display object among its parameters (the login screen's
// `group` for the main-menu scene, the waiting room's `backGround` cover for the game scene)
// hands it over here first; the scene takes it when it is created.
void handOverToScene(const std::string& sceneKey, const std::string& param,
                     const std::shared_ptr<engine::display::DisplayObject>& object);
// What was handed over for that scene and parameter (once), or null.
std::shared_ptr<engine::display::DisplayObject> takeHandOver(const std::string& sceneKey,
                                                             const std::string& param);

}  // namespace client
