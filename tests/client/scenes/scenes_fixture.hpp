#pragma once

// The whole app started through its entry module on a virtual clock, with the real registries,
// profile store, data-handler client and dialogs; the start-up files come from a loopback HTTP
// server and the game server is a scripted client binding under the real network facade.

#include <gtest/gtest.h>

#include <engine/core/Runtime.hpp>
#include <engine/system/System.hpp>
#include <memory>
#include <string>
#include <testing/Driver.hpp>

#include "AppEntry.hpp"
#include "CustomConfig.hpp"
#include "Globals.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/SceneModule.hpp"
#include "scripts/SystemEventHandler.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/network/AppNetworkPorts.hpp"
#include "scripts/network/PomeloNetworker.hpp"
#include "scripts/scenes/LoadingScene.hpp"
#include "support/LoopbackPeers.hpp"
#include "support/NetFakes.hpp"

namespace scenes_test {

using nlohmann::json;

inline constexpr const char* kGuestRoute = "connector.dataBaseHandler.createNewGuestUser";
inline constexpr const char* kUpdateUidRoute = "connector.entryHandler.updateUID";
inline constexpr const char* kDetailsRoute = "connector.dataBaseHandler.fetchDetailsNeedAtStart";

class AppTest : public ::testing::Test {
 protected:
  AppTest() {
    rt().console().setSink([](const std::string&) {});
    for (const char* folder : {"pct2-production", "pct2-development"}) {
      testsupport::HttpReply ok;
      ok.body = "ok";
      http.route(std::string("/") + folder + "/dontdelete.txt", ok);
    }
    rt().mutableOptions().settings["storageUrl"] = http.url("");
    state().modules.override(PomeloNetworker::kPath, [this] {
      NetworkPorts ports = appNetworkPorts();
      ports.makeBinding = bindings.factory();
      return std::make_shared<PomeloNetworker>(std::move(ports));
    });
  }

  engine::Runtime& rt() { return driver.runtime(); }
  client::AppState& state() { return rt().service<client::AppState>(); }

  // Splash, config, the loading scene created and shown.
  void start() {
    client::runEntryModule(rt());
    driver.advance(2000);
    driver.step();
    driver.step();
  }
  // Runs frames until the probe has completed.
  bool waitForProbe() {
    return testsupport::pumpUntil(rt(), [] {
      auto* s = client::LoadingScene::live();
      return s && s->probeDone();
    });
  }
  bool pumpUntil(const std::function<bool()>& done, double ms = 3000) {
    return testsupport::pumpUntil(rt(), done, ms);
  }

  std::string status() {
    auto* s = client::LoadingScene::live();
    auto t = s ? s->statusText() : nullptr;
    return t ? t->text() : std::string("<no status>");
  }
  std::string scene() { return client::currentSceneKey(); }
  ProfileManager& profile() { return client::require<ProfileManager>(); }
  PomeloNetworker& network() { return client::require<PomeloNetworker>(); }
  netfakes::BindingState& binding() { return bindings.current(); }
  // Requests sent on a route, over every binding made so far.
  std::vector<json> sent(const std::string& route) {
    std::vector<json> out;
    for (const auto& b : bindings.made) {
      for (const auto& s : b->sent) {
        if (s.route == route) out.push_back(s.msg);
      }
    }
    return out;
  }
  // Answers the newest pending request on a route, on whichever binding holds it.
  bool answer(const std::string& route, const json& reply) {
    for (auto it = bindings.made.rbegin(); it != bindings.made.rend(); ++it) {
      if ((*it)->answer(route, reply)) return true;
    }
    return false;
  }
  int connects() {
    int n = 0;
    for (const auto& b : bindings.made)
      n += b->connects;
    return n;
  }
  bool printed(const std::string& fragment) { return rt().console().contains(fragment); }

  testsupport::HttpTestServer http;
  engine::test::Driver driver;
  std::shared_ptr<netfakes::Recorder> rec = std::make_shared<netfakes::Recorder>();
  netfakes::Bindings bindings{rec, {}};
};

}  // namespace scenes_test
