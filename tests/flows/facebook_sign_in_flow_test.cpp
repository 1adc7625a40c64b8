// The Facebook link flow with the app's own sign-in handler and wrapper over the scripted
// Facebook plug-in, in the whole app against the stand-in server over loopback sockets.
#include <engine/plugins/providers/Facebook.hpp>

#include "app_flow_fixture.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/authentication/facebookManager.hpp"

namespace {

using client::loginClass;
using nlohmann::json;

constexpr const char* kFacebookLogin = "connector.dataBaseHandler.facebookLogin";
constexpr const char* kFailed = "actn_failed_gustfbLogin";

class FacebookLinkFlow : public appflow::AppFlowTest {
 protected:
  FacebookLinkFlow() : AppFlowTest("facebook-link-flow") {}

  // Launches as a new guest with the Facebook plug-in scripted as given, and opens the link
  // panel once the main menu is up.
  loginClass& launch(const json& facebook) {
    appflow::Launch how;
    how.settings["providers"]["facebook"] = facebook;
    AppFlowTest::launch(how);
    // The plug-in has loaded by now.
    EXPECT_TRUE(client::require<client::facebookManager>().getFacebookPlugin());
    auto popup = openPanel();
    if (!popup) throw std::runtime_error("no account popup");
    return *popup;
  }
  bool pressFacebook() { return press(loginClass::fbLinkButton()); }

  engine::providers::Facebook& plugin() { return rt().service<engine::providers::Facebook>(); }
  std::size_t failures() {
    return rt().service<engine::plugins::Analytics>().eventsNamed(kFailed).size();
  }
  std::size_t logins() { return plugin().count("login:email,user_friends"); }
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
