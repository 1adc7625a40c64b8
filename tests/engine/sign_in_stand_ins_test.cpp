// The sign-in stand-ins: where each plug-in exists, the form of the secrets they hand out, and
// what they keep of each call.
#include <gtest/gtest.h>

#include <engine/plugins/providers/GameCenter.hpp>
#include <engine/plugins/providers/GoogleSignIn.hpp>
#include <engine/plugins/providers/PlayGames.hpp>
#include <testing/Driver.hpp>

namespace {

using engine::providers::Answer;
using nlohmann::json;

engine::RuntimeOptions on(const char* platform, const json& providers = json::object()) {
  auto o = engine::test::Driver::defaultOptions();
  o.platform = platform;
  o.settings["providers"] = providers;
  return o;
}

// Turns the std::runtime_error of a plug-in that cannot be loaded into false. An exception of
// another kind is not caught here and fails the test, so it cannot pass for an absent plug-in.
template <class P>
bool loads(engine::Runtime& rt) {
  try {
    rt.service<P>().load();
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

TEST(SignInStandIns, EachPlugInExistsOnItsPlatformUnlessScriptedAway) {
  struct Row {
    const char* platform;
    json providers;
    bool playGames, googleSignIn, gameCenter;
  } rows[] = {
      {"android", json::object(), true, false, false},
      {"ios", json::object(), false, true, true},
      {"android", {{"playGames", {{"absent", true}}}}, false, false, false},
      {"android", {{"playGames", {{"loadFails", true}}}}, false, false, false},
      {"ios",
       {{"googleSignIn", {{"loadFails", true}}}, {"gameCenter", {{"absent", true}}}},
       false,
       false,
       false},
  };
  // Platform and script travel in the options a driver is built from, so each row needs a driver
  // of its own.
  for (const auto& r : rows) {
    engine::test::Driver driver(on(r.platform, r.providers));
    auto& rt = driver.runtime();
    EXPECT_EQ(loads<engine::providers::PlayGames>(rt), r.playGames) << r.platform << r.providers;
    EXPECT_EQ(loads<engine::providers::GoogleSignIn>(rt), r.googleSignIn)
        << r.platform << r.providers;
    EXPECT_EQ(loads<engine::providers::GameCenter>(rt), r.gameCenter) << r.platform << r.providers;
  }
}

TEST(SignInStandIns, CodesAndTokensNameTheAccountAndStayOutOfTheRecord) {
  engine::test::Driver driver(on("android"));
  auto& pg = driver.runtime().service<engine::providers::PlayGames>();
  pg.load();
  std::vector<json> events;
  auto keep = [&](const json& e) { events.push_back(e); };
  pg.getServerAuthCode("srv", keep);  // not signed in yet
  pg.init(keep);
  driver.step();
  pg.login(true, keep);
  driver.step();
  // One queued answer is used up per call, in order: the empty object keeps the signed-in account,
  // the second swaps in "g-5", and the third makes the call fail.
  pg.script().queued["getServerAuthCode"] = {
      Answer::fromJson(json::object()), Answer::fromJson({{"data", {{"account", "g-5"}}}}),
      Answer::fromJson(
          {{"outcome", "error"}, {"errorMessage", "STATUS_CLIENT_RECONNECT_REQUIRED"}})};
  for (int i = 0; i < 3; ++i)
    pg.getServerAuthCode("srv", keep);
  driver.step();
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[0]["errorMessage"], "SIGN_IN_REQUIRED");
  // The number after the colon goes up with each code handed out. The request refused before
  // sign-in used none, so the first code ends in 1 and the next in 2.
  EXPECT_EQ(events[3]["code"], "g-1001:1");
  EXPECT_EQ(events[4]["code"], "g-5:2");
  EXPECT_FALSE(events[4].contains("account"));
  EXPECT_EQ(events[5],
            (json{{"isError", true}, {"errorMessage", "STATUS_CLIENT_RECONNECT_REQUIRED"}}));
  // The refused request is recorded too: 1 before sign-in plus 3 from the loop makes 4.
  EXPECT_EQ(pg.count("getServerAuthCode:srv"), 4u);
  for (const auto& c : pg.calls())
    EXPECT_EQ(c.find("g-"), std::string::npos) << c;

  engine::test::Driver ios(
      on("ios",
         {{"googleSignIn", {{"answers", {{"signIn", {{"data", {{"accessToken", "t0k"}}}}}}}}}}));
  auto& gs = ios.runtime().service<engine::providers::GoogleSignIn>();
  gs.load();
  gs.init();
  gs.signIn("client", std::string("server"), {"email", "profile"}, keep);
  ios.step();
  EXPECT_EQ(events.back()["accessToken"], "t0k");
  // Each call is recorded as its name and arguments joined by colons, with the scopes joined by
  // commas. The token from the answer does not appear.
  EXPECT_EQ(gs.calls(),
            (std::vector<std::string>{"load", "init", "signIn:client:server:email,profile"}));
}

}  // namespace
