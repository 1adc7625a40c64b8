#pragma once

#include "scripts/class/anim/AnimEffect.hpp"

namespace client {

// Skeletal effect "picchange" (screen key PIC_CHANGE_ANIM).
class picchangeAnim : public AnimEffect {
 public:
  static constexpr const char* kPath = "scripts/class/anim/picchangeAnim";
  static constexpr EffectLook kLook{"picchange", "images/spine_assets/pichange/", "picchange",
                                    false, 1};

  // Parameters: x, y, scale, rec; `group` is the parent (the top of the display without it).
  static std::shared_ptr<picchangeAnim> create(
      const nlohmann::json& params = nlohmann::json::object(),
      const std::shared_ptr<engine::display::Group>& group = nullptr);
};

}  // namespace client
