/*
 * Registers a maker for the skip-level window under its path during static initialisation, and
 * requests the atlas before the base class builds each window.
 */
#include "scripts/class/skipLevelPopup.hpp"

#include "libs/custom_libs/textureManager.hpp"
#include "scripts/Lookup.hpp"

namespace client {
namespace {

const RegisterModule kModule(skipLevelPopup::kPath,
                             [] { return std::make_shared<skipLevelPopup>(); });

}  // namespace

std::shared_ptr<WindowObject> skipLevelPopup::newWindow(const nlohmann::json& params) {
  if (auto* textures = find<textureManager>()) textures->getTexture("skiplevel");
  return windowbaseUiClass::newWindow(params);
}

}  // namespace client
