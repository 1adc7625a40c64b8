#include "scripts/class/socialParts.hpp"

#include <engine/input/Input.hpp>

namespace client::social_parts {

double screenW() {
  return ed::contentWidth();
}
double screenH() {
  return ed::contentHeight();
}

std::shared_ptr<ed::DisplayObject> art(const SocialHost& host, ed::Group& parent,
                                       const std::string& atlas, const std::string& frame, double x,
                                       double y, double w, double h) {
  std::shared_ptr<ed::DisplayObject> obj;
  if (host.art.image) obj = host.art.image(parent, atlas, frame);
  if (!obj) {
    auto r = ed::newRect(parent, 0, 0, w > 0 ? w : 120, h > 0 ? h : 80);
    r->setFillColor(0.85, 0.85, 0.85, 1);
    obj = r;
  }
  if (w > 0 && h > 0) obj->setSize(w, h);
  obj->setPosition(x, y);
  obj->setName(frame);
  return obj;
}

std::shared_ptr<ed::Text> label(const SocialHost& host, ed::Group& parent, const std::string& text,
                                double size, double x, double y, ed::Color color,
                                ed::TextAlign align, double width) {
  ed::TextOptions o;
  o.parent = parent;
  o.text = text;
  o.x = x;
  o.y = y;
  o.width = width;
  o.font = host.art.fontFile ? host.art.fontFile() : std::string();
  o.fontSize = size;
  o.align = align;
  o.color = color;
  auto t = ed::newText(o);
  t->setFillColor(color);
  if (align == ed::TextAlign::Left) t->setAnchorX(0);
  if (align == ed::TextAlign::Right) t->setAnchorX(1);
  t->setPosition(x, y);
  return t;
}

void swallow(ed::DisplayObject& object) {
  object.setHitTestable(true);
  object.addTouchListener([](const engine::input::TouchEvent&) { return true; });
  object.addTapListener([](const engine::input::TapEvent&) { return true; });
}

namespace {
constexpr const char* kDisabled = "disabled";
}

void setEnabled(ed::Group& button, bool enabled) {
  button.setId(enabled ? "" : kDisabled);
}

std::shared_ptr<ed::Group> button(const SocialHost& host, ed::Group& parent,
                                  const std::string& atlas, const std::string& up,
                                  const std::string& down, double x, double y,
                                  const std::string& sound, std::function<void()> onRelease) {
  auto g = ed::newGroup(parent);
  g->setPosition(x, y);
  g->setName(up);
  auto upImg = art(host, *g, atlas, up, 0, 0);
  auto downImg = art(host, *g, atlas, down, 0, 0);
  downImg->setVisible(false);
  std::weak_ptr<ed::Group> weakG = g;
  std::weak_ptr<ed::DisplayObject> weakDown = downImg;
  auto playSound = host.art.playSound;
  auto listener = [weakG, weakDown, playSound, sound,
                   onRelease = std::move(onRelease)](const engine::input::TouchEvent& e) {
    auto self = weakG.lock();
    if (!self || !self->exists()) return true;
    if (self->id() == kDisabled) return true;
    auto downObj = weakDown.lock();
    if (e.phase == "began") {
      if (downObj) downObj->setVisible(true);
      if (!sound.empty() && playSound) playSound(sound);
      engine::input::current().setFocus(e.target, e.id);
    } else if (e.phase == "ended" || e.phase == "cancelled") {
      if (downObj) downObj->setVisible(false);
      engine::input::current().setFocus(nullptr, e.id);
      if (e.phase == "ended" && self->isVisible() && self->contentBounds().contains(e.x, e.y) &&
          onRelease) {
        onRelease();
      }
    }
    return true;
  };
  for (auto& img : {upImg, downImg}) {
    img->setHitTestable(true);
    img->addTouchListener(listener);
    img->addTapListener([](const engine::input::TapEvent&) { return true; });
  }
  return g;
}

void avatarInFrame(const SocialHost& host, ed::Group& parent, const std::string& frameAtlas,
                   const std::string& frame, const chat_bubbles::ChatAvatar& avatar, double x,
                   double y) {
  auto f = art(host, parent, frameAtlas, frame, x, y);
  const double w = f->contentWidth() * 0.9, h = f->contentHeight() * 0.9;
  if (avatar.url) {
    if (host.art.fetchPicture) {
      fetchProfilePic::Request r;
      r.width = w;
      r.height = h;
      r.x = x;
      r.y = y;
      r.group = std::static_pointer_cast<ed::Group>(parent.shared_from_this());
      r.name = avatar.owner;
      if (!avatar.url->empty()) r.url = avatar.url;
      host.art.fetchPicture(std::move(r));
    }
    return;
  }
  if (auto pic = host.art.image ? host.art.image(parent, "avathar", avatar.frame) : nullptr) {
    pic->setSize(w, h);
    pic->setPosition(x, y);
    pic->setName("avatar");
  }
}

}  // namespace client::social_parts
