#pragma once

#include <string>

#include "engine/plugins/ads/AdStandIn.hpp"

namespace engine::ads {

// Stand-in for the Unity Ads plug-in: rewarded and interstitial placements that load by
// themselves. Events: "init", "displayed", "completed", "skipped", "failed" (placementId set).
class UnityAds : public AdStandIn {
 public:
  explicit UnityAds(Runtime& runtime);

  void init(const Listener& listener, const std::string& gameId, bool testMode);
  bool isLoaded(const std::string& placementId);
  void show(const std::string& placementId);
};

}  // namespace engine::ads
