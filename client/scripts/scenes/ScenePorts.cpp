/*
 * Passes display objects to scenes through one process-wide map, keyed by scene and parameter,
 * that both functions share.
 */
#include "scripts/scenes/ScenePorts.hpp"

#include <map>
#include <utility>

namespace client {
namespace {

std::map<std::pair<std::string, std::string>, std::weak_ptr<engine::display::DisplayObject>>&
handOvers() {
  static std::map<std::pair<std::string, std::string>,
                  std::weak_ptr<engine::display::DisplayObject>>
      slots;
  return slots;
}

}  // namespace

void handOverToScene(const std::string& sceneKey, const std::string& param,
                     const std::shared_ptr<engine::display::DisplayObject>& object) {
  // Takes no ownership: the object must be kept alive elsewhere until taken, and a repeated key
  // replaces the earlier entry.
  handOvers()[{sceneKey, param}] = object;
}

std::shared_ptr<engine::display::DisplayObject> takeHandOver(const std::string& sceneKey,
                                                             const std::string& param) {
  auto& slots = handOvers();
  auto it = slots.find({sceneKey, param});
  if (it == slots.end()) return nullptr;
  auto object = it->second.lock();
  // Erased before the checks below, so an expired object's slot does not linger.
  slots.erase(it);
  return object && object->exists() ? object : nullptr;
}

}  // namespace client
