/*
 * Builds atlas images and text labels and gives two-frame buttons their touch handling. Images and
 * the font name depend on the texture manager and come back empty without it, so callers have to
 * check them.
 */
#include "scripts/class/uiParts.hpp"

#include <engine/input/Input.hpp>

#include "libs/custom_libs/textureManager.hpp"
#include "scripts/Lookup.hpp"

namespace client::ui_parts {

std::shared_ptr<ed::DisplayObject> atlasFrame(ed::Group& parent, const std::string& atlas,
                                              const std::string& frame) {
  auto* tm = find<textureManager>();
  if (!tm) return nullptr;
  auto texture = tm->getTexture(atlas);
  if (!texture || !texture->getFrameIndex(frame)) return nullptr;
  ImageRectOptions o;
  o.texture = texture;
  o.frame = frame;
  o.parent = parent.shared_from_this();
  return tm->display.newImageRect(o);
}

std::optional<std::string> extraBoldFont() {
  auto* tm = find<textureManager>();
  return tm ? tm->getFontFileName("ExtraBold") : std::nullopt;
}

std::shared_ptr<ed::Text> label(ed::Group& parent, const std::string& text, const std::string& font,
                                double size, double x, double y, double width, ed::Color color,
                                ed::TextAlign align) {
  ed::TextOptions o;
  o.parent = parent;
  o.text = text;
  o.x = x;
  o.y = y;
  o.width = width;
  o.font = font;
  o.fontSize = size;
  o.align = align;
  o.color = color;
  auto t = ed::newText(o);
  t->setFillColor(color);
  return t;
}

// The same listener goes on both frames, because the down frame can receive the touch once it is
// showing.
void makePressable(ed::Group& button, ed::DisplayObject& up, ed::DisplayObject& down, Press press) {
  // Weak pointers, since the listener is stored on the button's own frames and strong ones could
  // keep the button alive.
  std::weak_ptr<ed::Group> weakG = std::static_pointer_cast<ed::Group>(button.shared_from_this());
  std::weak_ptr<ed::DisplayObject> weakDown = down.shared_from_this();
  auto listener = [weakG, weakDown, press = std::move(press)](const engine::input::TouchEvent& e) {
    auto self = weakG.lock();
    if (!self || !self->exists()) return true;
    if (press.enabled && !press.enabled(*self)) return true;
    auto downObj = weakDown.lock();
    if (e.phase == "began") {
      if (downObj) downObj->setVisible(true);
      // Focus keeps this touch coming to the pressed frame when the finger slides off, so the down
      // frame is hidden again at the end.
      engine::input::current().setFocus(e.target, e.id);
      if (press.onPress) press.onPress();
    } else if (e.phase == "ended" || e.phase == "cancelled") {
      if (downObj) downObj->setVisible(false);
      engine::input::current().setFocus(nullptr, e.id);
      // A cancelled touch, or one lifted outside the button, resets the frame without onRelease.
      // Focus is given up first, so onRelease may remove the button.
      if (e.phase == "ended" && self->isVisible() && self->contentBounds().contains(e.x, e.y) &&
          press.onRelease) {
        press.onRelease();
      }
    }
    return true;
  };
  up.addTouchListener(listener);
  down.addTouchListener(listener);
}

}  // namespace client::ui_parts
