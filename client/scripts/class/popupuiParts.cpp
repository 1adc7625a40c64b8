#include "scripts/class/popupuiParts.hpp"
#include "scripts/class/uiParts.hpp"

#include <engine/core/Console.hpp>
#include <engine/input/Input.hpp>

namespace client::popup_parts {

double cx() {
  return ed::contentWidth() / 2;
}
double cy() {
  return ed::contentHeight() / 2;
}
double screenW() {
  return ed::contentWidth();
}
double screenH() {
  return ed::contentHeight();
}

void swallow(ed::DisplayObject& object) {
  object.addTouchListener([](const engine::input::TouchEvent&) { return true; });
  object.addTapListener([](const engine::input::TapEvent&) { return true; });
}

std::shared_ptr<ed::Rect> dimmer(ed::Group& parent, double alpha) {
  auto r = ed::newRect(parent, cx(), cy(), screenW(), screenH());
  r->setFillColor(0, 0, 0, alpha);
  r->setName("dimmer");
  r->setHitTestable(true);
  swallow(*r);
  return r;
}

std::shared_ptr<ed::DisplayObject> art(PopupHost& host, ed::Group& parent, const std::string& atlas,
                                       const std::string& frame, double x, double y) {
  std::shared_ptr<ed::DisplayObject> obj;
  obj = host.art->image(parent, atlas, frame);
  if (!obj) {
    // Still something to see and press when the art is missing.
    auto r = ed::newRect(parent, 0, 0, 240, 120);
    r->setFillColor(0.85, 0.85, 0.85, 1);
    obj = r;
  }
  obj->setPosition(x, y);
  obj->setName(frame);
  return obj;
}

std::shared_ptr<ed::Text> label(PopupHost& host, ed::Group& parent, const std::string& text,
                                double size, double x, double y, double width, ed::Color color,
                                ed::TextAlign align) {
  return ui_parts::label(parent, text, host.art->fontFile(), size, x, y, width, color, align);
}

std::shared_ptr<ed::Group> button(PopupHost& host, ed::Group& parent, const std::string& atlas,
                                  const std::string& up, const std::string& down, double x,
                                  double y, const std::string& sound,
                                  std::function<void()> onRelease) {
  auto g = ed::newGroup(parent);
  g->setPosition(x, y);
  g->setName(up);
  auto upImg = art(host, *g, atlas, up, 0, 0);
  auto downImg = art(host, *g, atlas, down, 0, 0);
  downImg->setVisible(false);
  PopupHost* hostPtr = &host;
  ui_parts::makePressable(*g, *upImg, *downImg,
                          {[hostPtr, sound] {
                             if (!sound.empty()) hostPtr->sound->playSound(sound);
                           },
                           std::move(onRelease),
                           {}});
  return g;
}

void press(PopupHost& host, const std::string& event, const nlohmann::json& value) {
  host.analytics->buttonPress(event, value);
}

void log(const std::string& line) {
  engine::print(line);
}

bool isErrorReply(const nlohmann::json& reply) {
  if (!reply.is_object()) return false;
  if (reply.contains("error")) return true;
  auto c = reply.find("code");
  return c != reply.end() && !(c->is_number() ? *c == 200 : *c == nlohmann::json("200"));
}

}  // namespace client::popup_parts
