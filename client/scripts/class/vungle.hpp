#pragma once

#include <engine/plugins/ads/AdStandIn.hpp>

#include "scripts/RegistryKey.hpp"
#include "scripts/class/adWrapperBase.hpp"

namespace client {

// The Vungle wrapper. No Vungle network exists in this game: its placements never become
// playable, so it hands on or fails.
class vungle : public AdWrapperBase {
 public:
  static constexpr ServiceKey kKey{"VUNGLE"};
  explicit vungle(AdHost host);

  void init();
  void listener(const engine::ads::AdEvent& event);

  void showInterstitial(Callback cb, Callback eb, bool flag = false) override;
  void showRewarded(Callback cb, Callback eb, bool flag = false) override;
  void calledAdmob() { handOffStep(); }

  engine::ads::AdStandIn* lib = nullptr;  // never loaded
  bool _interstitialAdd = false;
  bool _rewardAdd = false;
};

}  // namespace client
