/*
 * Shows the tutorial animation with a touch area over the play button; lifting the finger there
 * removes the tutorial and joins a game. With rec set, a blocker swallows touches elsewhere.
 */
#include "scripts/class/anim/menuTutorial.hpp"

#include "CustomConfig.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/network/PomeloNetworker.hpp"

namespace client {
namespace {
const RegisterModule kModule(menuTutorial::kPath, [] { return std::make_shared<ScreenModule>(); });
}  // namespace

std::shared_ptr<menuTutorial> menuTutorial::create(
    const nlohmann::json& params, const std::shared_ptr<engine::display::Group>& group) {
  auto effect = std::make_shared<menuTutorial>();
  effect->start(params, group, kLook, Blocker::WithRec, 0.6);
  const nlohmann::json btn = params.is_object() && params.contains("playBtnDetails")
                                 ? params["playBtnDetails"]
                                 : nlohmann::json::object();
  const double x = paramNumber(btn, "x", centerX());
  // Without button details the area is 280 by 235, centred about 124 above the bottom edge.
  const double y = paramNumber(btn, "y", visibleHeight() - 235 / 1.9);
  auto area = engine::display::newRect(effect->group, x, y, paramNumber(btn, "width", 280),
                                       paramNumber(btn, "height", 235));
  area->setFillColor(0, 0, 0, 0.05);
  area->setHitTestable(true);
  std::weak_ptr<AnimEffect> weak = effect;
  // Earlier phases are swallowed, so only the release acts. The weak capture avoids a cycle, as
  // the area belongs to the effect's own group.
  area->addTouchListener([weak](const engine::input::TouchEvent& e) {
    if (e.phase != "ended") return true;
    if (auto self = weak.lock()) self->removeSelf();
    // Starts a game as the play button would.
    if (auto* net = find<PomeloNetworker>()) net->callJoinRoomFunction();
    return true;
  });
  return effect;
}

}  // namespace client
