#pragma once

#include "scripts/class/anim/AnimEffect.hpp"

namespace client {

// Skeletal effect "titlechange" (screen key TITLE_CHANGE_ANIM).
class titleChangeAnim : public AnimEffect {
 public:
  static constexpr const char* kPath = "scripts/class/anim/titleChangeAnim";
  static constexpr EffectLook kLook{"titlechange", "images/spine_assets/titleChange/",
                                    "titlechange", false, 1};

  // Parameters: x, y, scale, rec; `group` is the parent (the top of the display without it).
  static std::shared_ptr<titleChangeAnim> create(
      const nlohmann::json& params = nlohmann::json::object(),
      const std::shared_ptr<engine::display::Group>& group = nullptr);
};

}  // namespace client
