/*
 * Connects the game to the platform's Game Center service: init fetches and starts the service,
 * and the leaderboard calls use the pointer it leaves behind. Before init, or when the service
 * could not be loaded, those calls do nothing.
 */
#include "scripts/authentication/GameCenter.hpp"

#include <engine/core/Console.hpp>
#include <engine/core/Runtime.hpp>
#include <engine/plugins/providers/GameCenter.hpp>

namespace client {
namespace {

using nlohmann::json;

const RegisterModule kModule(GameCenter::kPath, [] { return newClass<GameCenter>(); });

}  // namespace

GameCenter::GameCenter(const Params& params) : BASE_CLASS("gameNetwork", params) {}

std::string GameCenter::category() {
  return settingOr(kCategorySetting, kDefaultCategory);
}

void GameCenter::init(std::function<void()> cb, std::function<void()> eb) {
  // Cleared first and set again only after load has returned, so a repeated init that stops
  // halfway takes the failure branch instead of using the old pointer.
  _gameNetwork = nullptr;
  call([this] {
    auto& service = engine::Runtime::current().service<engine::providers::GameCenter>();
    service.load();
    _gameNetwork = &service;
  });
  if (!_gameNetwork) {
    if (eb) eb();
    return;
  }
  auto signedIn = std::make_shared<std::function<void()>>(std::move(cb));
  _gameNetwork->init(life_.bind([this, signedIn](const json& event) {
    if (!event.is_object()) return;
    if (event.value("type", json()) == "showSignIn") return;  // the service shows its own screen
    auto data = event.find("data");
    // Missing, null or false data means no player yet: neither callback runs and the wait goes on.
    if (data == event.end() || data->is_null() || *data == false) return;
    _init = true;
    if (*signedIn) {
      // Moved out and emptied before the call, so later player events only set _init again.
      auto fn = std::move(*signedIn);
      *signedIn = nullptr;
      fn();
    }
  }));
}

void GameCenter::showLeaderBoard() {
  if (!_gameNetwork) return;
  _gameNetwork->showLeaderboards(category());
}

void GameCenter::setTrophies(const json& record) {
  if (!_gameNetwork) return;
  auto trophy = trophyOf(record);
  if (!trophy) {
    engine::print("GameCenter: setTrophies without a whole trophy count; nothing submitted");
    return;
  }
  _gameNetwork->setHighScore(category(), *trophy);
}

}  // namespace client
