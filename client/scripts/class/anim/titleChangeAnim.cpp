/*
 * Plays one short skeletal effect by handing its look to the base class, which starts it, and
 * schedules its removal after 1000 ms.
 */
#include "scripts/class/anim/titleChangeAnim.hpp"

namespace client {
namespace {
const RegisterModule kModule(titleChangeAnim::kPath,
                             [] { return std::make_shared<ScreenModule>(); });
}  // namespace

std::shared_ptr<titleChangeAnim> titleChangeAnim::create(
    const nlohmann::json& params, const std::shared_ptr<engine::display::Group>& group) {
  auto effect = std::make_shared<titleChangeAnim>();
  effect->start(params, group, kLook, Blocker::WithRec, 0.01);
  effect->removeAfter(1000);
  return effect;
}

}  // namespace client
