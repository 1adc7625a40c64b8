#pragma once

// What the screens' own part kits share: atlas frames as images, the game's font, labels, and
// the press behaviour of two-frame buttons.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <engine/display/Display.hpp>

namespace client::ui_parts {

namespace ed = engine::display;

// A frame of an atlas as an image in parent; null without a texture manager or when the atlas
// lacks the frame (an inert image nobody could press).
std::shared_ptr<ed::DisplayObject> atlasFrame(ed::Group& parent, const std::string& atlas,
                                              const std::string& frame);

// The file of the game's extra-bold font, when the texture manager knows it.
std::optional<std::string> extraBoldFont();

// A text at (x, y) in parent, filled with color.
std::shared_ptr<ed::Text> label(ed::Group& parent, const std::string& text, const std::string& font,
                                double size, double x, double y, double width, ed::Color color,
                                ed::TextAlign align);

// A two-frame button's behaviour: the down frame shows while held, onPress runs as the touch
// starts, onRelease when it ends on the visible button. While enabled answers false the button
// does nothing; touches on it never reach what lies under it.
struct Press {
  std::function<void()> onPress;
  std::function<void()> onRelease;
  std::function<bool(const ed::Group&)> enabled;
};
void makePressable(ed::Group& button, ed::DisplayObject& up, ed::DisplayObject& down, Press press);

}  // namespace client::ui_parts
