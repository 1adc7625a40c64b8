/*
 * Shows AppLovin interstitials and rewarded videos and reports one result through the callbacks
 * stored in the base class. The plug-in's init event starts the first loads; a show uses a loaded
 * ad, or else asks for a load that can serve a later show and passes the current request on or
 * fails it. The listener turns the closing of an ad into success.
 */
#include "scripts/class/Applovin.hpp"

#include <engine/core/Console.hpp>
#include <engine/core/Runtime.hpp>

namespace client {

namespace {
const RegisterModule kModule("scripts/class/Applovin",
                             [] { return std::make_shared<Applovin>(AdHost::fromConfig()); });
}  // namespace

Applovin::Applovin(AdHost host) : AdWrapperBase(std::move(host)) {
  // `lib` stays null in the simulator or without a runtime, which is why each use checks it.
  if (!simulator()) {
    if (auto* rt = engine::Runtime::currentOrNull()) lib = &rt->service<engine::ads::AppLovin>();
  }
  init();
}

void Applovin::init() {
  if (!lib) return;
  lib->init([this](const engine::ads::AdEvent& e) { listener(e); }, setting("applovinSdkKey", ""),
            host().developerMode);
}

void Applovin::listener(const engine::ads::AdEvent& event) {
  const std::string& phase = event.phase;
  if (phase == "init") {
    engine::print("applovin event: initialization successful");
    if (lib) {
      // Loading waits for the init event; both kinds are requested so that either can be shown
      // later.
      lib->load("interstitial");
      lib->load("rewardedVideo");
    }
  } else if (phase == "loaded") {
    engine::print("applovin event: " + event.type + " ad loaded successfully");
  } else if (phase == "closed" || phase == "hidden") {
    engine::print("applovin event: " + event.type + " ad closed by user");
    callSuccess();
  } else if (phase == "clicked") {
    engine::print("applovin event: " + event.type + " ad clicked/tapped by user");
  } else if (phase == "failed") {
    // A failure after the show is ended by the watchdog.
    engine::print("applovin event: " + event.type + " ad failed to load");
  }
}

// The argument is ignored: whatever the caller passes, the success callback is given the network's
// name.
void Applovin::callSuccess(const nlohmann::json&) {
  AdWrapperBase::callSuccess(nlohmann::json{{"adNetwork", "applovin"}});
}

void Applovin::showInterstitial(Callback cb, Callback eb, bool flag) {
  if (simulator()) {
    // Answered directly, before store, so callbacks already stored stay untouched.
    if (eb) eb(nullptr);
    return;
  }
  store(std::move(cb), std::move(eb));
  if (lib && lib->isLoaded("interstitial")) {
    // The watchdog is armed after the 500 ms wait, right before the show, so the wait does not use
    // up its time.
    after(500, [this] {
      if (!lib) return;
      armWatchdog();
      lib->show("interstitial");
    });
    return;
  }
  if (lib) lib->load("interstitial");
  // Here true allows the hand-off, while in Admob true rules it out. VUNGLE is passed false.
  if (flag) {
    handTo("VUNGLE", [](AdWrapperBase& next, Callback c, Callback e) {
      next.showInterstitial(std::move(c), std::move(e), false);
    });
    return;
  }
  callFailure();
}

void Applovin::showRewarded(Callback cb, Callback eb, bool flag) {
  // There is no simulator branch here: `lib` is null there, so the request goes on to the hand-off
  // or the failure below.
  store(std::move(cb), std::move(eb));
  if (lib && lib->isLoaded("rewardedVideo")) {
    armWatchdog();
    lib->show("rewardedVideo");
    return;
  }
  if (lib) lib->load("rewardedVideo");
  if (flag) {
    handTo("VUNGLE", [](AdWrapperBase& next, Callback c, Callback e) {
      next.showRewarded(std::move(c), std::move(e), false);
    });
    return;
  }
  callFailure();
}

}  // namespace client
