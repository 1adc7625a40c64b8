/*
 * Translates between screen-registry keys, which callers use, and module paths, which name the
 * scenes in the scene manager. Opening loads the module, registers its factory if the path is new
 * to the manager, and then switches. Without config nothing is opened or removed and the current
 * key is empty.
 */
#include "scripts/SceneModule.hpp"

#include <engine/core/Runtime.hpp>
#include <exception>

#include "CustomConfig.hpp"
#include "libs/others/Logger.hpp"

namespace client {

bool gotoScene(const std::string& key, engine::scene::GotoOptions options) {
  if (!config) return false;
  auto path = config->ui.path(key);
  ScreenModule* screen = config->ui.find(key);
  auto* scene = dynamic_cast<SceneModule*>(screen);
  if (!path || !scene || !scene->factory) {
    if (Logger* active = Logger::active()) active->echo("Scene could not be opened :", key);
    return false;
  }
  auto& manager = engine::scene::current();
  // A path the manager already knows keeps the factory it was registered with.
  if (!manager.isRegistered(*path)) manager.registerScene(*path, scene->factory);
  manager.gotoScene(*path, std::move(options));
  return true;
}

void removeScene(const std::string& key) {
  if (!config) return;
  auto path = config->ui.path(key);
  if (!path) return;
  auto& manager = engine::scene::current();
  if (manager.getScene(*path)) manager.removeScene(*path);
}

std::string currentSceneKey() {
  if (!config) return {};
  std::string name = engine::scene::current().getSceneName("current");
  if (name.empty()) return {};
  for (const auto& e : config->ui.entries()) {
    if (name == e.path) return e.key;
  }
  // A scene outside the registry has no key, so its own name is returned.
  return name;
}

}  // namespace client
