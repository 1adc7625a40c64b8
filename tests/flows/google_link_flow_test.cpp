// The Google link button of the account popup through the app's own Google adapters and their
// provider stand-ins, against the stand-in server over loopback: a provider that fails, backs
// out, is still initialising or is missing ends the attempt with the panel usable again.
#include "app_flow_fixture.hpp"
#include "scripts/authentication/GoogleHandler.hpp"

namespace {

using client::loginClass;
using nlohmann::json;

constexpr const char* kGoogleLogin = "connector.dataBaseHandler.googleLogin";

class GoogleLink : public appflow::AppFlowTest {
 protected:
  GoogleLink() : AppFlowTest("google-link-flow") {}

  // Launches as a new guest on the platform, with the providers scripted as given, and waits for
  // the main menu.
  void launch(const char* platform, const json& providers = json::object()) {
    appflow::Launch how;
    how.platform = platform;
    how.settings["providers"] = providers;
    AppFlowTest::launch(how);
  }
  void pressGoogle() {
    ASSERT_TRUE(openPanel());
    ASSERT_TRUE(press(loginClass::googleLinkButton()));
  }
  bool settled() {
    return loginClass::googleLinkButtonEnabled() && !profile().getFaceNGmailIsLive() &&
           !spinnerUp();
  }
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
