#pragma once

#include <functional>
#include <optional>

#include <engine/plugins/ads/AdStandIn.hpp>

#include "scripts/RegistryKey.hpp"
#include "scripts/class/adWrapperBase.hpp"

namespace client {

// The AdMob wrapper. No AdMob network exists in this game: it hands interstitials and rewarded
// videos to Unity Ads, and its banner never loads.
class Admob : public AdWrapperBase {
 public:
  static constexpr ServiceKey kKey{"AD_MOB"};
  explicit Admob(AdHost host);

  void init();
  void listener(const engine::ads::AdEvent& event);

  void showInterstitial(Callback cb, Callback eb, bool flag = false) override;
  void showRewarded(Callback cb, Callback eb, bool flag = false) override;
  void calledUnityAds() { handOffStep(); }

  void showBanner(Callback cb, Callback eb);
  void hide();
  double getHeight() const;
  bool isBannerShown() const;
  void showRemoveAd(const std::function<void()>& done);
  void loadHeight();
  void setBannerCalled(bool called) { _bannerCalled = called; }
  bool getBannerCalled() const { return _bannerCalled; }

  engine::ads::AdStandIn* lib = nullptr;  // never loaded
  bool _bannerLoaded = false;
  std::optional<double> _height;
  bool _bannerCalled = false;
  std::function<void()> _group;  // removes the ad-strip placeholder while it is shown
};

}  // namespace client
