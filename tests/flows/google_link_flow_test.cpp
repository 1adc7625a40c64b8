// The Google link button of the account popup through the app's own Google adapters and their
// provider stand-ins, against the stand-in server over loopback: a provider that fails, backs
// out, is still initialising or is missing ends the attempt with the panel usable again.
#include <gtest/gtest.h>

#include <chrono>
#include <engine/core/Runtime.hpp>
#include <memory>
#include <string>
#include <testing/Driver.hpp>
#include <thread>

#include "AppEntry.hpp"
#include "CustomConfig.hpp"
#include "Globals.hpp"
#include "pictorio_server/Server.hpp"
#include "pictorio_server/StorageServer.hpp"
#include "scripts/SceneModule.hpp"
#include "scripts/authentication/GoogleHandler.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/loginClass.hpp"
#include "scripts/class/spinnerClass.hpp"
#include "scripts/network/pomelo_client_class.hpp"
#include "support/LoopbackPeers.hpp"
#include "support/TempDir.hpp"

namespace {

using client::loginClass;
using client::loginClassModule;
using nlohmann::json;
using pictorio::server::Server;
using pictorio::server::StorageServer;

constexpr const char* kGoogleLogin = "connector.dataBaseHandler.googleLogin";

class GoogleLink : public ::testing::Test {
 protected:
  void SetUp() override {
    pomelo_client_class::setSources({});
    pictorio::server::ServerOptions o;
    server = std::make_unique<Server>(o);
    for (int attempt = 0; attempt < 100 && !server->listen(); ++attempt)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    server->start();
    ASSERT_NE(server->port(), 0);
    storage.start();
  }
  void TearDown() override {
    driver.reset();
    server->stop();
    storage.stop();
  }

  // Launches as a new guest on the platform, with the providers scripted as given, and waits for
  // the main menu.
  void launch(const char* platform, const json& providers = json::object()) {
    client::resetGlobals();
    engine::RuntimeOptions o = engine::test::Driver::defaultOptions();
    o.dataDir = data.path();
    o.platform = platform;
    o.settings["server"] = "127.0.0.1:" + std::to_string(server->port());
    o.settings["storageUrl"] = storage.url();
    o.settings["providers"] = providers;
    driver = std::make_unique<engine::test::Driver>(o);
    rt().console().setSink([](const std::string&) {});
    client::runEntryModule(rt());
    driver->advance(2000);
    driver->step();
    driver->step();
    ASSERT_TRUE(pump([&] { return client::currentSceneKey() == "MAINMENU_SCENE"; }));
    guest = profile().getUserID().value_or("");
    ASSERT_EQ(guest.rfind("G", 0), 0u) << guest;
  }
  void pressGoogle() {
    auto* module = dynamic_cast<loginClassModule*>(client::config->ui.find("LOGIN_CLASS"));
    ASSERT_TRUE(module);
    client::LoginCreateOptions o;
    o.callingFrom = "endGameCalss";
    o.msg = "YOU MUST BE LOGGED IN TO CHAT WITH OTHER PLAYERS";
    module->create(o);
    auto popup = loginClassModule::getInstance();
    ASSERT_TRUE(popup);
    popup->loginPageFromEndGame(json::object());
    auto button = loginClass::googleLinkButton();
    ASSERT_TRUE(button);
    ASSERT_TRUE(driver->tap(*button));
    driver->step();
  }

  engine::Runtime& rt() { return driver->runtime(); }
  bool pump(const std::function<bool()>& done, double realMs = 8000) {
    return testsupport::pumpUntil(rt(), done, realMs);
  }
  ProfileManager& profile() {
    return client::config->class_.require<ProfileManager>("PROFILE_MANAGER");
  }
  std::vector<json> sent(const std::string& route) {
    std::vector<json> out;
    for (auto& r : server->received()) {
      if (r.route == route) out.push_back(r.body);
    }
    return out;
  }
  // Virtual time a frame at a time, letting the link's traffic through.
  void wait(double ms) {
    const double frame = 1000.0 / 30;
    for (double done = 0; done < ms; done += frame) {
      driver->advance(frame);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }
  bool settled() {
    auto s = client::spinnerModule::get().getInstace();
    const bool spinner = s && s->getGroup() && s->getGroup()->exists();
    return loginClass::googleLinkButtonEnabled() && !profile().getFaceNGmailIsLive() && !spinner;
  }

  testsupport::TempDir data{"google-link-flow"};
  std::unique_ptr<Server> server;
  StorageServer storage;
  std::unique_ptr<engine::test::Driver> driver;
  std::string guest;
};

TEST_F(GoogleLink, ProvidersThatFailBackOutAreNotReadyOrMissingLeaveThePanelUsable) {
  struct Row {
    const char* platform;
    json providers;
    double wait;
  } rows[] = {
      {"android", {{"playGames", {{"answers", {{"login", "error"}}}}}}, 500},
      {"android", {{"playGames", {{"answers", {{"login", "cancel"}}}}}}, 0},
      {"android", {{"playGames", {{"absent", true}}}}, 0},
      {"android",
       {{"playGames", {{"answers", {{"init", "never"}}}}}},
       client::GoogleHandler::kNotReadyTimeoutMs + 500},
      {"ios", {{"googleSignIn", {{"answers", {{"signIn", "cancel"}}}}}}, 0},
      {"ios", {{"googleSignIn", {{"loadFails", true}}}}, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.platform) + " " + r.providers.dump());
    launch(r.platform, r.providers);
    pressGoogle();
    // Answers that come at once are in by the press's own frame; the rest must still wait.
    if (r.wait > 1000) {
      EXPECT_FALSE(settled());
    }
    wait(r.wait);
    EXPECT_TRUE(settled());
    EXPECT_TRUE(sent(kGoogleLogin).empty());
    EXPECT_EQ(profile().getUserID(), guest);
    driver.reset();
  }
}

}  // namespace
