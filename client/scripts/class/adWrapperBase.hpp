#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include <engine/core/Liveness.hpp>
#include <engine/core/Timers.hpp>

#include "scripts/Module.hpp"

namespace client {

class AdWrapperBase;

// What the ad wrappers need from the rest of the game. The registry fills it in when it loads
// the wrappers; tests set their own.
struct AdHost {
  std::function<bool()> isIOS;
  std::function<bool()> isSimulator;
  std::function<bool()> removeAds;                // the profile's remove-ads flag
  std::function<void(bool)> setOutsideActivity;   // the profile's outside-activity flag
  std::function<std::string()> currentSceneName;  // "scripts.scenes.MainmenuScene", ...
  std::function<bool()> promoImageShown;          // a promotional image is on screen
  std::function<AdWrapperBase*(const std::string& key)> find;  // AD_MOB, APPLOVIN, ...
  // Puts the touch blocker over everything; the returned function removes it (again harmless).
  std::function<std::function<void()>()> putUpBlocker;
  bool developerMode = false;
  nlohmann::json settings = nlohmann::json::object();  // ad ids of the build, by wrapper

  // Defaults from the current runtime (platform, environment, settings["ads"]["ids"]).
  static AdHost fromRuntime();
  // fromRuntime, reaching the other wrappers and the profile through the registries.
  static AdHost fromConfig();
};

// What the four wrappers share: one request's callbacks, how a request ends, the hand-off step,
// the touch blocker and the watchdog that ends an ad whose network never reports back.
class AdWrapperBase : public Module {
 public:
  using Callback = std::function<void(const nlohmann::json& value)>;

  // An ad that was told to show and reported nothing for this long is ended as a failure.
  static constexpr double kWatchdogMs = 90000;

  explicit AdWrapperBase(AdHost host);
  ~AdWrapperBase() override;
  AdWrapperBase(const AdWrapperBase&) = delete;
  AdWrapperBase& operator=(const AdWrapperBase&) = delete;

  virtual void showInterstitial(Callback cb, Callback eb, bool flag = false) = 0;
  virtual void showRewarded(Callback cb, Callback eb, bool flag = false) = 0;

  // End the request in progress; a no-op when its callback is not stored.
  virtual void callSuccess(const nlohmann::json& value = nullptr);
  void callFailure(const nlohmann::json& value = nullptr);

  bool pending() const { return static_cast<bool>(_cb) || static_cast<bool>(_eb); }
  bool blockerUp() const { return static_cast<bool>(_adImage); }
  const AdHost& host() const { return host_; }

 protected:
  void store(Callback cb, Callback eb);
  // Passes the stored request on: takes the callbacks out first, so whatever the next wrapper
  // or the caller starts meanwhile is not cleared afterwards.
  void handTo(const std::string& key,
              const std::function<void(AdWrapperBase&, Callback, Callback)>& next);
  void handOffStep();
  void putUpBlocker();
  void removeBlockerAfter(double ms);
  void removeBlockerNow();
  // Arms the watchdog for the request now being shown.
  void armWatchdog();
  void disarmWatchdog();
  engine::TimerHandle after(double ms, std::function<void()> fn);
  bool simulator() const { return host_.isSimulator && host_.isSimulator(); }
  bool ios() const { return host_.isIOS && host_.isIOS(); }
  std::string setting(const std::string& name, const std::string& fallback) const;

  Callback _cb;
  Callback _eb;
  std::function<void()> _adImage;  // removes the touch blocker while it is up

 private:
  AdHost host_;
  engine::TimerHandle watchdog_;
  std::uint64_t blockerGeneration_ = 0;
  engine::Liveness liveness_;  // the wrapper's own timers end with it
};

}  // namespace client
