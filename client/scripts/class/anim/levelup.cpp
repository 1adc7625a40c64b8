/*
 * Plays the level-up skeleton with its sound, then times the rest from the end of the lead-in: the
 * digits appear, the group fades, and fadeEnded closes the effect. The callback waits in cb_ until
 * then and is either run or handed on to a title effect.
 */
#include "scripts/class/anim/levelup.hpp"

#include <engine/core/Runtime.hpp>
#include <engine/transition/Transition.hpp>

#include "CustomConfig.hpp"
#include "libs/custom_libs/AudioManager.hpp"
#include "libs/custom_libs/textureManager.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/class/anim/titleAnim.hpp"
#include "scripts/class/unlockManager.hpp"

namespace client {
namespace {
const RegisterModule kModule(levelup::kPath, [] { return std::make_shared<ScreenModule>(); });
}  // namespace

std::shared_ptr<levelup> levelup::create(const nlohmann::json& params, std::function<void()> cb,
                                         const std::shared_ptr<engine::display::Group>& group) {
  auto effect = std::make_shared<levelup>();
  effect->level_ = static_cast<int>(paramNumber(params, "level", 1));
  effect->previousLevel_ = static_cast<int>(paramNumber(params, "previousLevel", 0));
  effect->cb_ = std::move(cb);
  playEffectSound(AudioManager::MAINMENU_LEVEL_UP);
  auto* raw = effect.get();
  effect->start(params, group, kLook, Blocker::Always, 0.5, [raw] {
    // Counted from the end of the lead-in, the digits come at 825 ms, the fade starts at 3450 ms
    // and ends at 4350 ms. The raw pointers rely on the reference each timer holds.
    raw->after(kNumberAtMs, [raw] {
      if (!raw->removed()) raw->showLevelNum();
    });
    raw->after(kFadeAtMs, [raw] {
      // The fade's end is a timer of its own, so it comes even if the group went meanwhile.
      if (!raw->removed()) engine::transition::to(raw->group, {.alpha = 0.0}, {.time = kFadeMs});
      raw->after(kFadeMs, [raw] { raw->fadeEnded(); });
    });
  });
  return effect;
}

void levelup::fadeEnded() {
  if (!cb_ && removed()) return;
  // Taken out and cleared first, so a further call can't run the callback again.
  auto cb = std::move(cb_);
  cb_ = nullptr;
  std::optional<std::string> title;
  if (config) {
    if (auto unlocks = findShared<unlockManager>()) {
      if (auto t = unlocks->didIgotTitleByCompleteingLevel(previousLevel_)) title = std::string(*t);
    }
  }
  if (title) {
    // The title effect receives the callback, so it is not called here.
    titleAnim::create({{"titleID", *title}}, cb);
    removeSelf();
  } else {
    removeSelf();
    if (cb) cb();
  }
}

void levelup::showLevelNum() {
  auto* tm = find<textureManager>();
  if (!tm || !group) return;
  auto texture = tm->getTexture("levelup_num");
  const std::string text = std::to_string(level_);
  auto sizeOf = [&](const std::string& f) {
    return texture->getWidthHeight(f).value_or(std::make_pair(0.0, 0.0));
  };
  const std::string first = text.substr(0, 1);
  auto [w1, h1] = sizeOf(first);
  auto one =
      tm->display.newImageRect({texture, first, {}, {}, centerX(), centerY() + 1.2 * h1, group});
  one->setScale(2, 2);
  digits.push_back(one);
  if (text.size() > 1) {
    const std::string second = text.substr(1, 1);
    auto [w2, h2] = sizeOf(second);
    // Moves the first digit left by half its doubled width. With both digits 50 wide and the
    // centre at 540, the first goes to 490 and the second to 490 + 115 = 605.
    one->setX(one->x() - w1 * 2 / 2);
    auto two =
        tm->display.newImageRect({texture, second, {}, {}, one->x() + 2.3 * w2, one->y(), group});
    two->setScale(2, 2);
    digits.push_back(two);
  }
}

}  // namespace client
