#pragma once

#include <engine/scene/SceneManager.hpp>
#include <string>

#include "scripts/Module.hpp"

namespace client {

// A scene's module: the screen registry holds it under the scene's key, and the scene manager
// knows the scene by the module's path.
class SceneModule : public ScreenModule {
 public:
  explicit SceneModule(engine::scene::SceneFactory make) : factory(std::move(make)) {}
  engine::scene::SceneFactory factory;
};

// Opens the scene under a screen-registry key (its module loaded and its scene made known to the
// scene manager first). A scene whose module cannot be loaded is not opened: false, with a
// console line.
bool gotoScene(const std::string& key, engine::scene::GotoOptions options = {});
// Removes the scene under a key when it exists.
void removeScene(const std::string& key);
// The key of the current scene, or empty.
std::string currentSceneKey();

}  // namespace client
