#pragma once

#include "scripts/class/anim/AnimEffect.hpp"

namespace client {

// Skeletal effect "heartfill" (screen key HEARTFILL_ANIM).
class heartFill : public AnimEffect {
 public:
  static constexpr const char* kPath = "scripts/class/anim/heartFill";
  static constexpr EffectLook kLook{"heartfill", "images/spine_assets/heartFill/", "heartfill",
                                    false, 1};

  // Parameters: x, y, scale, rec; `group` is the parent (the top of the display without it).
  static std::shared_ptr<heartFill> create(
      const nlohmann::json& params = nlohmann::json::object(),
      const std::shared_ptr<engine::display::Group>& group = nullptr);
};

}  // namespace client
