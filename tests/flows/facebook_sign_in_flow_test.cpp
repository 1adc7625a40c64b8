// The Facebook link flow with the app's own sign-in handler and wrapper over the scripted
// Facebook plug-in, in the whole app against the stand-in server over loopback sockets.
#include <gtest/gtest.h>

#include <chrono>
#include <engine/core/Runtime.hpp>
#include <engine/plugins/Analytics.hpp>
#include <engine/plugins/providers/Facebook.hpp>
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
#include "scripts/authentication/facebookManager.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/loginClass.hpp"
#include "scripts/network/pomelo_client_class.hpp"
#include "support/LoopbackPeers.hpp"
#include "support/TempDir.hpp"

namespace {

using client::loginClass;
using client::loginClassModule;
using nlohmann::json;
using pictorio::server::Server;
using pictorio::server::StorageServer;

constexpr const char* kFacebookLogin = "connector.dataBaseHandler.facebookLogin";
constexpr const char* kFailed = "actn_failed_gustfbLogin";

class FacebookLinkFlow : public ::testing::Test {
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
    if (server) server->stop();
    storage.stop();
  }

  // Launches as a new guest with the Facebook plug-in scripted as given, and opens the link
  // panel once the main menu is up.
  loginClass& launch(const json& facebook) {
    client::resetGlobals();
    engine::RuntimeOptions o = engine::test::Driver::defaultOptions();
    o.dataDir = data.path();
    o.settings["server"] = "127.0.0.1:" + std::to_string(server->port());
    o.settings["storageUrl"] = storage.url();
    o.settings["providers"]["facebook"] = facebook;
    driver = std::make_unique<engine::test::Driver>(o);
    rt().console().setSink([](const std::string&) {});
    client::runEntryModule(rt());
    driver->advance(2000);
    driver->step();
    driver->step();
    EXPECT_TRUE(pump([&] { return client::currentSceneKey() == "MAINMENU_SCENE"; }));
    guest = profile().getUserID().value_or("");
    // The plug-in has loaded by now.
    EXPECT_TRUE(client::config->class_.require<client::facebookManager>("FACEBOOK_MANAGER")
                    .getFacebookPlugin());
    auto* module = dynamic_cast<loginClassModule*>(client::config->ui.find("LOGIN_CLASS"));
    client::LoginCreateOptions c;
    c.callingFrom = "endGameCalss";
    c.msg = "YOU MUST BE LOGGED IN TO CHAT WITH OTHER PLAYERS";
    module->create(c);
    auto popup = loginClassModule::getInstance();
    popup->loginPageFromEndGame(json::object());
    return *popup;
  }
  bool pressFacebook() {
    auto button = loginClass::fbLinkButton();
    if (!button) return false;
    const bool hit = driver->tap(*button);
    driver->step();
    return hit;
  }

  engine::Runtime& rt() { return driver->runtime(); }
  engine::providers::Facebook& plugin() { return rt().service<engine::providers::Facebook>(); }
  ProfileManager& profile() {
    return client::config->class_.require<ProfileManager>("PROFILE_MANAGER");
  }
  bool pump(const std::function<bool()>& done, double realMs = 8000) {
    return testsupport::pumpUntil(rt(), done, realMs);
  }
  void wait(double ms) {
    const double frame = 1000.0 / 30;
    for (double done = 0; done < ms; done += frame) {
      driver->advance(frame);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }
  std::vector<json> sent(const std::string& route) {
    std::vector<json> out;
    for (auto& r : server->received()) {
      if (r.route == route) out.push_back(r.body);
    }
    return out;
  }
  std::size_t failures() {
    return rt().service<engine::plugins::Analytics>().eventsNamed(kFailed).size();
  }
  std::size_t logins() { return plugin().count("login:email,user_friends"); }

  testsupport::TempDir data{"facebook-link-flow"};
  std::unique_ptr<Server> server;
  StorageServer storage;
  std::unique_ptr<engine::test::Driver> driver;
  std::string guest;
};

TEST_F(FacebookLinkFlow, TheGraphAnswerReachesTheServerAndANewAccountChoosesAName) {
  auto& popup =
      launch({{"answers",
               {{"request", {{"delayMs", 200}, {"data", {{"id", "2002"}, {"name", "Dee"}}}}}}}});
  ASSERT_TRUE(pressFacebook());
  ASSERT_TRUE(pump([&] { return !sent(kFacebookLogin).empty(); }));
  // The sign-in code: the handler's result plus the player's uid, push token and platform.
  const json code = sent(kFacebookLogin).back();
  EXPECT_EQ(code["sid"], "2002");
  EXPECT_EQ(code["username"], "Dee");
  EXPECT_EQ(code["loginType"], "f");
  EXPECT_EQ(code["uid"], guest);
  EXPECT_EQ(code["platform"], "android");
  ASSERT_TRUE(plugin().getCurrentAccessToken());
  EXPECT_EQ(code["fbToken"], *plugin().getCurrentAccessToken());
  EXPECT_EQ(logins(), 1u);
  ASSERT_TRUE(pump([&] { return popup.userNameField() != nullptr; }));
  EXPECT_EQ(failures(), 0u);
  for (const auto& line : rt().console().lines())
    EXPECT_EQ(line.find(*plugin().getCurrentAccessToken()), std::string::npos) << line;
}

TEST_F(FacebookLinkFlow, ACancelledLoginEndsInTheFailurePathAndIsRetriedOnce) {
  launch({{"answers", {{"login", {{"outcome", "cancel"}, {"delayMs", 300}}}}}});
  ASSERT_TRUE(pressFacebook());
  wait(400);
  EXPECT_EQ(failures(), 1u);
  wait(loginClass::kFacebookRetryMs + 500);
  EXPECT_EQ(logins(), 2u);
  EXPECT_EQ(failures(), 2u);
  EXPECT_TRUE(loginClass::fbLinkButtonEnabled());
  EXPECT_FALSE(profile().getFaceNGmailIsLive());
  EXPECT_EQ(plugin().count("request:me"), 0u);
  EXPECT_TRUE(sent(kFacebookLogin).empty());
}

TEST_F(FacebookLinkFlow, ALoginThatNeverAnswersEndsByTheWrappersTimeoutBeforeThePopupGivesUp) {
  static_assert(client::facebookManager::kLoginTimeoutMs + client::facebookManager::kTimeoutMs <
                loginClass::kProviderAnswerTimeoutMs);
  launch({{"queued", {{"login", json::array({"never"})}}}});
  ASSERT_TRUE(pressFacebook());
  wait(client::facebookManager::kTimeoutMs + 1000);
  EXPECT_EQ(failures(), 0u);  // an interactive login is not cut short
  wait(client::facebookManager::kLoginTimeoutMs);
  EXPECT_EQ(failures(), 1u);
  // The retry logs in again and this time gets through.
  ASSERT_TRUE(pump([&] { return !sent(kFacebookLogin).empty(); }, 15000));
  EXPECT_EQ(logins(), 2u);
  EXPECT_EQ(sent(kFacebookLogin).back().value("sid", ""), "1000001");
}

}  // namespace
