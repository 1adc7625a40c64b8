// The result screens' neighbours in the app: each is looked up when it is used, so a module that
// loads later (or never) is found (or the step is skipped).
#include "scripts/class/ResultsPorts.hpp"

#include <engine/core/Console.hpp>
#include <engine/core/Runtime.hpp>
#include <optional>

#include "CustomConfig.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/SceneModule.hpp"
#include "scripts/class/Applovin.hpp"
#include "scripts/class/ResultsGame.hpp"
#include "scripts/class/adWrapperBase.hpp"
#include "scripts/class/dbDealer.hpp"
#include "scripts/class/loginClass.hpp"
#include "scripts/class/unlockManager.hpp"
#include "scripts/network/PomeloNetworker.hpp"

namespace client {

using nlohmann::json;
namespace ed = engine::display;

namespace {

std::optional<std::string> optText(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  return std::nullopt;
}

std::optional<std::string_view> optView(const std::optional<std::string>& text) {
  return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

}  // namespace

// ---- Server

void AppResultsServer::request(const std::string& route, const json& msg, ResultsReply reply) {
  if (auto* net = find<PomeloNetworker>()) net->request(route, msg, std::move(reply));
}

void AppResultsServer::appreciationsCount(const json& uid) {
  if (auto* d = find<dbDealer>()) d->appreciationsCount(json{{"uid", uid}});
}

void AppResultsServer::msgDifferentiator(const json& relay) {
  if (auto* d = find<dbDealer>()) d->msgDifferentiator(relay, nullptr);
}

void AppResultsServer::partyMessage(const json& relay) {
  if (auto* d = find<dbDealer>()) d->partyMessage(relay, nullptr);
}

void AppResultsServer::userReport(const json& msg, ResultsReply reply) {
  if (auto* d = find<dbDealer>()) d->userReport(msg, std::move(reply));
}

void AppResultsServer::fetchDetails() {
  if (auto* d = find<dbDealer>()) d->fetchDetails(nullptr);
}

// ---- Catalogue

std::string AppResultsCatalogue::getAvatarFrame(const json& avatarId) {
  auto* u = find<unlockManager>();
  if (!u) return NullResultsCatalogue().getAvatarFrame(avatarId);
  return std::string(u->getAvatarFrame(optView(optText(avatarId))));
}

std::string AppResultsCatalogue::getTitleText(const json& titleId) {
  auto* u = find<unlockManager>();
  if (!u) return NullResultsCatalogue().getTitleText(titleId);
  return std::string(u->getTitleText(optView(optText(titleId))));
}

// ---- Ads

bool AppResultsAds::isSimulator() {
  return engine::Runtime::current().options().environment == "simulator";
}

void AppResultsAds::showInterstitial(std::function<void()> done, std::function<void()> failed) {
  auto* ads = static_cast<AdWrapperBase*>(find<Applovin>());
  if (!ads) {
    engine::print("endGameClass: no interstitial wrapper; going on without the ad");
    if (failed) failed();
    return;
  }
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
  return std::dynamic_pointer_cast<ResultsGame>(find<GameScreen>());
}

void AppResultsScreens::gotoScene(const std::string& key, const std::string& effect, double time,
                                  const json& params) {
  engine::scene::GotoOptions o;
  o.effect = effect;
  o.time = time;
  o.params = params;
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
  if (popup) popup->loginPageFromEndGame(json::object(), [] {});
}

}  // namespace client
