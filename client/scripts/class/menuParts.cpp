/*
 * Gives menu screens small building blocks that keep working when a service is absent: a lookup
 * that finds nothing yields a default value, a silent return or a placeholder object. Drawing runs
 * from a caller through image() to the texture manager, and sizes come back through frameSize(),
 * with fixed heights where a frame is unknown. ImageButton stacks two such images in one group and
 * turns the phases of a touch into its press and release callbacks. The free functions keep
 * nothing between calls; state lives in each button and in the MenuRun held by the runtime.
 */
#include "scripts/class/menuParts.hpp"

#include <engine/core/Console.hpp>
#include <engine/input/Input.hpp>

#include "CustomConfig.hpp"
#include "libs/custom_libs/AudioManager.hpp"
#include "libs/custom_libs/textureManager.hpp"
#include "scripts/Firebase.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/anim/picchangeAnim.hpp"
#include "scripts/class/bottomPanel.hpp"
#include "scripts/class/dbDealer.hpp"
#include "scripts/class/fetchProfilePic.hpp"
#include "scripts/class/uiParts.hpp"
#include "scripts/class/unlockManager.hpp"
#include "scripts/network/NetworkPorts.hpp"

namespace client {

using nlohmann::json;

// The state belongs to the current runtime instead of a static, so it follows whichever runtime is
// current.
MenuRun& MenuRun::current() {
  return engine::Runtime::current().service<MenuRun>();
}

namespace menu {

ProfileManager* profile() {
  return find<ProfileManager>();
}
unlockManager* unlocks() {
  return find<unlockManager>();
}
dbDealer* db() {
  return find<dbDealer>();
}
textureManager* textures() {
  return find<textureManager>();
}
std::shared_ptr<TextureObject> atlas(const std::string& key) {
  auto* tm = textures();
  return tm ? tm->getTexture(key) : nullptr;
}
// Gives an empty name when the manager or the font is missing, and text() passes that name on as
// it is.
std::string font() {
  auto* tm = textures();
  auto f = tm ? tm->getFontFileName("ExtraBold") : std::nullopt;
  return f.value_or("");
}
// "CLOSE_BTN" is translated to the audio manager's own constant; other keys pass through
// unchanged.
void playSound(const std::string& key) {
  auto* audio = find<AudioManager>();
  if (!audio) return;
  audio->playSound(key == "CLOSE_BTN" ? AudioManager::CLOSE_BTN : key, json{{"volume", 1}});
}
void analytics(const std::string& event, const std::optional<json>& value) {
  if (auto* a = find<Firebase>()) a->buttonPress(event, value);
}
void log(const std::string& line) {
  engine::print(line);
}

std::string coinsText() {
  auto* p = profile();
  return std::to_string(p ? p->getCoinsCount().value_or(0) : 0);
}

// The rewards record is free-form JSON, so its shape is checked first: get<double>() would throw
// on a count stored as a string.
double treasureCount() {
  auto* p = profile();
  if (!p) return 0;
  const nlohmann::json& r = p->getRewards();
  if (!r.is_object()) return 0;
  auto it = r.find("treasureCount");
  return it != r.end() && it->is_number() ? it->get<double>() : 0;
}

// The strip's y is its centre, so half the height is added to reach its lower edge. Without a host
// the frame's height plus 25 is used: an unknown frame gives 169 + 25 = 194.
double adspaceBottom() {
  if (auto host = liveMenuForPanels()) return host->adspaceY() + host->adspaceHeight() / 2;
  auto [w, h] = frameSize("mainmenu", "adspace");
  return (h > 0 ? h : 169) + 25;
}

double bottomBarTop() {
  auto [w, h] = frameSize("mainmenu", "bottombar");
  return screenH() - (h > 0 ? h : 179);
}

// Fills one of the two result fields, so callers must test which is set. The picture branch
// returns early, and imageName and picChange have no effect there. id is a view made from cur,
// which must therefore outlive it.
HeaderAvatar headerAvatar(ed::Group& parent, const ed::DisplayObject& frame, bool picChange,
                          const std::string& imageName) {
  HeaderAvatar out;
  auto* p = profile();
  auto* u = unlocks();
  auto cur = p ? p->getcurrentavatar() : std::nullopt;
  const std::optional<std::string_view> id =
      cur ? std::optional<std::string_view>(*cur) : std::nullopt;
  const double fw = frame.contentWidth(), fh = frame.contentHeight();
  if (unlockManager::amIChooseedMyPicAsAvatar(id)) {
    // The group is created before the fetcher is looked up, so without a fetcher the caller still
    // gets a group, but an empty one.
    out.picture = ed::newGroup(parent);
    if (auto* pics = find<fetchProfilePic>()) {
      fetchProfilePic::Request r;
      r.width = fw * 0.9;
      r.height = fh * 0.9;
      r.x = frame.x();
      r.y = frame.y();
      r.group = out.picture;
      r.name = p ? p->getUserID().value_or("") : "";
      if (p) r.url = p->getProfileURL();
      pics->fethUrl(r);
    }
    return out;
  }
  std::string name = u ? std::string(u->getAvatarFrame(id)) : "d1";
  out.image = image(parent, "avathar", name, frame.x(), frame.y(), fw * 0.9, fh * 0.9);
  out.image->setName(imageName);
  if (picChange)
    picchangeAnim::create(nlohmann::json{{"x", frame.x()}, {"y", frame.y()}, {"rec", false}});
  return out;
}

double screenW() {
  return ed::contentWidth();
}
double screenH() {
  return ed::contentHeight();
}

std::shared_ptr<ed::DisplayObject> image(ed::Group& parent, const std::string& atlasKey,
                                         const std::string& frame, double x, double y,
                                         std::optional<double> w, std::optional<double> h) {
  auto* tm = textures();
  std::shared_ptr<ed::DisplayObject> img;
  if (tm) {
    ImageRectOptions o;
    o.texture = tm->getTexture(atlasKey);
    o.frame = frame;
    // shared_from_this() needs a parent that is already owned by a shared_ptr.
    o.parent = parent.shared_from_this();
    o.x = x;
    o.y = y;
    o.w = w;
    o.h = h;
    img = tm->display.newImageRect(o);
  }
  // Also reached when the manager returns no object. A size left out becomes 10, so a call with
  // only w = 80 gives an 80 x 10 rectangle.
  if (!img) {
    // No texture manager: a plain stand-in keeps the layout and the touch areas.
    auto r = ed::newRect(parent, x, y, w.value_or(10), h.value_or(10));
    r->setFill(ed::Paint::none());
    img = r;
  }
  return img;
}

std::pair<double, double> frameSize(const std::string& atlasKey, const std::string& frame) {
  auto t = atlas(atlasKey);
  if (!t) return {0, 0};
  return t->getWidthHeight(frame).value_or(std::pair<double, double>{0, 0});
}

std::shared_ptr<ed::Text> text(ed::Group& parent, const std::string& s, double size, double x,
                               double y, double width, ed::Color color, ed::TextAlign align) {
  return ui_parts::label(parent, s, font(), size, x, y, width, color, align);
}

// Touches and taps arrive as separate events, so each needs its own listener; returning true
// reports the event as handled.
void swallow(ed::DisplayObject& object) {
  object.setHitTestable(true);
  object.addTouchListener([](const engine::input::TouchEvent&) { return true; });
  object.addTapListener([](const engine::input::TapEvent&) { return true; });
}

std::shared_ptr<ed::Rect> backdrop(ed::Group& parent, double alpha) {
  auto r = ed::newRect(parent, screenW() / 2, screenH() / 2, screenW(), screenH());
  r->setFillColor(0, 0, 0, alpha);
  swallow(*r);
  return r;
}

std::shared_ptr<ImageButton> ImageButton::make(ed::Group& parent, const std::string& atlasKey,
                                               const std::string& up, const std::string& down,
                                               double x, double y, std::function<void()> onPress,
                                               std::function<void()> onRelease) {
  auto b = std::make_shared<ImageButton>();
  b->group_ = ed::newGroup(parent);
  b->group_->setPosition(x, y);
  // Both frames sit at the group's origin, so moving the group moves them together, and only their
  // visibility changes later.
  b->up_ = image(*b->group_, atlasKey, up, 0, 0);
  b->down_ = image(*b->group_, atlasKey, down, 0, 0);
  b->down_->setVisible(false);
  b->onPress_ = std::move(onPress);
  b->onRelease_ = std::move(onRelease);
  std::weak_ptr<ImageButton> weak = b;
  b->group_->addTouchListener([weak](const engine::input::TouchEvent& e) {
    auto self = weak.lock();
    return self ? self->onTouch(e) : false;
  });
  // The listener holds the button weakly; the group keeps it alive while it is on screen.
  b->group_->addTapListener([keep = b](const engine::input::TapEvent&) { return keep->enabled_; });
  return b;
}

// A press starts only at "began" on an enabled button, and held_ marks it; later phases without it
// are passed on. The focus keeps the touch's events coming here after the finger slides off, which
// is why the position is tested against the bounds each time.
bool ImageButton::onTouch(const engine::input::TouchEvent& e) {
  if (!group_ || !group_->exists()) return false;
  if (e.phase == "began") {
    if (!enabled_) return false;
    held_ = true;
    up_->setVisible(false);
    down_->setVisible(true);
    engine::input::current().setFocus(group_, e.id);
    if (onPress_) onPress_();
    return true;
  }
  if (!held_) return false;
  const auto b = group_->contentBounds();
  const bool inside = b.contains(e.x, e.y);
  if (e.phase == "moved") {
    // The focus is left alone here, since the new owner of the drag now has the touch. With held_
    // false, later events of this touch are ignored.
    if (handOff_ && handOff_(e)) {
      held_ = false;
      up_->setVisible(true);
      down_->setVisible(false);
      return true;
    }
    // Sliding off only swaps the frames and does not cancel: coming back and lifting inside still
    // counts as a release.
    up_->setVisible(!inside);
    down_->setVisible(inside);
    return true;
  }
  // Phases other than "began" and "moved" end the press here, but only "ended" inside an enabled
  // button runs the action. Frames and focus are restored first, because the button may be gone
  // afterwards.
  held_ = false;
  up_->setVisible(true);
  down_->setVisible(false);
  engine::input::current().setFocus(nullptr, e.id);
  if (e.phase == "ended" && inside && enabled_ && onRelease_) {
    auto release = onRelease_;  // the action may remove the button
    release();
  }
  return true;
}

std::shared_ptr<MainMenuUiScreen> mainMenu() {
  return find<MainMenuUiScreen>();
}

bool mainMenuUp() {
  return mainMenu() != nullptr;
}

void disableEnableButtons(bool enable) {
  if (auto m = mainMenu()) m->disableEnableButtons(enable);
}

}  // namespace menu
}  // namespace client
