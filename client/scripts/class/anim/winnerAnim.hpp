#pragma once

#include <vector>

#include "scripts/class/anim/AnimEffect.hpp"

namespace client {

// The winner banner (screen key WINNER_ANIM): a text and four corner bursts, played on demand.
class winnerAnim : public AnimEffect {
 public:
  static constexpr const char* kPath = "scripts/class/anim/winnerAnim";

  static std::shared_ptr<winnerAnim> create(
      const nlohmann::json& params = nlohmann::json::object(),
      const std::shared_ptr<engine::display::Group>& group = nullptr);
  void playAnimation();
  void removeSelf() override;

  std::vector<std::shared_ptr<spineCustomLib>> corners;
};

}  // namespace client
