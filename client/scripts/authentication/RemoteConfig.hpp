#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "libs/others/ObjectBase.hpp"
#include "scripts/RegistryKey.hpp"

namespace engine::providers {
class RemoteConfig;
}

class ProfileManager;

namespace client {

// Remote tuning of the game-end interstitials (kept in the profile) and the rate-us prompt (kept
// here, for this run only). Android fetches at most once every 900 s; iOS takes a values file.
class RemoteConfig : public ObjectBase {
 public:
  static constexpr const char* kPath = "scripts/authentication/RemoteConfig";
  static constexpr client::ServiceKey kKey{"REMOTE_CONFIG"};
  static constexpr double kFetchIntervalSeconds = 900;

  explicit RemoteConfig(const Params& params);

  void init();
  void intervalTime();
  void getValues();
  void iosRemoteKeyFile(const nlohmann::json& values);

  bool getShowRateUs() const { return showRateUs_; }
  void setShowRateUs(bool on) { showRateUs_ = on; }
  double getFirstTimeRateUsVal() const { return firstTime_; }
  void setFirstTimeRateUsVal(double v) { firstTime_ = v; }
  double getSecondTimeRateUsVal() const { return secondTime_; }
  void setSecondTimeRateUsVal(double v) { secondTime_ = v; }
  bool getShowAtFirst() const { return showAtFirst_; }
  void setShowAtFirst(bool v) { showAtFirst_ = v; }

  // The started plug-in, or null.
  engine::providers::RemoteConfig* firebaseConfig = nullptr;

 private:
  void apply();
  ::ProfileManager* profile() const;

  bool showRateUs_ = false;
  double firstTime_ = 2, secondTime_ = 2;
  bool showAtFirst_ = true;
  bool initTried_ = false;
};

}  // namespace client
