/*
 * Builds and wires the display pieces that chat and friend screens are put together from. The
 * image helper art returns an object even when the atlas frame is missing, so button and
 * avatarInFrame use its result without a null check. A button keeps its enabled state in its group
 * id: setEnabled writes it and the press check reads it. FocusAreas holds its two areas by
 * references that are locked before use.
 */
#include "scripts/class/socialParts.hpp"
#include "scripts/class/uiParts.hpp"

#include <engine/input/Input.hpp>

#include "libs/others/JsonFields.hpp"

namespace client::social_parts {

double screenW() {
  return ed::contentWidth();
}
double screenH() {
  return ed::contentHeight();
}

void FocusAreas::add(ed::Group& parent, std::function<void()> release) {
  // A second add takes the earlier pair away first, so areas do not stack up and run release more
  // than once per touch.
  remove();
  auto make = [&](double cy, double h) -> std::shared_ptr<ed::DisplayObject> {
    auto r = ed::newRect(parent, screenW() / 2, cy, screenW(), h);
    // The fill is fully transparent, so hit testing is switched on explicitly for the area to
    // receive touches.
    r->setFillColor(0, 0, 0, 0);
    r->setHitTestable(true);
    r->setName("focusArea");
    r->addTouchListener([release](const engine::input::TouchEvent& e) {
      if (e.phase == "began" && release) release();
      return false;
    });
    return r;
  };
  // With a screen height of 1200 the upper area spans -40 to 360 and the lower one about 482 to
  // 1232, which leaves the band between them free for the message box.
  above = make(screenH() / 7.5, screenH() / 3);
  below = make(screenH() / 1.4, screenH() / 1.6);
}

void FocusAreas::remove() {
  for (auto* a : {&above, &below}) {
    if (auto o = a->lock()) o->removeSelf();
    a->reset();
  }
}

std::shared_ptr<ed::DisplayObject> art(const SocialHost& host, ed::Group& parent,
                                       const std::string& atlas, const std::string& frame, double x,
                                       double y, double w, double h) {
  std::shared_ptr<ed::DisplayObject> obj;
  obj = host.art->image(parent, atlas, frame);
  if (!obj) {
    auto r = ed::newRect(parent, 0, 0, w > 0 ? w : 120, h > 0 ? h : 80);
    r->setFillColor(0.85, 0.85, 0.85, 1);
    obj = r;
  }
  // Both sizes must be positive to take effect. With w = 200 and h = 0 an atlas image keeps its
  // own size, while the grey box is 200 x 80.
  if (w > 0 && h > 0) obj->setSize(w, h);
  obj->setPosition(x, y);
  obj->setName(frame);
  return obj;
}

std::shared_ptr<ed::Text> label(const SocialHost& host, ed::Group& parent, const std::string& text,
                                double size, double x, double y, ed::Color color,
                                ed::TextAlign align, double width) {
  auto t = ui_parts::label(parent, text, host.art->fontFile(), size, x, y, width, color, align);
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
  // The callback holds its own share of the sound port, so it does not depend on the host
  // reference outliving this call.
  std::shared_ptr<SoundPort> sounds = host.sound;
  for (auto& img : {upImg, downImg})
    img->setHitTestable(true);
  ui_parts::makePressable(
      *g, *upImg, *downImg,
      {[sounds, sound] {
         // The id is compared when the check runs, not when the button is built, so setEnabled
         // works at any later time.
         if (!sound.empty()) sounds->playSound(sound);
       },
       std::move(onRelease), [](const ed::Group& self) { return self.id() != kDisabled; }});
  for (auto& img : {upImg, downImg})
    img->addTapListener([](const engine::input::TapEvent&) { return true; });
  return g;
}

void avatarInFrame(const SocialHost& host, ed::Group& parent, const std::string& frameAtlas,
                   const std::string& frame, const chat_bubbles::ChatAvatar& avatar, double x,
                   double y) {
  auto f = art(host, parent, frameAtlas, frame, x, y);
  const double w = f->contentWidth() * 0.9, h = f->contentHeight() * 0.9;
  // No url means the atlas frame. An empty url still makes a picture request, with only the
  // owner's name and no link.
  if (avatar.url) {
    fetchProfilePic::Request r;
    r.width = w;
    r.height = h;
    r.x = x;
    r.y = y;
    // shared_from_this throws unless a shared_ptr already owns the parent group.
    r.group = std::static_pointer_cast<ed::Group>(parent.shared_from_this());
    r.name = avatar.owner;
    if (!avatar.url->empty()) r.url = avatar.url;
    host.art->fetchPicture(std::move(r));
    return;
  }
  if (auto pic = host.art->image(parent, "avathar", avatar.frame)) {
    pic->setSize(w, h);
    pic->setPosition(x, y);
    pic->setName("avatar");
  }
}

}  // namespace client::social_parts
