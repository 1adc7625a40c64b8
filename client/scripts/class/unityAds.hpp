#pragma once

#include <string>

#include <engine/plugins/ads/UnityAds.hpp>

#include "scripts/RegistryKey.hpp"
#include "scripts/class/adWrapperBase.hpp"

namespace client {

// The Unity Ads wrapper: the rewarded video and the interstitial video of the out-of-lives
// refill. Its network loads its placements by itself.
class unityAds : public AdWrapperBase {
 public:
  static constexpr ServiceKey kKey{"UNITYADS"};
  explicit unityAds(AdHost host);

  void init();
  void listener(const engine::ads::AdEvent& event);

  void showInterstitial(Callback cb, Callback eb, bool flag = false) override;
  void showRewarded(Callback cb, Callback eb, bool flag = false) override;
  void calledAdmob() { handOffStep(); }

  std::string interstitialPlacement() const { return setting("unityInterstitial", "video"); }
  std::string rewardedPlacement() const { return setting("unityRewarded", "rewardedVideo"); }

  engine::ads::UnityAds* lib = nullptr;  // loaded off the simulator
};

}  // namespace client
