/*
 * Adapts ad requests to the shared wrapper base. A show call stores its callbacks, then starts the
 * ad if one is ready, hands over to the next wrapper if flag allows it, or reports failure.
 * Readiness comes from listener, which sets a flag per ad type.
 */
#include "scripts/class/vungle.hpp"

namespace client {

namespace {
const RegisterModule kModule("scripts/class/vungle",
                             [] { return std::make_shared<vungle>(AdHost::fromConfig()); });
}  // namespace

vungle::vungle(AdHost host) : AdWrapperBase(std::move(host)) {
  init();
}

void vungle::init() {
  // Without a network there is nothing to start.
}

void vungle::listener(const engine::ads::AdEvent& event) {
  const std::string& phase = event.phase;
  if (phase == "adStart" && event.isError) {
    callFailure();
  } else if (phase == "adAvailable" && event.isAdPlayable) {
    if (event.placementId == setting("vungleInterstitial", "interstitial")) _interstitialAdd = true;
    if (event.placementId == setting("vungleRewarded", "rewarded")) _rewardAdd = true;
  } else if (phase == "adEnd") {
    callSuccess();
  }
}

void vungle::showInterstitial(Callback cb, Callback eb, bool flag) {
  // Runs before store, so the simulator's answer leaves the stored callbacks untouched.
  if (simulator()) {
    if (eb) eb(nullptr);
    return;
  }
  store(std::move(cb), std::move(eb));
  if (lib && _interstitialAdd) {
    putUpBlocker();
    after(500, [this] { armWatchdog(); });
    return;
  }
  if (flag) {
    handTo("AD_MOB", [](AdWrapperBase& next, Callback c, Callback e) {
      // Passing false stops the chain: in this class it means fail rather than hand on again.
      next.showInterstitial(std::move(c), std::move(e), false);
    });
    return;
  }
  callFailure();
}

void vungle::showRewarded(Callback cb, Callback eb, bool flag) {
  store(std::move(cb), std::move(eb));
  // Unlike showInterstitial, there is no simulator exit, blocker or delay here.
  if (lib && _rewardAdd) {
    armWatchdog();
    return;
  }
  if (flag) {
    handTo("AD_MOB", [](AdWrapperBase& next, Callback c, Callback e) {
      next.showRewarded(std::move(c), std::move(e), false);
    });
    return;
  }
  callFailure();
}

}  // namespace client
