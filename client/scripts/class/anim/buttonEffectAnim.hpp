#pragma once

#include "scripts/class/anim/AnimEffect.hpp"

namespace client {

// Skeletal effect "buttoneffect" (screen key BUTTON_EFFECT_ANIM).
class buttonEffectAnim : public AnimEffect {
 public:
  static constexpr const char* kPath = "scripts/class/anim/buttonEffectAnim";
  static constexpr EffectLook kLook{"buttoneffect", "images/spine_assets/buttonEffect/",
                                    "buttoneffect", false, 1};

  // Parameters: x, y, scale, rec; `group` is the parent (the top of the display without it).
  static std::shared_ptr<buttonEffectAnim> create(
      const nlohmann::json& params = nlohmann::json::object(),
      const std::shared_ptr<engine::display::Group>& group = nullptr);
};

}  // namespace client
