#include "engine/plugins/ads/AppLovin.hpp"

namespace engine::ads {

AppLovin::AppLovin(Runtime& runtime) : AdStandIn(runtime, "applovin") {}

void AppLovin::init(const Listener& listener, const std::string& sdkKey, bool testMode) {
  // The key is an account setting: only its length goes into the record.
  record("init", std::to_string(sdkKey.size()) + " chars", testMode);
  start(listener);
  emitLater(AdEvent{"init", "", "", false});
}

void AppLovin::load(const std::string& adType) {
  record("load", adType);
  if (!started()) return;
  AdScript s = script(adType);
  if (s.loadFails || !s.ready) {
    emitLater(AdEvent{"failed", adType, adType, true});
    return;
  }
  loaded_.insert(adType);
  emitLater(AdEvent{"loaded", adType, adType, false});
}

bool AppLovin::isLoaded(const std::string& adType) {
  record("isLoaded", adType);
  return started() && loaded_.count(adType) > 0 && script(adType).ready;
}

void AppLovin::show(const std::string& adType) {
  record("show", adType);
  if (!started() || loaded_.count(adType) == 0) {
    emitLater(AdEvent{"failed", adType, adType, true});
    return;
  }
  loaded_.erase(adType);  // one load serves one show
  emitLater(AdEvent{"displayed", adType, adType, false});
  playOutcome(adType, [adType](const std::string& outcome) {
    // An interstitial only reports that it closed; a video also tells whether it was watched.
    if (outcome == "failed") return AdEvent{"failed", adType, adType, true};
    return AdEvent{"hidden", adType, adType, false};
  });
}

}  // namespace engine::ads
