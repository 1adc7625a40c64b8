/*
 * Builds the menu background at the full content size, trying the texture atlas first and falling
 * back to a plain rectangle.
 */
#include "scripts/scenes/MenuBackground.hpp"

#include <engine/core/Console.hpp>
#include <engine/display/Display.hpp>

#include "CustomConfig.hpp"
#include "libs/custom_libs/textureManager.hpp"
#include "scripts/Lookup.hpp"

namespace client {

std::shared_ptr<engine::display::DisplayObject> newMenuBackground(
    const std::shared_ptr<engine::display::Group>& parent) {
  namespace display = engine::display;
  const double w = display::current().contentWidth(), h = display::current().contentHeight();
  if (auto* textures = find<textureManager>()) {
    ImageRectOptions o;
    o.texture = textures->getTexture("mainmenu");
    o.frame = "BG";
    o.w = w;
    o.h = h;
    // Half the content size, so 1080 x 1920 gives 540, 960, the same position the fallback uses.
    o.x = w / 2;
    o.y = h / 2;
    o.parent = parent;
    if (auto bg = textures->display.newImageRect(o)) return bg;
  }
  // Also reached when a manager is found but newImageRect returns null.
  engine::print("no texture manager; a plain background instead");
  auto rect = display::newRect(parent, w / 2, h / 2, w, h);
  rect->setFillColor(1, 1, 1);
  return rect;
}

}  // namespace client
