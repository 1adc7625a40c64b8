#pragma once

#include <set>
#include <string>

#include "engine/plugins/ads/AdStandIn.hpp"

namespace engine::ads {

// Stand-in for the AppLovin plug-in: kinds "interstitial" and "rewardedVideo", loaded on request.
// Events: "init", "loaded", "failed" (load), "displayed", "hidden" (the ad closed; rewarded
// videos also report "completed" or "skipped" first), "failed" (show); `type` is the kind.
class AppLovin : public AdStandIn {
 public:
  explicit AppLovin(Runtime& runtime);

  void init(const Listener& listener, const std::string& sdkKey, bool testMode);
  void load(const std::string& adType);
  bool isLoaded(const std::string& adType);
  void show(const std::string& adType);

 private:
  std::set<std::string> loaded_;
};

}  // namespace engine::ads
