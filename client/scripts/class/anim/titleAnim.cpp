/*
 * Runs the title award from sound to fade-out. Creating the effect plays the sound, starts the
 * skeleton through the base class and sends the unlock to the server at once, without waiting for
 * the animation. The start callback sets two timers: one draws the won title, the other begins the
 * fade, after which the caller's callback runs and the effect removes itself.
 */
#include "scripts/class/anim/titleAnim.hpp"

#include <engine/transition/Transition.hpp>

#include "CustomConfig.hpp"
#include "libs/custom_libs/AudioManager.hpp"
#include "libs/custom_libs/textureManager.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/class/unlockManager.hpp"
#include "scripts/network/NetworkPorts.hpp"

namespace client {
namespace {
const RegisterModule kModule(titleAnim::kPath, [] { return std::make_shared<ScreenModule>(); });

std::shared_ptr<unlockManager> unlocks() {
  return findShared<unlockManager>();
}
}  // namespace

std::shared_ptr<titleAnim> titleAnim::create(const nlohmann::json& params, std::function<void()> cb,
                                             const std::shared_ptr<engine::display::Group>& group) {
  auto effect = std::make_shared<titleAnim>();
  // A missing or non-string titleID leaves the id empty, and the effect still plays.
  if (params.is_object() && params.contains("titleID") && params["titleID"].is_string())
    effect->titleID_ = params["titleID"];
  effect->cb_ = std::move(cb);
  playEffectSound(AudioManager::MAINMENU_TITLE);
  auto* raw = effect.get();
  effect->start(params, group, kLook, Blocker::Always, 0.5, [raw] {
    // Both delays count from this callback: the title comes at 825 ms, the fade starts at 3000 *
    // 1.5 = 4500 ms and the end follows at 6000 ms.
    raw->after(kTitleAtMs, [raw] {
      if (!raw->removed()) raw->showTitle();
    });
    raw->after(kFadeAtMs, [raw] {
      auto finish = [raw] {
        // Moved out and cleared before the call, so the callback runs at most once.
        auto done = std::move(raw->cb_);
        raw->cb_ = nullptr;
        if (done) done();
        raw->removeSelf();
      };
      // The fade's end is a timer of its own, so it comes even if the group went meanwhile.
      if (!raw->removed()) engine::transition::to(raw->group, {.alpha = 0.0}, {.time = kFadeMs});
      raw->after(kFadeMs, finish);
    });
  });
  // Titles won by level cost nothing: the unlock goes straight to the server.
  if (auto u = unlocks()) u->unlockTitleInDB({{"titleId", effect->titleID_}});
  return effect;
}

void titleAnim::showTitle() {
  auto* tm = find<textureManager>();
  auto u = unlocks();
  if (tm && group) {
    auto frame = u ? u->getTitleFrame(titleID_) : std::nullopt;
    auto texture = tm->getTexture("title");
    std::optional<std::string> name;
    if (frame) name = std::string(*frame);
    // The height doubles as the downward offset from the centre; without a known frame it is 0.
    double h = name ? texture->getWidthHeight(*name).value_or(std::make_pair(0.0, 0.0)).second : 0;
    auto image = tm->display.newImageRect({texture, name, {}, {}, centerX(), centerY() + h, group});
    image->setScale(2, 2);
    titleImage = image;
  }
  if (config) {
    if (auto menu = find<MainMenuUiScreen>()) menu->profileNewCount();
  }
}

}  // namespace client
