/*
 * Finds the services that the menu uses and builds its images, labels and buttons. The lookups run
 * anew on each call and may give null; sounds and analytics are then skipped, and an image becomes
 * a plain rectangle. A MenuButton is a group with two images made by art(), both answering touches
 * through copies of one listener. The listener shares the enabled flag with the button but holds
 * the display objects weakly, so setEnabled() affects a touch already under way, and a touch after
 * the group is gone does nothing.
 */
#include "scripts/class/mainMenuParts.hpp"
#include "scripts/Lookup.hpp"

#include <cmath>
#include <engine/core/Console.hpp>
#include <engine/core/Runtime.hpp>
#include <engine/input/Input.hpp>
#include <engine/system/System.hpp>

#include "CustomConfig.hpp"
#include "libs/custom_libs/AudioManager.hpp"
#include "libs/custom_libs/textureManager.hpp"
#include "libs/others/JsonFields.hpp"
#include "scripts/Firebase.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/dbDealer.hpp"
#include "scripts/class/uiParts.hpp"
#include "scripts/network/PomeloNetworker.hpp"

namespace client {
namespace menuui {

using nlohmann::json;

ProfileManager* profile() {
  return find<ProfileManager>();
}
PomeloNetworker* network() {
  return find<PomeloNetworker>();
}
dbDealer* data() {
  return find<dbDealer>();
}

namespace {
textureManager* textures() {
  return find<textureManager>();
}
}  // namespace

void playSound(const std::string& key, const json& options) {
  auto* audio = config ? config->libs.find<AudioManager>("AUDIO_MANAGER") : nullptr;
  if (audio) audio->playSound(key, options);
}

void buttonPress(const std::string& event, const std::optional<json>& value) {
  if (auto* analytics = find<Firebase>()) {
    analytics->buttonPress(event, value);
  }
}

void setUserProperty(const std::string& name, const json& value) {
  if (auto* analytics = find<Firebase>()) {
    analytics->setUserProperty(name, value);
  }
}

std::string fontFile() {
  auto* tm = textures();
  auto font = tm ? tm->getFontFileName("ExtraBold") : std::nullopt;
  // Without a texture manager or a matching font the name is empty.
  return font.value_or(std::string());
}

std::shared_ptr<ed::DisplayObject> art(ed::Group& parent, const std::string& frame, double x,
                                       double y, std::optional<double> w, std::optional<double> h) {
  std::shared_ptr<ed::DisplayObject> obj;
  if (auto* tm = textures()) {
    auto texture = tm->getTexture("mainmenu");
    // The frame is checked first, so an unknown name leads to the placeholder below instead of a
    // request for a missing image.
    if (texture && texture->getFrameIndex(frame)) {
      ImageRectOptions o;
      o.texture = texture;
      o.frame = frame;
      o.w = w;
      o.h = h;
      // shared_from_this() requires that the parent group is already owned by a shared_ptr.
      o.parent = parent.shared_from_this();
      obj = tm->display.newImageRect(o);
    }
  }
  if (!obj) {
    auto r = ed::newRect(parent, 0, 0, w.value_or(120), h.value_or(120));
    r->setFillColor(0.8, 0.8, 0.8, 1);
    obj = r;
  }
  // Position and name are set on the placeholder as well, so callers need not know which of the
  // two they got.
  obj->setPosition(x, y);
  obj->setName(frame);
  return obj;
}

std::shared_ptr<ed::Text> label(ed::Group& parent, const std::string& text, double size, double x,
                                double y, ed::Color color) {
  return ui_parts::label(parent, text, fontFile(), size, x, y, 0, color, ed::TextAlign::Center);
}

std::shared_ptr<PartyDealer> party() {
  return find<PartyDealer>();
}

std::string twoDigits(int n) {
  // 7 gives "07" and 12 gives "12"; a negative number gets no leading 0.
  return (n < 10 && n >= 0 ? "0" : "") + std::to_string(n);
}

std::optional<double> numberOf(const json& v) {
  return fields::number(v);
}

}  // namespace menuui

// ---- MenuButton

MenuButton::MenuButton(ed::Group& parent, const std::string& name, const std::string& up,
                       const std::string& down, double x, double y, std::string sound,
                       std::function<void()> onRelease) {
  group_ = ed::newGroup(parent);
  group_->setPosition(x, y);
  group_->setName(name);
  // Both images sit at the group's origin, so moving or hiding the group acts on them together.
  auto upImg = menuui::art(*group_, up, 0, 0);
  auto downImg = menuui::art(*group_, down, 0, 0);
  downImg->setVisible(false);
  // The listener is stored on the images inside this group; a strong pointer here would make the
  // group keep itself alive.
  std::weak_ptr<ed::Group> weakG = group_;
  std::weak_ptr<ed::DisplayObject> weakDown = downImg;
  auto listener = [enabled = enabled_, weakG, weakDown, sound = std::move(sound),
                   onRelease = std::move(onRelease)](const engine::input::TouchEvent& e) {
    auto self = weakG.lock();
    if (!self || !self->exists()) return true;
    auto downObj = weakDown.lock();
    if (e.phase == "began") {
      // A press on a disabled button is consumed without sound, down image or focus.
      if (!*enabled) return true;
      if (downObj) downObj->setVisible(true);
      if (!sound.empty()) menuui::playSound(sound);
      engine::input::current().setFocus(e.target, e.id);
    } else if (e.phase == "ended" || e.phase == "cancelled") {
      // Done even if the button was disabled while held, so the down image and the focus are not
      // left behind.
      if (downObj) downObj->setVisible(false);
      engine::input::current().setFocus(nullptr, e.id);
      // The action needs a real release inside the bounds, with the button still enabled and
      // visible. A cancelled touch only resets the look.
      if (e.phase == "ended" && *enabled && self->isVisible() &&
          self->contentBounds().contains(e.x, e.y) && onRelease) {
        auto act = onRelease;  // the action may tear the menu down
        act();
      }
    }
    return true;
  };
  // Both images need the listener, because the down image covers the up image while the button is
  // held.
  upImg->addTouchListener(listener);
  downImg->addTouchListener(listener);
}

MenuButton::~MenuButton() = default;

// Leaves the enabled flag as it is; hiding the button during a press still prevents its action,
// since the listener checks visibility on release.
void MenuButton::setVisible(bool on) {
  group_->setVisible(on);
}
bool MenuButton::visible() const {
  return group_->isVisible();
}
void MenuButton::setPosition(double x, double y) {
  group_->setPosition(x, y);
}

}  // namespace client
