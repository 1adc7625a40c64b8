/*
 * Shows Unity Ads videos and holds the caller's two callbacks until an ad event decides which one
 * runs. When no video is loaded, the request passes to the AD_MOB wrapper, or fails if flag is
 * set.
 */
#include "scripts/class/unityAds.hpp"

#include <engine/core/Runtime.hpp>

namespace client {

namespace {
const RegisterModule kModule("scripts/class/unityAds",
                             [] { return std::make_shared<unityAds>(AdHost::fromConfig()); });
}  // namespace

unityAds::unityAds(AdHost host) : AdWrapperBase(std::move(host)) {
  // On the simulator lib stays null, which init and both show methods check for.
  if (!simulator()) {
    if (auto* rt = engine::Runtime::currentOrNull()) lib = &rt->service<engine::ads::UnityAds>();
  }
  init();
}

void unityAds::init() {
  if (!lib) return;
  std::string gameId = ios() ? setting("unityGameIdIOS", "unity-ios")
                             : setting("unityGameIdAndroid", "unity-android");
  lib->init([this](const engine::ads::AdEvent& e) { listener(e); }, gameId, host().developerMode);
}

void unityAds::listener(const engine::ads::AdEvent& event) {
  // A skipped video counts as watched.
  if (event.phase == "completed" || event.phase == "skipped") {
    callSuccess();
  } else if (event.phase == "failed") {
    callFailure();
  }
}

// flag true means no hand-over: an unloaded video then ends in callFailure.
void unityAds::showInterstitial(Callback cb, Callback eb, bool flag) {
  if (simulator()) {
    if (eb) eb(nullptr);
    return;
  }
  store(std::move(cb), std::move(eb));
  if (lib && lib->isLoaded(interstitialPlacement())) {
    putUpBlocker();
    after(500, [this] {
      // The show runs 500 ms after the blocker goes up, so lib is tested again. The watchdog is
      // armed just before the video starts, leaving the wait out of its time.
      if (!lib) return;
      armWatchdog();
      lib->show(interstitialPlacement());
    });
    return;
  }
  if (!flag) {
    handTo("AD_MOB", [](AdWrapperBase& next, Callback c, Callback e) {
      next.showInterstitial(std::move(c), std::move(e), false);
    });
    return;
  }
  callFailure();
}

void unityAds::showRewarded(Callback cb, Callback eb, bool flag) {
  store(std::move(cb), std::move(eb));
  if (lib && lib->isLoaded(rewardedPlacement())) {
    armWatchdog();
    lib->show(rewardedPlacement());
    return;
  }
  if (!flag) {
    handTo("AD_MOB", [](AdWrapperBase& next, Callback c, Callback e) {
      next.showRewarded(std::move(c), std::move(e), false);
    });
    return;
  }
  callFailure();
}

}  // namespace client
