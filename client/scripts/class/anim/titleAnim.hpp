#pragma once

#include <functional>

#include "scripts/class/anim/AnimEffect.hpp"

namespace client {

// The title-award effect (screen key TITLE_ANIM): records the title, shows it, fades out.
class titleAnim : public AnimEffect {
 public:
  static constexpr const char* kPath = "scripts/class/anim/titleAnim";
  static constexpr EffectLook kLook{"titlefinal", "images/spine_assets/title_anim/",
                                    "title_animation", true, 1.5};
  static constexpr double kTitleAtMs = 825;
  static constexpr double kFadeAtMs = 3000 * 1.5;
  static constexpr double kFadeMs = 1500;

  // Parameters: titleID, x, y, scale.
  static std::shared_ptr<titleAnim> create(
      const nlohmann::json& params, std::function<void()> cb,
      const std::shared_ptr<engine::display::Group>& group = nullptr);
  void showTitle();
  std::weak_ptr<engine::display::DisplayObject> titleImage;

 private:
  std::string titleID_;
  std::function<void()> cb_;
};

}  // namespace client
