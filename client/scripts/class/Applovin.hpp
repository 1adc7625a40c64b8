#pragma once

#include <engine/plugins/ads/AppLovin.hpp>

#include "scripts/RegistryKey.hpp"
#include "scripts/class/adWrapperBase.hpp"

namespace client {

// The AppLovin wrapper: the game-over interstitial, falling back to the Vungle wrapper.
class Applovin : public AdWrapperBase {
 public:
  static constexpr ServiceKey kKey{"APPLOVIN"};
  explicit Applovin(AdHost host);

  void init();
  void listener(const engine::ads::AdEvent& event);

  void showInterstitial(Callback cb, Callback eb, bool flag = false) override;
  void showRewarded(Callback cb, Callback eb, bool flag = false) override;
  void callSuccess(const nlohmann::json& value = nullptr) override;
  void calledAdmob() { handOffStep(); }

  engine::ads::AppLovin* lib = nullptr;  // loaded off the simulator
};

}  // namespace client
