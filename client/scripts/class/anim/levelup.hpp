#pragma once

#include <functional>

#include "scripts/class/anim/AnimEffect.hpp"

namespace client {

// The level-up effect (screen key LEVELUP_ANIM): the new level in digits, then, when completing
// the previous level awards a title, the title effect; the callback runs once at the very end.
class levelup : public AnimEffect {
 public:
  static constexpr const char* kPath = "scripts/class/anim/levelup";
  static constexpr EffectLook kLook{"levelupfinal", "images/spine_assets/levelup_num/", "levelup",
                                    true, 1.5};
  static constexpr double kNumberAtMs = 550 * 1.5;
  static constexpr double kFadeAtMs = 2300 * 1.5;
  static constexpr double kFadeMs = 900;

  // Parameters: level, previousLevel, x, y, scale.
  static std::shared_ptr<levelup> create(
      const nlohmann::json& params, std::function<void()> cb,
      const std::shared_ptr<engine::display::Group>& group = nullptr);

  void showLevelNum();
  // The digit images shown (for tests).
  std::vector<std::weak_ptr<engine::display::DisplayObject>> digits;

 private:
  void fadeEnded();
  int level_ = 1, previousLevel_ = 0;
  std::function<void()> cb_;
};

}  // namespace client
