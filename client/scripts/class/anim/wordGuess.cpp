/*
 * Shows the result of a turn as one of four skeletal variants, with the word written over it when
 * the caller gives one. The flags in the parameters pick a variant, which supplies the look and
 * the base times for the word and the removal. Both times are multiplied by the look's speed
 * before they are scheduled.
 */
#include "scripts/class/anim/wordGuess.hpp"

#include <engine/core/Platform.hpp>
#include <engine/core/Runtime.hpp>

#include "CustomConfig.hpp"
#include "libs/custom_libs/textureManager.hpp"
#include "scripts/Lookup.hpp"

namespace client {
namespace {
const RegisterModule kModule(wordGuess::kPath, [] { return std::make_shared<ScreenModule>(); });

constexpr wordGuess::Variant kGuessed{
    {"wordguessed_final", "images/spine_assets/wordGuess/", "wordguessed", false, 3}, 1500, 500};
constexpr wordGuess::Variant kDrawer{
    {"wordguessed_final", "images/spine_assets/wordGuess/", "drawingguessed", false, 3}, 2000, 480};
constexpr wordGuess::Variant kTimesUp{
    {"timesup_final", "images/spine_assets/time's up/", "timesup", false, 3}, 2000, 480};
constexpr wordGuess::Variant kNotGuessed{
    {"wordnotguessed_final", "images/spine_assets/wordGuess/", "wordnotguessed", false, 2},
    2000,
    480};
}  // namespace

// The order of the tests decides when several flags are set: isGuessed with isDrawer gives
// kGuessed.
const wordGuess::Variant& wordGuess::variantFor(const nlohmann::json& p) {
  if (paramFlag(p, "isGuessed")) return kGuessed;
  if (paramFlag(p, "isDrawer")) return kDrawer;
  if (paramFlag(p, "drawingNotGuessed")) return kTimesUp;
  return kNotGuessed;
}

std::shared_ptr<wordGuess> wordGuess::create(const nlohmann::json& params,
                                             const std::shared_ptr<engine::display::Group>& group) {
  auto effect = std::make_shared<wordGuess>();
  const Variant& v = variantFor(params);
  // Compares addresses, so variantFor must return the constant itself and not a copy.
  effect->guessed_ = &v == &kGuessed;
  effect->start(params, group, v.look, Blocker::Always, 0.8);
  if (params.is_object() && params.contains("word") && params["word"].is_string()) {
    effect->word_ = params["word"];
    auto* raw = effect.get();
    // For kGuessed the word comes at 500 * 3 = 1500 ms and removal at 1500 * 3 = 4500 ms; for
    // kNotGuessed at 960 and 4000 ms.
    effect->after(v.wordMs * v.look.speed, [raw] {
      if (!raw->removed()) raw->showWord();
    });
  }
  effect->removeAfter(v.removalMs * v.look.speed);
  return effect;
}

void wordGuess::showWord() {
  auto* tm = find<textureManager>();
  const double h = visibleHeight();
  const bool tallIos = engine::isIOS() && h >= 2000;
  // A larger divisor puts the word higher. On iOS with a height of 2400, a guessed word sits at
  // 2400 / 1.8 = 1333 and the others at 2400 / 2.3 = 1043.
  const double divisor = guessed_ ? (tallIos ? 1.8 : 1.7) : (tallIos ? 2.3 : 2.5);
  engine::display::TextOptions o;
  o.parent = group;
  o.text = word_;
  o.x = centerX();
  o.y = h / divisor;
  o.font = tm ? tm->getFontFileName("ExtraBold").value_or("") : "";
  o.fontSize = 90;
  o.align = engine::display::TextAlign::Center;
  wordText = engine::display::newText(o);
}

}  // namespace client
