/*
 * Supplies the game screens with shared helpers for layout, services, widgets and reading JSON.
 * Service lookups give raw pointers that may be null, and the helpers built on them fall back to a
 * default or do nothing. Widgets are created inside a given parent group; button is assembled from
 * two calls to frame, which draws a plain rectangle when the artwork is missing. The JSON readers
 * accept absent or mistyped fields, so they can be nested without checks between them.
 */
#include "scripts/class/gamePlayParts.hpp"

#include <cmath>
#include <cstdlib>
#include <engine/core/Console.hpp>
#include <engine/core/Runtime.hpp>
#include <engine/input/Input.hpp>

#include "CustomConfig.hpp"
#include "libs/custom_libs/AudioManager.hpp"
#include "libs/custom_libs/textureManager.hpp"
#include "libs/others/JsonFields.hpp"
#include "scripts/Firebase.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/popupuiClass.hpp"
#include "scripts/class/uiParts.hpp"
#include "scripts/class/unlockManager.hpp"
#include "scripts/network/PomeloNetworker.hpp"

namespace client::game_parts {

// Read from the engine at each call, so positions computed later follow the current content size.
double screenW() {
  return ed::contentWidth();
}
double screenH() {
  return ed::contentHeight();
}
double cx() {
  return screenW() / 2;
}
double cy() {
  return screenH() / 2;
}

// Looked up afresh on each call and possibly null. Callers should test it and fetch it again
// inside delayed callbacks instead of keeping the pointer.
ProfileManager* profile() {
  return find<ProfileManager>();
}
unlockManager* unlocks() {
  return find<unlockManager>();
}
PomeloNetworker* network() {
  return find<PomeloNetworker>();
}
textureManager* textures() {
  return find<textureManager>();
}

std::string fontFile() {
  return ui_parts::extraBoldFont().value_or(ed::kSystemFont);
}

// Silently does nothing without an audio manager, so callers can play sounds unconditionally.
void playSound(const std::string& key, double volume) {
  auto* audio = find<AudioManager>();
  if (audio) audio->playSound(key, nlohmann::json{{"volume", volume}});
}

void analytics(const std::string& event, const std::optional<nlohmann::json>& value) {
  if (auto* f = find<Firebase>()) f->buttonPress(event, value);
}

engine::Timers& timers() {
  return engine::Runtime::current().timers();
}

// Empty both when there is no profile and when the profile has no ID yet.
std::string ownUid() {
  auto* p = profile();
  return p ? p->getUserID().value_or("") : "";
}

double countdownVolume() {
  auto* p = profile();
  return p ? p->getCountDownAudioVolume() : 1;
}

std::shared_ptr<Module> screenModule(const std::string& key) {
  return quietScreenModule(key.c_str());
}

// Returning true claims the event, which keeps it from objects underneath. Touches and taps are
// separate events, so both need a listener.
void swallow(ed::DisplayObject& object) {
  object.addTouchListener([](const engine::input::TouchEvent&) { return true; });
  object.addTapListener([](const engine::input::TapEvent&) { return true; });
}

// Fills the whole screen and blocks input beneath it whatever the colour, including a transparent
// one.
std::shared_ptr<ed::Rect> cover(ed::Group& parent, ed::Color color) {
  auto r = ed::newRect(parent, cx(), cy(), screenW(), screenH());
  r->setFillColor(color);
  swallow(*r);
  return r;
}

std::shared_ptr<ed::DisplayObject> frame(ed::Group& parent, const std::string& atlas,
                                         const std::string& name, double x, double y, double w,
                                         double h) {
  std::shared_ptr<ed::DisplayObject> obj;
  if (auto* tm = textures()) {
    auto texture = tm->getTexture(atlas);
    if (texture && texture->getFrameIndex(name)) {
      ImageRectOptions o;
      o.texture = texture;
      o.frame = name;
      o.parent = parent.shared_from_this();
      obj = tm->display.newImageRect(o);
    }
  }
  if (!obj) {
    auto r = ed::newRect(parent, 0, 0, w, h);
    r->setFillColor(0.8, 0.8, 0.8, 1);
    obj = r;
  }
  // Set here for both kinds of object, so callers get the same position and name whichever one was
  // made.
  obj->setPosition(x, y);
  obj->setName(name);
  return obj;
}

// Lets layout code measure a frame before creating it; the fallback applies when the manager, the
// texture or the frame's size is missing.
std::pair<double, double> frameSize(const std::string& atlas, const std::string& name,
                                    std::pair<double, double> fallback) {
  if (auto* tm = textures()) {
    auto texture = tm->getTexture(atlas);
    if (texture) {
      if (auto wh = texture->getWidthHeight(name)) return *wh;
    }
  }
  return fallback;
}

std::shared_ptr<ed::Text> text(ed::Group& parent, const std::string& s, double size, double x,
                               double y, ed::Color color, double width, ed::TextAlign align) {
  return ui_parts::label(parent, s, fontFile(), size, x, y, width, color, align);
}

// Both images sit at the group's origin, so moving or scaling the group carries them along. Either
// callback may be empty, as with the help buttons, which act on release alone.
std::shared_ptr<ed::Group> button(ed::Group& parent, const std::string& atlas,
                                  const std::string& up, const std::string& down, double x,
                                  double y, std::function<void()> onPress,
                                  std::function<void()> onRelease) {
  auto g = ed::newGroup(parent);
  g->setPosition(x, y);
  g->setName(up);
  auto upImg = frame(*g, atlas, up, 0, 0);
  auto downImg = frame(*g, atlas, down, 0, 0);
  // Only the raised image shows at first; makePressable receives both so it can work with the
  // pair.
  downImg->setVisible(false);
  ui_parts::makePressable(*g, *upImg, *downImg, {std::move(onPress), std::move(onRelease), {}});
  return g;
}

std::optional<double> number(const nlohmann::json& v) {
  return fields::number(v);
}

// Returns a copy, or null when the body is not an object or lacks the key. Given {"i": 3}, "i"
// yields 3 and "ch" yields null.
nlohmann::json field(const nlohmann::json& body, const char* key) {
  if (!body.is_object()) return nullptr;
  auto it = body.find(key);
  return it == body.end() ? nlohmann::json() : *it;
}

void noCoinsDialog(const std::string& text, const std::string& msgg) {
  // Closes any open popup first, so the new dialog does not stack on an older one.
  if (auto* dialogs = popupuiClass::getInstace()) dialogs->destroy();
  popUpOptions o(nlohmann::json{{"okPopUp", true},
                                {"text", text},
                                {"headLinetext", ""},
                                {"FontSize_head", 70},
                                {"FontSize_text", 60},
                                {"msgg", msgg}});
  o.okFun = DialogFn([] {
    // The popup class is fetched again when the button is pressed, because that happens long after
    // this function has returned.
    if (auto* dialogs = popupuiClass::getInstace()) dialogs->destroy();
  });
  popupuiClass::createPopUp("popups", o);
}

std::optional<std::string> idText(const nlohmann::json& v) {
  return fields::idText(v);
}

// Strings pass through unchanged, even empty ones, and numbers go through idText. Null, booleans,
// arrays and objects give the fallback.
std::string textOr(const nlohmann::json& v, const std::string& fallback) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number()) return idText(v).value_or(fallback);
  return fallback;
}

}  // namespace client::game_parts
