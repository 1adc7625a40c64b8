#pragma once

// The whole app against the stand-in server (game link and start-up files) over loopback: a new
// guest launched on a virtual clock up to the main menu, with what the account-popup flows need
// to drive it.

#include <gtest/gtest.h>

#include <chrono>
#include <engine/core/Runtime.hpp>
#include <engine/plugins/Analytics.hpp>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <testing/Driver.hpp>
#include <thread>
#include <vector>

#include "AppEntry.hpp"
#include "CustomConfig.hpp"
#include "Globals.hpp"
#include "pictorio_server/Server.hpp"
#include "pictorio_server/StorageServer.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/SceneModule.hpp"
#include "scripts/authentication/AuthHandler.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/loginClass.hpp"
#include "scripts/class/spinnerClass.hpp"
#include "scripts/network/pomelo_client_class.hpp"
#include "support/LoopbackPeers.hpp"
#include "support/TempDir.hpp"

namespace appflow {

using nlohmann::json;

// A provider sign-in the test answers by hand: every attempt waits for the test.
struct HandSignIn : client::Module, client::SignInHandler {
  struct Ask {
    client::SignInSuccess cb;
    client::SignInFailure eb;
  };
  std::vector<Ask> asked;
  void login(client::SignInSuccess cb, client::SignInFailure eb) override {
    asked.push_back({std::move(cb), std::move(eb)});
  }
  // The last attempt by default.
  void succeed(const json& result, std::size_t i = SIZE_MAX) {
    auto a = asked.at(i == SIZE_MAX ? asked.size() - 1 : i);
    a.cb(result);
  }
  void fail(std::size_t i = SIZE_MAX) {
    auto a = asked.at(i == SIZE_MAX ? asked.size() - 1 : i);
    a.eb(json());
  }
};

struct Launch {
  std::string platform = "android";
  std::string environment = "device";
  json settings = json::object();  // beside the server's addresses
  // Puts module factories in front of the module table before the app starts.
  std::function<void(client::ModuleLoader&)> overrides;
};

class AppFlowTest : public ::testing::Test {
 protected:
  explicit AppFlowTest(const char* dataName) : data(dataName) {}
  AppFlowTest(const char* dataName, const std::filesystem::path& dataBase)
      : data(dataName, dataBase) {}

  void SetUp() override {
    pomelo_client_class::setSources({});
    startServer(0);
    storage.start();
  }
  void TearDown() override {
    // A failed flow shows what the app printed, the one trace of what it was waiting on.
    if (HasFailure()) printConsoleTail(200);
    // Popups belong to the run: tear them down while it lives.
    if (driver) {
      if (auto p = client::loginClassModule::getInstance()) p->removeAll();
    }
    driver.reset();
    if (server) server->stop();
    storage.stop();
  }

  void printConsoleTail(std::size_t lines) const {
    std::size_t from = console.size();
    for (std::size_t n = 0; n <= lines && from > 0; ++n) {
      const std::size_t nl = console.rfind('\n', from - 1);
      from = nl == std::string::npos ? 0 : nl;
    }
    std::cerr << "---- the app's last console lines\n" << console.substr(from) << "----\n";
  }

  void startServer(std::uint16_t wanted) {
    pictorio::server::ServerOptions o = serverOptions;
    o.port = wanted;
    server = std::make_unique<pictorio::server::Server>(o);
    for (int attempt = 0; attempt < 100 && !server->listen(); ++attempt)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    server->start();
    port = server->port();
    ASSERT_NE(port, 0);
  }

  // A new guest on the main menu.
  void launch(const Launch& how = {}) {
    driver.reset();
    engine::RuntimeOptions o = engine::test::Driver::defaultOptions();
    o.dataDir = data.path();
    o.platform = how.platform;
    o.environment = how.environment;
    o.settings = how.settings.is_object() ? how.settings : json::object();
    o.settings["server"] = "127.0.0.1:" + std::to_string(port);
    o.settings["storageUrl"] = storage.url();
    driver = std::make_unique<engine::test::Driver>(o);
    rt().console().setSink([this](const std::string& line) { console += line + "\n"; });
    if (how.overrides) how.overrides(rt().service<client::AppState>().modules);
    client::runEntryModule(rt());
    driver->advance(2000);
    driver->step();
    driver->step();
    ASSERT_TRUE(pump([] { return client::currentSceneKey() == "MAINMENU_SCENE"; }));
    guest = profile().getUserID().value_or("");
    guestKey = profile().getsecretKey().value_or("");
    ASSERT_EQ(guest.rfind('G', 0), 0u) << guest;
  }

  // The panel host as a screen opens it for a guest, with its link buttons.
  std::shared_ptr<client::loginClass> openPanel(const json& options = json::object(),
                                                std::function<void()> cb = nullptr) {
    auto* module = dynamic_cast<client::loginClassModule*>(client::config->ui.find("LOGIN_CLASS"));
    EXPECT_TRUE(module);
    if (!module) return nullptr;
    client::LoginCreateOptions o;
    o.callingFrom = "endGameCalss";
    o.msg = "YOU MUST BE LOGGED IN TO CHAT WITH OTHER PLAYERS";
    o.cb = std::move(cb);
    module->create(o);
    auto popup = client::loginClassModule::getInstance();
    EXPECT_TRUE(popup);
    if (popup) popup->loginPageFromEndGame(options);
    return popup;
  }
  bool press(const std::shared_ptr<engine::display::Group>& button) {
    if (!button) return false;
    const bool hit = driver->tap(*button);
    driver->step();
    return hit;
  }

  engine::Runtime& rt() { return driver->runtime(); }
  // Real time is only a ceiling for a stuck flow: a loaded machine under the sanitizers may be
  // several times slower than a quiet one.
  bool pump(const std::function<bool()>& done, double realMs = 30000) {
    return testsupport::pumpUntil(rt(), done, realMs);
  }
  // For a wait on the server that a client time-out must not overtake.
  bool pumpStill(const std::function<bool()>& done, double realMs = 30000) {
    return testsupport::pumpUntilStill(rt(), done, realMs);
  }
  // Virtual time a frame at a time, letting the link's traffic through at each step.
  void wait(double ms) {
    const double frame = 1000.0 / 30;
    for (double done = 0; done < ms; done += frame) {
      driver->advance(frame);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  ProfileManager& profile() { return client::require<ProfileManager>(); }
  std::vector<json> sent(const std::string& route) {
    std::vector<json> out;
    for (auto& r : server->received()) {
      if (r.route == route) out.push_back(r.body);
    }
    return out;
  }
  std::vector<json> events(const std::string& name) {
    std::vector<json> out;
    for (const auto& e : rt().service<engine::plugins::Analytics>().eventsNamed(name))
      out.push_back(e.params);
    return out;
  }
  bool spinnerUp() {
    auto s = client::spinnerModule::get().getInstace();
    return s && s->getGroup() && s->getGroup()->exists();
  }

  testsupport::TempDir data;
  pictorio::server::ServerOptions serverOptions;  // the port is startServer's
  std::unique_ptr<pictorio::server::Server> server;
  std::uint16_t port = 0;
  pictorio::server::StorageServer storage;
  std::unique_ptr<engine::test::Driver> driver;
  std::string guest, guestKey;
  std::string console;
};

}  // namespace appflow
