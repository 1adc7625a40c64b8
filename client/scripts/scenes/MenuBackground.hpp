#pragma once

#include <engine/display/DisplayObject.hpp>
#include <memory>

namespace client {

// The menu's full-screen background (frame "BG" of the "mainmenu" atlas) in `parent`, or a plain
// white one when there is no texture manager.
std::shared_ptr<engine::display::DisplayObject> newMenuBackground(
    const std::shared_ptr<engine::display::Group>& parent);

}  // namespace client
