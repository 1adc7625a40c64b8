#pragma once

#include "scripts/class/anim/AnimEffect.hpp"

namespace client {

// The first-run tutorial over the play button (screen key MENU_TUTORIAL_ANIM).
class menuTutorial : public AnimEffect {
 public:
  static constexpr const char* kPath = "scripts/class/anim/menuTutorial";
  static constexpr EffectLook kLook{"menututorialanimation", "images/spine_assets/menuTutorial/",
                                    "welcome", false, 1};

  // Parameters: x, y, scale, rec, playBtnDetails {x, y, width, height}.
  static std::shared_ptr<menuTutorial> create(
      const nlohmann::json& params, const std::shared_ptr<engine::display::Group>& group = nullptr);
};

}  // namespace client
