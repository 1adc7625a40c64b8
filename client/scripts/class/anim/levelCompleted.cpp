/*
 * Plays the completion effect, with a blocker only when rec is set, and removes it 1000 ms after
 * creation; given a parent group, it moves to the front there.
 */
#include "scripts/class/anim/levelCompleted.hpp"

namespace client {
namespace {
const RegisterModule kModule(levelCompleted::kPath,
                             [] { return std::make_shared<ScreenModule>(); });
}  // namespace

std::shared_ptr<levelCompleted> levelCompleted::create(
    const nlohmann::json& params, const std::shared_ptr<engine::display::Group>& group) {
  auto effect = std::make_shared<levelCompleted>();
  effect->start(params, group, kLook, Blocker::WithRec, 0.01);
  if (group) effect->group->toFront();
  effect->removeAfter(1000);
  return effect;
}

}  // namespace client
