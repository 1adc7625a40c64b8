#pragma once

// What the level map, the treasure chest and the shop share: their per-run state, the services
// they find at each use, image buttons and the calls into the main menu.

#include <engine/core/Runtime.hpp>
#include <engine/display/Display.hpp>
#include <engine/display/DisplayObject.hpp>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "scripts/network/AppServerPort.hpp"
#include "scripts/network/NetworkPorts.hpp"

class ProfileManager;
class unlockManager;
class dbDealer;

namespace client {

class textureManager;
class TextureObject;
class backGroundClass;
class shopClass;

// State of one run: the live map and shop, and the link the chest's request goes through (the
// network facade unless a test hands in its own).
struct MenuRun {
  explicit MenuRun(engine::Runtime&) {}
  static MenuRun& current();

  ServerPort& link() { return net ? *net : facade; }

  std::shared_ptr<backGroundClass> map;
  std::shared_ptr<shopClass> shop;
  ServerPort* net = nullptr;
  AppServerPort facade;
};

namespace menu {

namespace ed = engine::display;

ProfileManager* profile();
unlockManager* unlocks();
dbDealer* db();
textureManager* textures();
std::shared_ptr<TextureObject> atlas(const std::string& key);
std::string font();
void playSound(const std::string& key);
void analytics(const std::string& event, const std::optional<nlohmann::json>& value = {});
void log(const std::string& line);

double screenW();
double screenH();

// A frame of an atlas, centred at (x, y) in parent, at its own size or w x h; an inert image
// when the atlas lacks it.
std::shared_ptr<ed::DisplayObject> image(ed::Group& parent, const std::string& atlas,
                                         const std::string& frame, double x, double y,
                                         std::optional<double> w = {},
                                         std::optional<double> h = {});
// A frame's size, {0, 0} when unknown.
std::pair<double, double> frameSize(const std::string& atlas, const std::string& frame);
std::shared_ptr<ed::Text> text(ed::Group& parent, const std::string& s, double size, double x,
                               double y, double width, ed::Color color,
                               ed::TextAlign align = ed::TextAlign::Center);
// Makes an object take every touch and tap (modal backdrops).
void swallow(ed::DisplayObject& object);
std::shared_ptr<ed::Rect> backdrop(ed::Group& parent, double alpha);

// An image button: the up frame at rest, the down frame while held. onPress runs on the touch's
// start (its sound), onRelease when the touch ends on the button. A disabled button lets
// touches through.
class ImageButton {
 public:
  static std::shared_ptr<ImageButton> make(ed::Group& parent, const std::string& atlas,
                                           const std::string& up, const std::string& down, double x,
                                           double y, std::function<void()> onPress,
                                           std::function<void()> onRelease);
  void setEnabled(bool on) { enabled_ = on; }
  // Asked on each move of a held press; answering true means the drag went to someone else
  // (a scroll view took the touch): the press ends without its release action.
  void setDragHandOff(std::function<bool(const engine::input::TouchEvent&)> fn) {
    handOff_ = std::move(fn);
  }
  bool enabled() const { return enabled_; }
  const std::shared_ptr<ed::Group>& group() const { return group_; }
  bool exists() const { return group_ && group_->exists(); }

 private:
  bool onTouch(const engine::input::TouchEvent& e);
  std::shared_ptr<ed::Group> group_;
  std::shared_ptr<ed::DisplayObject> up_, down_;
  std::function<void()> onPress_, onRelease_;
  std::function<bool(const engine::input::TouchEvent&)> handOff_;
  bool enabled_ = true;
  bool held_ = false;
};

// What the shop and the profile panels show in and around their headers: the player's coins
// ("0" without a profile store), the free chests of the rewards record (0 when unknown), the
// bottom of the main menu's ad strip (below which a header sits) and the top of its bottom bar.
std::string coinsText();
double treasureCount();
double adspaceBottom();
double bottomBarTop();

// The player's current avatar over a panel header's frame, in parent: the sign-in picture in a
// group of its own when that is the avatar, else the avatar's image at 0.9 of the frame (named
// imageName, with the picture-change effect when picChange).
struct HeaderAvatar {
  std::shared_ptr<ed::Group> picture;
  std::shared_ptr<ed::DisplayObject> image;
};
HeaderAvatar headerAvatar(ed::Group& parent, const ed::DisplayObject& frame, bool picChange,
                          const std::string& imageName);

// The live main menu; nothing when none.
std::shared_ptr<MainMenuUiScreen> mainMenu();
bool mainMenuUp();
void disableEnableButtons(bool enable);

}  // namespace menu
}  // namespace client
