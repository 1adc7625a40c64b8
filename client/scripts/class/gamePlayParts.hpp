#pragma once

// Building blocks and neighbours shared by the waiting room, the game screen and the word panel.

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include <engine/core/Timers.hpp>
#include <engine/display/Display.hpp>
#include <engine/display/DisplayObject.hpp>

#include "libs/others/JsonFields.hpp"

class PomeloNetworker;
class ProfileManager;
class unlockManager;

namespace client {

class Module;
class textureManager;

namespace game_parts {

namespace ed = engine::display;

double screenW();
double screenH();
double cx();
double cy();

// Neighbours, found at each use (null when not loaded).
ProfileManager* profile();
unlockManager* unlocks();
PomeloNetworker* network();
textureManager* textures();
std::string fontFile();  // the ExtraBold face

void playSound(const std::string& key, double volume = 1);
void analytics(const std::string& event, const std::optional<nlohmann::json>& value = {});
engine::Timers& timers();
// The own user id as text, empty when none.
std::string ownUid();
double countdownVolume();

// The screen module under a key, loaded quietly (null when absent), and as a T.
std::shared_ptr<Module> screenModule(const std::string& key);
template <class T>
std::shared_ptr<T> screenAs(const std::string& key) {
  return std::dynamic_pointer_cast<T>(screenModule(key));
}
// The screen module under T's own key.
template <class T>
std::shared_ptr<T> screenAs() {
  return screenAs<T>(T::kKey.name);
}

// Takes every touch and tap.
void swallow(ed::DisplayObject& object);
std::shared_ptr<ed::Rect> cover(ed::Group& parent, ed::Color color);
// A frame of an atlas centred at (x, y); a grey placeholder of w x h when the atlas lacks it.
std::shared_ptr<ed::DisplayObject> frame(ed::Group& parent, const std::string& atlas,
                                         const std::string& name, double x, double y,
                                         double w = 120, double h = 120);
// The frame's size in the atlas, or the fallback.
std::pair<double, double> frameSize(const std::string& atlas, const std::string& name,
                                    std::pair<double, double> fallback);
std::shared_ptr<ed::Text> text(ed::Group& parent, const std::string& s, double size, double x,
                               double y, ed::Color color, double width = 0,
                               ed::TextAlign align = ed::TextAlign::Center);
// An image button: up frame at rest, down frame while held; onPress on touch down, onRelease
// when the touch ends on it. The group is named after the up frame.
std::shared_ptr<ed::Group> button(ed::Group& parent, const std::string& atlas,
                                  const std::string& up, const std::string& down, double x,
                                  double y, std::function<void()> onPress,
                                  std::function<void()> onRelease);

// Reading server bodies.
std::optional<double> number(const nlohmann::json& v);              // a number or numeric text
nlohmann::json field(const nlohmann::json& body, const char* key);  // null when absent
using fields::present;
// The "not enough coins" dialog with its text and analytics tag (msgg), over any dialog up; its
// OK closes it.
void noCoinsDialog(const std::string& text, const std::string& msgg);

// An id as text ("12" for the number 12), nothing for other kinds.
std::optional<std::string> idText(const nlohmann::json& v);
std::string textOr(const nlohmann::json& v, const std::string& fallback);

}  // namespace game_parts
}  // namespace client
