/*
 * Plays the picture-change effect, with a blocker only when rec is set, and removes it 1000 ms
 * after creation, whether or not the animation has finished.
 */
#include "scripts/class/anim/picchangeAnim.hpp"

namespace client {
namespace {
const RegisterModule kModule(picchangeAnim::kPath, [] { return std::make_shared<ScreenModule>(); });
}  // namespace

std::shared_ptr<picchangeAnim> picchangeAnim::create(
    const nlohmann::json& params, const std::shared_ptr<engine::display::Group>& group) {
  auto effect = std::make_shared<picchangeAnim>();
  effect->start(params, group, kLook, Blocker::WithRec, 0.01);
  effect->removeAfter(1000);
  return effect;
}

}  // namespace client
