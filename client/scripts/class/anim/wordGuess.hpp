#pragma once

#include "scripts/class/anim/AnimEffect.hpp"

namespace client {

// The turn-result effect (screen key WORD_GUESS), in four variants chosen by the first flag set:
// isGuessed, isDrawer, drawingNotGuessed, or none.
class wordGuess : public AnimEffect {
 public:
  static constexpr const char* kPath = "scripts/class/anim/wordGuess";

  struct Variant {
    EffectLook look;
    double removalMs;  // base times, multiplied by the speed
    double wordMs;
  };
  static const Variant& variantFor(const nlohmann::json& params);

  // Parameters: word, isGuessed, isDrawer, drawingNotGuessed, x, y, scale.
  static std::shared_ptr<wordGuess> create(
      const nlohmann::json& params, const std::shared_ptr<engine::display::Group>& group = nullptr);
  void showWord();
  std::weak_ptr<engine::display::Text> wordText;

 private:
  std::string word_;
  bool guessed_ = false;
};

}  // namespace client
