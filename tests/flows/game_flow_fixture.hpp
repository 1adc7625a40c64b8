#pragma once

// The whole app playing against the stand-in's game engine over loopback, on fast timings: a
// guest on the main menu who joins a room and plays, with the screens it reaches.

#include <gtest/gtest.h>

#include <cstdlib>
#include <engine/display/Display.hpp>
#include <filesystem>
#include <memory>
#include <string>

#include "app_flow_fixture.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/class/gameClass.hpp"
#include "scripts/class/lobbyClass.hpp"
#include "scripts/class/swapWordClass.hpp"
#include "scripts/network/NetworkPorts.hpp"
#include "scripts/network/PomeloNetworker.hpp"

namespace gameflow {

using nlohmann::json;
namespace ed = engine::display;

// A main menu that only holds the waiting room's group, for runs without the real one.
struct MenuStandIn : client::Module, MainMenuUiScreen {
  std::shared_ptr<ed::Group> group;
  DisplayGroupRef getGroup() override {
    if (!group || !group->exists()) group = ed::newGroup(nullptr);
    return group;
  }
  void disableEnableButtons(bool) override {}
  void friendsCount() override {}
  void partyCount() override {}
  void recentChatFun(const json&) override {}
};
struct MenuStandInModule : client::ScreenModule, MainMenuUiModule {
  std::shared_ptr<MenuStandIn> live = std::make_shared<MenuStandIn>();
  MenuStandInModule() : client::ScreenModule([this] { return live; }) {}
  std::shared_ptr<MainMenuUiScreen> getInstace() override { return live; }
};

// Timings of a game that runs in about a second of wall time per turn. The room stays open
// for most of a second: a loaded machine may spend a few hundred milliseconds in one pass, and
// a shorter room would open and close inside it.
inline json fastGame(const json& more = json::object()) {
  json s = {{"tickMs", 15},
            {"waitSeconds", 60},
            {"countdownSeconds", 3},
            {"startDelayMs", 150},
            {"bots", 2},
            {"turnSeconds", 12},
            {"wordChoiceSeconds", 6},
            {"dispTime", 4},
            {"resultSeconds", 2},
            {"endSeconds", 2},
            {"botChooseSeconds", 2},
            {"botGuessEverySeconds", 3},
            {"botCorrectAtPercent", 60}};
  s.update(more);
  return s;
}

class GameFlowTest : public appflow::AppFlowTest {
 protected:
  explicit GameFlowTest(const char* name = "game-flow") : AppFlowTest(name) {}

  void settings(const json& s) {
    server->call([s](pictorio::server::State& state) { state.data["gameSettings"] = s; });
  }
  // Holds the stand-in's room clocks (the waiting room stays open, a turn goes on even once
  // guessed) so a passing state cannot go by inside one slow step of a loaded machine.
  void holdClock(bool held) {
    server->call([held](pictorio::server::State& state) { state.data["clockHeld"] = held; });
  }
  // Holds every game at its end, after the last standings and before the game-over push.
  void holdEnd(bool held) {
    server->call([held](pictorio::server::State& state) { state.data["endHeld"] = held; });
  }
  void launchGuest() {
    appflow::Launch how;
    // The stand-in menu: the real one's polls and level check race these real-time pumps.
    how.overrides = [](client::ModuleLoader& loader) {
      loader.override("scripts/class/mainMenuUiClass",
                      [] { return std::make_shared<MenuStandInModule>(); });
    };
    launch(how);
  }
  PomeloNetworker& net() { return client::require<PomeloNetworker>(); }
  std::shared_ptr<client::lobbyClass> lobby() {
    auto* m = client::lobbyModule::get();
    return m ? m->live() : nullptr;
  }
  std::shared_ptr<client::swapWordClass> wordPanel() {
    auto* m = client::swapWordModule::get();
    return m ? m->live() : nullptr;
  }
  // Joined: the waiting room is up, or one slow pass has already gone through it to the game.
  void join() {
    net().callJoinRoomFunction();
    ASSERT_TRUE(
        pump([this] { return lobby() != nullptr || client::currentSceneKey() == "GAME_SCENE"; }));
  }
  std::shared_ptr<client::gameClass> game() { return client::gameModule::live(); }
  // What the engine keeps for this player's reconnection (the running turn or the scores).
  json serverGame() {
    json out;
    const std::string uid = guest;
    server->call([&](pictorio::server::State& s) {
      const json& g = s.data["games"];
      if (g.is_object() && g.contains(uid)) out = g[uid];
    });
    return out;
  }
  std::string serverWord() {
    const json g = serverGame();
    return g.is_object() && g.contains("currentGW") ? g["currentGW"].get<std::string>() : "";
  }
  void type(const std::string& text) {
    auto g = game();
    ASSERT_TRUE(g && g->textField());
    g->textField()->focus();
    g->textField()->type(text);
    g->textField()->submit();
    driver->step();
  }
  // A screenshot into the data dir (and into $SHOT_DIR when set, to look at).
  bool shot(const std::string& name) {
    driver->step();
    const auto file = data.path() / (name + ".png");
    if (!driver->screenshot(file)) return false;
    if (const char* dir = std::getenv("SHOT_DIR"))
      driver->screenshot(std::filesystem::path(dir) / (name + ".png"));
    return std::filesystem::exists(file);
  }
  bool until(const std::function<bool()>& done, double realMs = 30000) {
    return pump(done, realMs);
  }
};

}  // namespace gameflow
