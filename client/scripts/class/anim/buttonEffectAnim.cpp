/*
 * Plays the button effect once over a blocker that is there whatever rec says, and removes it all
 * 1000 ms after creation, lead-in included.
 */
#include "scripts/class/anim/buttonEffectAnim.hpp"

namespace client {
namespace {
const RegisterModule kModule(buttonEffectAnim::kPath,
                             [] { return std::make_shared<ScreenModule>(); });
}  // namespace

std::shared_ptr<buttonEffectAnim> buttonEffectAnim::create(
    const nlohmann::json& params, const std::shared_ptr<engine::display::Group>& group) {
  auto effect = std::make_shared<buttonEffectAnim>();
  effect->start(params, group, kLook, Blocker::Always, 0.01);
  effect->removeAfter(1000);
  return effect;
}

}  // namespace client
