#pragma once

#include "scripts/class/anim/AnimEffect.hpp"

namespace client {

// Skeletal effect "completed" (screen key LEVEL_COMPLETED_ANIM).
class levelCompleted : public AnimEffect {
 public:
  static constexpr const char* kPath = "scripts/class/anim/levelCompleted";
  static constexpr EffectLook kLook{"completed", "images/spine_assets/levelCompleted/", "completed",
                                    false, 1};

  // Parameters: x, y, scale, rec; `group` is the parent (the top of the display without it).
  static std::shared_ptr<levelCompleted> create(
      const nlohmann::json& params = nlohmann::json::object(),
      const std::shared_ptr<engine::display::Group>& group = nullptr);
};

}  // namespace client
