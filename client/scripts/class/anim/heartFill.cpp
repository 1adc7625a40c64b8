#include "scripts/class/anim/heartFill.hpp"

namespace client {
namespace {
const RegisterModule kModule(heartFill::kPath, [] { return std::make_shared<ScreenModule>(); });
}  // namespace

std::shared_ptr<heartFill> heartFill::create(const nlohmann::json& params,
                                             const std::shared_ptr<engine::display::Group>& group) {
  auto effect = std::make_shared<heartFill>();
  effect->start(params, group, kLook, Blocker::WithRec, 0.01, {}, [raw = effect.get()] {
    // It stays exactly as long as its animation.
    raw->removeSelf();
  });
  return effect;
}

}  // namespace client
