/*
 * Scripted Unity Ads provider on top of AdStandIn: calls are recorded first, and results arrive
 * later as events. There is no load step, so an ad is ready once init has run and its script says
 * so.
 */
#include "engine/plugins/ads/UnityAds.hpp"

namespace engine::ads {

UnityAds::UnityAds(Runtime& runtime) : AdStandIn(runtime, "unityads") {}

void UnityAds::init(const Listener& listener, const std::string& gameId, bool testMode) {
  record("init", gameId, testMode);
  start(listener);
  emitLater(AdEvent{"init", "", "", false});
}

bool UnityAds::isLoaded(const std::string& placementId) {
  record("isLoaded", placementId);
  return started() && script(placementId).ready;
}

void UnityAds::show(const std::string& placementId) {
  record("show", placementId);
  if (!started() || !script(placementId).ready) {
    emitLater(AdEvent{"failed", placementId, placementId, true});
    return;
  }
  emitLater(AdEvent{"displayed", placementId, placementId, false});
  playOutcome(placementId, [placementId](const std::string& outcome) {
    // The outcome name passes through unchanged, and only "failed" sets the error flag; a scripted
    // "late" arrives here as "completed".
    return AdEvent{outcome, placementId, placementId, outcome == "failed"};
  });
}

}  // namespace engine::ads
