// The result screens' neighbours in the app: each is looked up when it is used, so a module that
// loads later (or never) is found (or the step is skipped).
#include "scripts/class/ResultsPorts.hpp"

#include <engine/core/Console.hpp>
#include <engine/core/Runtime.hpp>

#include "CustomConfig.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/SceneModule.hpp"
#include "scripts/class/Applovin.hpp"
#include "scripts/class/ResultsGame.hpp"
#include "scripts/class/adWrapperBase.hpp"
#include "scripts/class/loginClass.hpp"
#include "scripts/network/NetworkPorts.hpp"

namespace client {

using nlohmann::json;
namespace ed = engine::display;

// ---- Ads

void AppResultsAds::showInterstitial(std::function<void()> done, std::function<void()> failed) {
  // A failed lookup stays null through the cast, so the check below covers it and the screen goes
  // on by way of failed.
  auto* ads = static_cast<AdWrapperBase*>(find<Applovin>());
  if (!ads) {
    engine::print("endGameClass: no interstitial wrapper; going on without the ad");
    if (failed) failed();
    return;
  }
  // done and failed are captured by copy because the ad can end after this call has returned; the
  // wrapper's JSON answer is dropped.
  ads->showInterstitial(
      [done](const json&) {
        if (done) done();
      },
      [failed](const json&) {
        if (failed) failed();
      },
      true);
}

// ---- Screens

std::shared_ptr<ResultsGame> AppResultsScreens::game() {
  // Null both when no game screen is found and when the one found does not implement ResultsGame.
  return std::dynamic_pointer_cast<ResultsGame>(find<GameScreen>());
}

void AppResultsScreens::gotoScene(const std::string& key, const std::string& effect, double time,
                                  const json& params) {
  engine::scene::GotoOptions o;
  o.effect = effect;
  o.time = time;
  o.params = params;
  // The client:: prefix is needed: inside this class the bare name finds the four-argument member,
  // which hides the free function.
  client::gotoScene(key, o);
}

void AppResultsScreens::showSwapWord() {
  if (auto live = find<SwapWordScreen>()) live->ShowSwapWordClass();
}

void AppResultsScreens::loginPrompt(const std::shared_ptr<ed::Group>& group,
                                    const std::string& msg) {
  auto module = modules().require<loginClassModule>(loginClassModule::kPath);
  LoginCreateOptions o;
  o.group = group;
  o.callingFrom = "endGameCalss";
  o.msg = msg;
  auto popup = std::dynamic_pointer_cast<loginClass>(module->create(o));
  // The cast gives null for a popup of another type, and the prompt is then skipped.
  if (popup) popup->loginPageFromEndGame(json::object(), [] {});
}

}  // namespace client
