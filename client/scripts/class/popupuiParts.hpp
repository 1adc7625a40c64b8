#pragma once

#include <functional>
#include <memory>
#include <string>

#include <engine/display/Display.hpp>
#include <engine/display/DisplayObject.hpp>

#include <nlohmann/json.hpp>

#include "scripts/class/popupHostPorts.hpp"

// Building blocks shared by the dialogs of the dialog factory.
namespace client::popup_parts {

namespace ed = engine::display;

inline constexpr ed::Color kBlack{0, 0, 0, 1};
inline constexpr ed::Color kBlack60{0, 0, 0, 0.6};
inline constexpr ed::Color kRed{0.85, 0.08, 0.1, 1};
inline constexpr ed::Color kPinkRed{0.93, 0.27, 0.42, 1};
inline constexpr ed::Color kGrey{0.42, 0.42, 0.42, 1};
inline constexpr ed::Color kWhite{1, 1, 1, 1};

// The common dialog panel, "popupbase2" of "chat".
inline constexpr double kPanelW = 1080;
inline constexpr double kPanelH = 738;

double cx();
double cy();
double screenW();
double screenH();

// Black at 0.4 over the whole viewable area; takes every touch and tap.
std::shared_ptr<ed::Rect> dimmer(ed::Group& parent, double alpha = 0.4);
// Makes an object swallow touches and taps (panels).
void swallow(ed::DisplayObject& object);
// One frame of an atlas, centred at (x, y); a plain placeholder when the atlas lacks it.
std::shared_ptr<ed::DisplayObject> art(PopupHost& host, ed::Group& parent, const std::string& atlas,
                                       const std::string& frame, double x, double y);
std::shared_ptr<ed::Text> label(PopupHost& host, ed::Group& parent, const std::string& text,
                                double size, double x, double y, double width, ed::Color color,
                                ed::TextAlign align = ed::TextAlign::Center);
// An image button: the up frame at rest, the down frame while held; `sound` (ALL_BUTTON,
// CLOSE_BTN, SHOP_BUY or empty) on press, `onRelease` when the touch ends on the button.
std::shared_ptr<ed::Group> button(PopupHost& host, ed::Group& parent, const std::string& atlas,
                                  const std::string& up, const std::string& down, double x,
                                  double y, const std::string& sound,
                                  std::function<void()> onRelease);
void press(PopupHost& host, const std::string& event, const nlohmann::json& value = nullptr);
void log(const std::string& line);
// An explicit refusal: an `error` field, or a `code` other than 200. Any other reply, an empty
// record included, is an answer.
bool isErrorReply(const nlohmann::json& reply);

}  // namespace client::popup_parts
