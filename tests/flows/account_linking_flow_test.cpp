// The account popup's link panel and its Facebook and Google link flows, in the whole app against
// the stand-in server (game link and start-up files) over loopback sockets. The providers are
// scripted sign-in handlers in place of the app's own.
#include <mutex>

#include "app_flow_fixture.hpp"
#include "pictorio_server/DataHandlerAccounts.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/network/PomeloNetworker.hpp"

namespace {

using client::loginClass;
using client::loginClassModule;
using nlohmann::json;

constexpr const char* kUpdateUid = "connector.entryHandler.updateUID";
constexpr const char* kDetails = "connector.dataBaseHandler.fetchDetailsNeedAtStart";
constexpr const char* kFacebookLogin = "connector.dataBaseHandler.facebookLogin";
constexpr const char* kGoogleLogin = "connector.dataBaseHandler.googleLogin";
constexpr const char* kAvatar = "connector.dataBaseHandler.changeCurrentavatar";
constexpr const char* kMessage = "YOU MUST BE LOGGED IN TO CHAT WITH OTHER PLAYERS";

// The iOS Google Sign-In, answered by the test.
struct ScriptedGoogleIos : client::Module, client::GoogleSignInIos {
  std::vector<std::pair<client::SignInSuccess, std::function<void()>>> asked;
  void init(client::SignInSuccess cb, std::function<void()> eb) override {
    asked.emplace_back(std::move(cb), std::move(eb));
  }
};

const json kFacebookResult = {
    {"sid", "1001"}, {"username", "Ann"}, {"fbToken", "fb-token"}, {"loginType", "f"}};

class AccountLinking : public appflow::AppFlowTest {
 protected:
  AccountLinking() : AppFlowTest("account-linking-flow") {}

  // Launches as a new guest and waits for the main menu. Without providers no sign-in handler is
  // registered at all.
  enum class Providers { Scripted, Absent, Own };
  void launch(Providers providers = Providers::Scripted, json settings = json::object(),
              const std::string& environment = "device", const std::string& platform = "android") {
    appflow::Launch how;
    how.platform = platform;
    how.environment = environment;
    how.settings = std::move(settings);
    how.overrides = [this, providers](client::ModuleLoader& modules) {
      if (providers == Providers::Scripted) {
        modules.override("scripts/authentication/FacebookHandler", [this] { return facebook; });
        modules.override("scripts/authentication/GoogleHandler", [this] { return google; });
        modules.override("scripts/authentication/GoogleManageriOS", [this] { return googleIos; });
      } else if (providers == Providers::Absent) {
        // A build without the provider handlers: their registry keys stay empty.
        for (const char* path :
             {"scripts/authentication/FacebookHandler", "scripts/authentication/GoogleHandler"}) {
          modules.override(path, []() -> std::shared_ptr<client::Module> {
            throw std::runtime_error("not in this build");
          });
        }
      }
    };
    AppFlowTest::launch(how);
  }

  PomeloNetworker& net() { return client::require<PomeloNetworker>(); }
  bool flag() { return profile().getFaceNGmailIsLive(); }
  bool buttonsEnabled() {
    return loginClass::fbLinkButtonEnabled() && loginClass::googleLinkButtonEnabled();
  }
  // A linked account that the stand-in already knows, with a chosen name and a level.
  json knownAccount(const std::string& googleCode, int level) {
    json reply;
    server->call([&](pictorio::server::State& s) {
      pictorio::server::data_handler::Context ctx{s.data, "", nullptr};
      reply = pictorio::server::data_handler::handle(kGoogleLogin, {{"code", googleCode}}, ctx);
      json& a = s.data["accounts"][reply["uid"].get<std::string>()];
      a["username"] = "known";
      a["profile"]["nametoview"] = "known";
      a["profile"]["level"] = level;
    });
    return reply;
  }
  // The conflict dialog names the linked account's level 3 and the device's level 7, in red.
  bool conflictShown() {
    auto previous = driver->findText(" lvl 3 ");
    auto current = driver->findText(" lvl 7");
    return previous && current && previous->exists() && current->exists();
  }
  // Types a name in the user-name step and presses OK.
  void chooseName(loginClass& p, const std::string& name) {
    ASSERT_TRUE(p.userNameField());
    p.userNameField()->paste(name);
    ASSERT_TRUE(p.okButton());
    driver->tap(*p.okButton());
    driver->step();
  }

  // Every request the client sent is answered before the test goes on: a request the stand-in
  // answers after all earlier ones on the link, again until no reply led to another request.
  void settle() {
    constexpr const char* kBarrier = "connector.testHandler.barrier";
    server->routes().add(kBarrier,
                         [](pictorio::server::Request&) -> std::optional<json> { return json{}; });
    for (int round = 0; round < 20; ++round) {
      const std::size_t before = server->received().size();
      auto answered = std::make_shared<bool>(false);
      net().request(kBarrier, json::object(), [answered](const json&) { *answered = true; });
      ASSERT_TRUE(pumpStill([answered] { return *answered; }));
      if (server->received().size() == before + 1) return;
    }
    FAIL() << "the client kept sending requests";
  }

  std::shared_ptr<appflow::HandSignIn> facebook = std::make_shared<appflow::HandSignIn>();
  std::shared_ptr<appflow::HandSignIn> google = std::make_shared<appflow::HandSignIn>();
  std::shared_ptr<ScriptedGoogleIos> googleIos = std::make_shared<ScriptedGoogleIos>();
};

TEST_F(AccountLinking, PanelShowsTheButtonsTheAccountCanUse) {
  launch();
  struct Row {
    const char* uid;
    const char* loginType;
    bool fb, google;
  } rows[] = {
      {"G100", "", true, true},    {"G100", "g", true, true},  {"P100", "g", true, false},
      {"P100", "f", false, false}, {"P100", "", false, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.uid) + " " + r.loginType);
    profile().setUserID(std::string(r.uid));
    profile().setloginType(*r.loginType ? std::optional<std::string>(r.loginType) : std::nullopt);
    auto p = openPanel();
    ASSERT_TRUE(loginClass::fbLinkButton() && loginClass::googleLinkButton());
    EXPECT_EQ(loginClass::fbLinkButton()->isVisible(), r.fb);
    EXPECT_EQ(loginClass::googleLinkButton()->isVisible(), r.google);
    auto message = driver->findText(kMessage);
    ASSERT_TRUE(message);
    EXPECT_LT(message->y(), loginClass::fbLinkButton()->y());
    EXPECT_TRUE(p->_loginGroupForEndGame.exists());
  }

  // The option fb: the Facebook button half a button lower, the message still above it, the
  // Google button where it was.
  profile().setUserID(std::string("P100"));
  profile().setloginType(std::string("g"));
  openPanel();
  const double fbY = loginClass::fbLinkButton()->y();
  const double googleY = loginClass::googleLinkButton()->y();
  const double gap = fbY - driver->findText(kMessage)->y();
  const double h = loginClass::fbLinkButton()->contentHeight();
  openPanel({{"fb", true}});
  EXPECT_DOUBLE_EQ(loginClass::fbLinkButton()->y(), fbY + h / 2);
  EXPECT_DOUBLE_EQ(loginClass::googleLinkButton()->y(), googleY);
  EXPECT_DOUBLE_EQ(loginClass::fbLinkButton()->y() - driver->findText(kMessage)->y(), gap);
}

TEST_F(AccountLinking, CloseButtonTearsThePopupDownAndCallsTheHost) {
  launch();
  int closed = 0;
  auto p = openPanel(json::object(), [&] { ++closed; });
  auto group = p->group();
  auto close = driver->findByName("scorecloseup");
  ASSERT_TRUE(close);
  ASSERT_TRUE(driver->tap(*close));
  driver->step();
  EXPECT_EQ(events("login_closeBtn").size(), 1u);
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(loginClassModule::getInstance());
  EXPECT_FALSE(group->exists());
}

TEST_F(AccountLinking, GuestLinksFacebookToANewAccountAndChoosesAName) {
  launch();
  const auto menuSet = net().currentCallbacks();
  auto p = openPanel();
  ASSERT_TRUE(press(loginClass::fbLinkButton()));
  EXPECT_EQ(events("login_gustFbBtn").size(), 1u);
  ASSERT_EQ(facebook->asked.size(), 1u);
  EXPECT_TRUE(flag());
  EXPECT_FALSE(buttonsEnabled());
  EXPECT_TRUE(spinnerUp());
  // While the sign-in is pending its own listener set is active.
  ASSERT_TRUE(p->pendingListeners());
  EXPECT_EQ(net().currentCallbacks(), p->pendingListeners());

  facebook->succeed(kFacebookResult);
  EXPECT_TRUE(buttonsEnabled());
  ASSERT_TRUE(pump([&] { return p->userNameField() != nullptr; }));
  auto body = sent(kFacebookLogin).at(0);
  EXPECT_EQ(body, (json{{"sid", "1001"},
                        {"username", "Ann"},
                        {"fbToken", "fb-token"},
                        {"loginType", "f"},
                        {"uid", guest},
                        {"notToken", profile().getNotificationToken()},
                        {"platform", "android"}}));
  const std::string linked = profile().getUserID().value_or("");
  EXPECT_EQ(linked.rfind('P', 0), 0u);
  EXPECT_EQ(sent(kUpdateUid).back(), (json{{"newUID", linked}, {"VCode", 1023}}));
  EXPECT_TRUE(profile().getsecretKey());
  EXPECT_EQ(profile().getloginType(), "f");
  EXPECT_FALSE(flag());
  // Facebook takes the panel away under the user-name step.
  EXPECT_FALSE(p->_loginGroupForEndGame.exists());
  // The key and the provider's token stay out of the log.
  EXPECT_EQ(console.find(*profile().getsecretKey()), std::string::npos);
  EXPECT_EQ(console.find("fb-token"), std::string::npos);

  const std::size_t details = sent(kDetails).size();
  chooseName(*p, "annie");
  ASSERT_TRUE(pump([&] { return !loginClassModule::getInstance(); }));
  EXPECT_EQ(profile().getUserName(), "annie");
  EXPECT_GT(sent(kDetails).size(), details);
  EXPECT_EQ(events("registered"), (std::vector<json>{{{"param", "fb"}}}));
  EXPECT_EQ(client::currentSceneKey(), "MAINMENU_SCENE");
  EXPECT_NE(net().currentCallbacks(), p->pendingListeners());
  (void)menuSet;
}

TEST_F(AccountLinking, GoogleToAKnownAccountSwitchesToIt) {
  launch();
  json known = knownAccount("alice:0", 3);
  profile().setLevel(1);
  auto p = openPanel();
  ASSERT_TRUE(press(loginClass::googleLinkButton()));
  EXPECT_EQ(events("login_gustGmailBtn").size(), 1u);
  ASSERT_EQ(google->asked.size(), 1u);
  const std::size_t details = sent(kDetails).size();
  google->succeed({{"code", "alice:7"}});
  ASSERT_TRUE(pump([&] { return !loginClassModule::getInstance(); }));
  EXPECT_EQ(sent(kGoogleLogin).at(0)["code"], "alice:7");
  EXPECT_EQ(sent(kUpdateUid).back()["newUID"], known["uid"]);
  EXPECT_EQ(profile().getUserID(), known["uid"].get<std::string>());
  EXPECT_EQ(profile().getsecretKey(), known["sK"].get<std::string>());
  EXPECT_EQ(profile().getloginType(), "g");
  EXPECT_EQ(events("actn_login"), (std::vector<json>{{{"param", "Gmail"}}}));
  EXPECT_GT(sent(kDetails).size(), details);
  EXPECT_EQ(sent(kDetails).back()["uid"], known["uid"]);
  EXPECT_FALSE(flag());
  (void)p;
}

TEST_F(AccountLinking, ALowerKnownLevelOpensTheConflictDialogWithBothLevels) {
  launch();
  json known = knownAccount("bob:0", 3);
  profile().setLevel(7);
  auto p = openPanel();
  std::weak_ptr<loginClass> popup = loginClassModule::getInstance();
  ASSERT_TRUE(press(loginClass::googleLinkButton()));
  google->succeed({{"code", "bob:1"}});
  ASSERT_TRUE(pump([&] { return !p->_loginGroupForEndGame.exists(); }));
  // Nothing is stored but the login type until the player decides.
  EXPECT_EQ(profile().getUserID(), guest);
  EXPECT_EQ(profile().getloginType(), "g");
  EXPECT_TRUE(sent(kUpdateUid).size() == 1u);  // the guest's own, at start-up
  EXPECT_TRUE(loginClassModule::getInstance());
  EXPECT_FALSE(flag());
  // The dialog names the linked account's level and the device's.
  EXPECT_TRUE(conflictShown());
}

TEST_F(AccountLinking, EqualOrHigherKnownLevelSwitchesAtOnce) {
  launch();
  json known = knownAccount("dora:0", 7);
  profile().setLevel(7);
  openPanel();
  ASSERT_TRUE(press(loginClass::googleLinkButton()));
  google->succeed({{"code", "dora:1"}});
  ASSERT_TRUE(pump([&] { return !loginClassModule::getInstance(); }));
  EXPECT_EQ(profile().getUserID(), known["uid"].get<std::string>());
}

TEST_F(AccountLinking, FacebookAddedToAGoogleAccountBecomesThePicture) {
  launch();
  // First a Google link to a new account, with its name.
  auto first = openPanel();
  ASSERT_TRUE(press(loginClass::googleLinkButton()));
  google->succeed({{"code", "erin:1"}});
  ASSERT_TRUE(pump([&] { return first->userNameField() != nullptr; }));
  // Google leaves the panel beneath the user-name step.
  EXPECT_TRUE(first->_loginGroupForEndGame.exists());
  chooseName(*first, "erin");
  ASSERT_TRUE(pump([&] { return !loginClassModule::getInstance(); }));
  EXPECT_EQ(events("registered"), (std::vector<json>{{{"param", "Gmail"}}}));
  const std::string linked = profile().getUserID().value_or("");
  ASSERT_EQ(profile().getloginType(), "g");

  // Then the own-picture avatar asks for Facebook: only that button is offered.
  openPanel({{"fb", true}});
  EXPECT_FALSE(loginClass::googleLinkButton()->isVisible());
  ASSERT_TRUE(press(loginClass::fbLinkButton()));
  facebook->succeed(kFacebookResult);
  ASSERT_TRUE(pump([&] { return !loginClassModule::getInstance(); }));
  EXPECT_EQ(profile().getUserID(), linked);
  EXPECT_EQ(profile().getloginType(), "f");
  const std::string picture = profile().getProfileURL().value_or("");
  EXPECT_EQ(picture.rfind("https://", 0), 0u) << picture;
  ASSERT_TRUE(pump([&] { return !sent(kAvatar).empty(); }));
  EXPECT_EQ(sent(kAvatar).back()["Aid"], "a26");
  EXPECT_FALSE(flag());
}

TEST_F(AccountLinking, FacebookFailureRetriesOncePerPanel) {
  launch();
  const auto menuSet = net().currentCallbacks();
  openPanel();
  ASSERT_TRUE(press(loginClass::fbLinkButton()));
  facebook->fail();
  EXPECT_EQ(events("actn_failed_gustfbLogin").size(), 1u);
  // The retry: flag on again, and after 5000 ms the provider is asked again and the buttons
  // come back without a spinner.
  EXPECT_TRUE(flag());
  EXPECT_FALSE(buttonsEnabled());
  wait(loginClass::kFacebookRetryMs + 100);
  ASSERT_EQ(facebook->asked.size(), 2u);
  EXPECT_TRUE(buttonsEnabled());
  EXPECT_FALSE(spinnerUp());
  facebook->fail();
  EXPECT_EQ(events("actn_failed_gustfbLogin").size(), 2u);
  EXPECT_FALSE(flag());
  EXPECT_TRUE(buttonsEnabled());
  EXPECT_EQ(net().currentCallbacks(), menuSet);
  wait(loginClass::kFacebookRetryMs + 100);
  EXPECT_EQ(facebook->asked.size(), 2u);
  // A later press on the same panel gets no retry; a late answer of the first attempt is dropped.
  ASSERT_TRUE(press(loginClass::fbLinkButton()));
  facebook->fail();
  EXPECT_FALSE(flag());
  EXPECT_TRUE(buttonsEnabled());
  facebook->succeed(kFacebookResult, 0);
  wait(loginClass::kFacebookRetryMs + 100);
  EXPECT_EQ(facebook->asked.size(), 3u);
  EXPECT_TRUE(sent(kFacebookLogin).empty());
}

TEST_F(AccountLinking, GoogleFailureAndSilentProvidersEndInTheFailurePath) {
  launch();
  const auto menuSet = net().currentCallbacks();
  auto p = openPanel();
  // Cancelled: no retry.
  ASSERT_TRUE(press(loginClass::googleLinkButton()));
  google->fail();
  EXPECT_EQ(events("actn_faild_gustGmailLogin").size(), 1u);
  EXPECT_FALSE(flag());
  EXPECT_TRUE(buttonsEnabled());
  EXPECT_FALSE(spinnerUp());
  EXPECT_EQ(net().currentCallbacks(), menuSet);
  wait(loginClass::kFacebookRetryMs + 100);
  EXPECT_EQ(google->asked.size(), 1u);

  // A provider that never answers: after the time-out, the same.
  ASSERT_TRUE(press(loginClass::googleLinkButton()));
  EXPECT_EQ(net().currentCallbacks(), p->pendingListeners());
  wait(loginClass::kProviderAnswerTimeoutMs + 100);
  EXPECT_EQ(events("actn_faild_gustGmailLogin").size(), 2u);
  EXPECT_FALSE(flag());
  EXPECT_TRUE(buttonsEnabled());
  EXPECT_FALSE(spinnerUp());
  EXPECT_EQ(net().currentCallbacks(), menuSet);
  // Its late answer completes nothing.
  google->succeed({{"code", "late:1"}});
  testsupport::pumpFor(rt(), 200);
  EXPECT_TRUE(sent(kGoogleLogin).empty());
}

TEST_F(AccountLinking, AbsentProvidersEndInTheFailurePath) {
  launch(Providers::Absent);
  openPanel();
  ASSERT_TRUE(press(loginClass::googleLinkButton()));
  EXPECT_FALSE(flag());
  EXPECT_TRUE(buttonsEnabled());
  EXPECT_FALSE(spinnerUp());
  ASSERT_TRUE(press(loginClass::fbLinkButton()));
  wait(loginClass::kFacebookRetryMs + 100);
  EXPECT_EQ(events("actn_failed_gustfbLogin").size(), 2u);
  EXPECT_FALSE(flag());
  EXPECT_TRUE(buttonsEnabled());
  EXPECT_FALSE(spinnerUp());
  EXPECT_NE(console.find("no Facebook sign-in"), std::string::npos);
}

TEST_F(AccountLinking, AServerThatNeverAnswersEndsInTheFailurePath) {
  launch();
  const auto menuSet = net().currentCallbacks();
  server->setDelay(kGoogleLogin, -1);
  openPanel();
  ASSERT_TRUE(press(loginClass::googleLinkButton()));
  google->succeed({{"code", "silent:1"}});
  ASSERT_TRUE(pump([&] { return !sent(kGoogleLogin).empty(); }));
  EXPECT_TRUE(spinnerUp());
  wait(loginClass::kServerReplyTimeoutMs + 100);
  EXPECT_FALSE(flag());
  EXPECT_TRUE(buttonsEnabled());
  EXPECT_FALSE(spinnerUp());
  EXPECT_EQ(net().currentCallbacks(), menuSet);
  EXPECT_EQ(profile().getUserID(), guest);
  EXPECT_FALSE(profile().getloginType());
}

TEST_F(AccountLinking, ARefusedSignInStoresNoLoginType) {
  launch();
  openPanel();
  ASSERT_TRUE(press(loginClass::googleLinkButton()));
  google->succeed({{"code", ":no-account"}});
  ASSERT_TRUE(pump([&] { return !spinnerUp(); }));
  EXPECT_FALSE(profile().getloginType());
  EXPECT_EQ(profile().getUserID(), guest);
  EXPECT_FALSE(flag());
  EXPECT_TRUE(loginClassModule::getInstance());
}

TEST_F(AccountLinking, TeardownGivesTheScreensListenersBack) {
  launch();
  const auto menuSet = net().currentCallbacks();
  auto p = openPanel();
  ASSERT_TRUE(press(loginClass::fbLinkButton()));
  EXPECT_EQ(net().currentCallbacks(), p->pendingListeners());
  p->removeAll();
  EXPECT_EQ(net().currentCallbacks(), menuSet);
  EXPECT_FALSE(flag());
}

TEST_F(AccountLinking, ALostLinkReconnectsAndTheRejoinRunsThePendingFlowAgain) {
  launch();
  auto p = openPanel();
  ASSERT_TRUE(press(loginClass::googleLinkButton()));
  ASSERT_EQ(google->asked.size(), 1u);
  ASSERT_TRUE(flag());

  server->stop();
  server.reset();
  ASSERT_TRUE(pump([&] { return !net().isConnected(); }));
  testsupport::pumpFor(rt(), 150);
  startServer(port);
  // Back without the connection-lost notice; the rejoin asks the provider again.
  ASSERT_TRUE(pump([&] { return google->asked.size() == 2u; }, 15000));
  EXPECT_TRUE(net().isConnected());
  EXPECT_EQ(net().currentCallbacks(), p->pendingListeners());
  EXPECT_FALSE(driver->findText("Oops! Connection Lost."));
  EXPECT_TRUE(flag());

  // The first attempt's answer is dropped; the second goes on to the new account.
  google->succeed({{"code", "old:1"}}, 0);
  google->succeed({{"code", "fresh:1"}}, 1);
  ASSERT_TRUE(pump([&] { return p->userNameField() != nullptr; }));
  ASSERT_EQ(sent(kGoogleLogin).size(), 1u);
  EXPECT_EQ(sent(kGoogleLogin)[0]["code"], "fresh:1");
}

TEST_F(AccountLinking, SimulatorSendsTheFixedCodeOnlyWhenTheBuildHasOne) {
  launch(Providers::Scripted, json::object(), "simulator");
  openPanel();
  ASSERT_TRUE(press(loginClass::fbLinkButton()));
  EXPECT_TRUE(facebook->asked.empty());
  EXPECT_NE(console.find("no simulator Facebook code"), std::string::npos);
  EXPECT_FALSE(flag());
  EXPECT_TRUE(buttonsEnabled());
  EXPECT_FALSE(spinnerUp());

  launch(Providers::Scripted, {{loginClass::kSimulatorFacebookCodeSetting, "dev-code"}},
         "simulator");
  auto p = openPanel();
  ASSERT_TRUE(press(loginClass::fbLinkButton()));
  ASSERT_TRUE(pump([&] { return p->userNameField() != nullptr; }));
  EXPECT_TRUE(facebook->asked.empty());
  EXPECT_EQ(sent(kFacebookLogin).at(0), (json{{"code", "dev-code"},
                                              {"uid", guest},
                                              {"notToken", profile().getNotificationToken()},
                                              {"platform", "android"},
                                              {"isS", true}}));
  EXPECT_EQ(console.find("dev-code"), std::string::npos);
}

TEST_F(AccountLinking, ReplyCasesAreExclusive) {
  launch();
  json known = knownAccount("gail:0", 3);
  // The device's level 7 is the guest's level on the server too, so the level map's own refresh
  // (it asks the server whenever the menu comes back) agrees with it.
  bool guestKnown = false;
  server->call([&](pictorio::server::State& s) {
    json& accounts = s.data["accounts"];
    guestKnown = accounts.contains(guest);
    if (guestKnown) accounts[guest]["profile"]["level"] = 7;
  });
  ASSERT_TRUE(guestKnown);
  struct Row {
    const char* what;
    json reply;  // "UID"/"KEY": the known account's
    bool nameStep, conflict, switched;
  } rows[] = {
      {"new account with a level", {{"askUsername", true}, {"level", 3}}, true, false, false},
      {"known, lower level", {{"isPresent", true}, {"level", 3}}, false, true, false},
      {"known, higher level", {{"isPresent", true}, {"level", 9}}, false, false, true},
      {"level without an account", {{"level", 1}, {"uid", nullptr}}, false, false, false},
      {"error", {{"error", "refused"}, {"isPresent", true}}, false, false, false},
      {"none of the cases", json::object(), false, false, false},
  };
  // Read on the server's thread: set under the lock, copied out under it.
  std::mutex nextLock;
  json next;
  server->routes().add(kGoogleLogin,
                       [&next, &nextLock](pictorio::server::Request&) -> std::optional<json> {
                         std::lock_guard lock(nextLock);
                         return next;
                       });
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    json reply = r.reply;
    if (!reply.contains("uid")) reply["uid"] = known["uid"];
    if (reply["uid"].is_null()) reply.erase("uid");
    reply["sK"] = known["sK"];
    {
      std::lock_guard lock(nextLock);
      next = reply;
    }
    // The device is the guest again, key included: a row that switched accounts left the other
    // account's key, and any later request would be refused with it.
    profile().setUserID(guest);
    profile().setsecretKey(guestKey);
    profile().setloginType(std::nullopt);
    profile().setLevel(7);
    console.clear();
    const std::size_t switches = sent(kUpdateUid).size();
    auto p = openPanel();
    ASSERT_TRUE(press(loginClass::googleLinkButton()));
    google->succeed({{"code", "gail:1"}});
    // The clock stays while the server answers, so the sign-in's time-out cannot overtake it.
    ASSERT_TRUE(pumpStill([&] { return !p->_spinnerObj; }));
    if (r.nameStep || r.switched) {
      EXPECT_TRUE(pumpStill([&] { return sent(kUpdateUid).size() > switches; }));
    }
    testsupport::pumpFor(rt(), 100);
    EXPECT_EQ(conflictShown(), r.conflict);
    if (r.conflict) {
      EXPECT_FALSE(p->_loginGroupForEndGame.exists());
    }
    EXPECT_EQ(p->userNameField() != nullptr, r.nameStep);
    EXPECT_EQ(sent(kUpdateUid).size() > switches, r.nameStep || r.switched);
    const bool linked = r.nameStep || r.conflict || r.switched;
    EXPECT_EQ(profile().getloginType().has_value(), linked);
    EXPECT_FALSE(flag());
    if (auto live = loginClassModule::getInstance()) live->removeAll();
    testsupport::pumpFor(rt(), 100);
    // What this row started (the details fetch after a switch) must not answer into the next.
    settle();
    EXPECT_EQ(console.find("rejected the per-user key"), std::string::npos);
  }
}

TEST_F(AccountLinking, GoogleOnIosSendsTheAccessToken) {
  launch(Providers::Scripted, json::object(), "device", "ios");
  auto p = openPanel();
  ASSERT_TRUE(press(loginClass::googleLinkButton()));
  ASSERT_EQ(googleIos->asked.size(), 1u);
  EXPECT_TRUE(google->asked.empty());
  googleIos->asked[0].first({{"accessToken", "ivy:token"}, {"idToken", "other"}});
  ASSERT_TRUE(pump([&] { return p->userNameField() != nullptr; }));
  EXPECT_EQ(sent(kGoogleLogin).at(0), (json{{"code", true},
                                            {"gToken", "ivy:token"},
                                            {"uid", guest},
                                            {"notToken", profile().getNotificationToken()},
                                            {"platform", "ios"}}));
  EXPECT_EQ(console.find("ivy:token"), std::string::npos);
}

TEST_F(AccountLinking, BackgroundHostAndFirstRunPageRunTheFlowsWithTheirOwnButtons) {
  launch();
  const auto menuSet = net().currentCallbacks();
  auto* module = dynamic_cast<loginClassModule*>(client::config->ui.find("LOGIN_CLASS"));
  ASSERT_TRUE(module);
  client::LoginCreateOptions o;
  o.callingFrom = "backGroundClass";
  int closed = 0;
  o.cb = [&] { ++closed; };
  module->create(o);
  auto popup = loginClassModule::getInstance();
  ASSERT_TRUE(popup && popup->_loginGroupForPopup.exists());
  popup->loginPopUp();
  auto buttons = popup->popupButtons();
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_LT(buttons[0]->y(), buttons[1]->y());  // Google above Facebook
  ASSERT_TRUE(press(buttons[0]));
  ASSERT_EQ(google->asked.size(), 1u);
  // No listener set of its own and no outside-activity flag.
  EXPECT_EQ(net().currentCallbacks(), menuSet);
  EXPECT_FALSE(flag());
  ASSERT_TRUE(press(buttons[1]));  // disabled while Google runs
  EXPECT_TRUE(facebook->asked.empty());
  google->fail();
  ASSERT_TRUE(press(buttons[1]));
  EXPECT_EQ(facebook->asked.size(), 1u);
  // Its one retry, after which the buttons and the close button are usable again.
  facebook->fail();
  wait(loginClass::kFacebookRetryMs + 100);
  ASSERT_EQ(facebook->asked.size(), 2u);
  facebook->fail();
  EXPECT_FALSE(spinnerUp());
  auto close = driver->findByName("scorecloseup");
  ASSERT_TRUE(close);
  ASSERT_TRUE(driver->tap(*close));
  driver->step();
  EXPECT_FALSE(loginClassModule::getInstance());
  EXPECT_EQ(closed, 0);
  EXPECT_TRUE(events("login_closeBtn").empty());

  // The first-run page for a guest: no guest button; its Google flow has its own events.
  o.callingFrom = "endGameCalss";
  module->create(o);
  popup = loginClassModule::getInstance();
  popup->loginPage();
  EXPECT_EQ(events("action_loginPage").size(), 1u);
  auto page = popup->pageButtons();
  ASSERT_EQ(page.size(), 3u);
  EXPECT_TRUE(page[0]->isVisible() && page[1]->isVisible());
  EXPECT_FALSE(page[2]->isVisible());
  ASSERT_TRUE(press(page[1]));
  EXPECT_EQ(events("login_gmailBtn").size(), 1u);
  google->fail();
  EXPECT_EQ(events("actn_failed_GamilLogin").size(), 1u);
  EXPECT_FALSE(flag());
}

// ---- through the app's own Google adapters over the scripted Play Games and Google Sign-In

TEST_F(AccountLinking, PlayGamesCodeLinksANewAccountThenAKnownOne) {
  json known;
  json providers;
  providers["playGames"]["queued"]["getServerAuthCode"] =
      json::array({{{"data", {{"account", "hank"}}}}, {{"data", {{"account", "ivan"}}}}});
  launch(Providers::Own, {{"providers", providers}});
  known = knownAccount("ivan:0", 1);
  profile().setLevel(1);
  auto p = openPanel();
  ASSERT_TRUE(press(loginClass::googleLinkButton()));
  ASSERT_TRUE(pump([&] { return p->userNameField() != nullptr; }));
  const std::string code = sent(kGoogleLogin).at(0)["code"];
  EXPECT_EQ(code.rfind("hank:", 0), 0u);
  EXPECT_EQ(console.find(code), std::string::npos);
  const std::string hank = profile().getUserID().value_or("");
  EXPECT_EQ(hank.rfind('P', 0), 0u);
  EXPECT_FALSE(flag());
  p->removeAll();

  // Back to the guest, the next sign-in brings a known account: a switch.
  profile().setUserID(guest);
  profile().setloginType(std::nullopt);
  openPanel();
  ASSERT_TRUE(press(loginClass::googleLinkButton()));
  ASSERT_TRUE(pump([&] { return !loginClassModule::getInstance(); }));
  EXPECT_EQ(profile().getUserID(), known["uid"].get<std::string>());
  EXPECT_EQ(profile().getloginType(), "g");
}

TEST_F(AccountLinking, PlayGamesFailuresEndInTheFailurePath) {
  struct Row {
    const char* what;
    json answer;
    double waitMs;
  } rows[] = {
      {"error", {{"outcome", "error"}, {"errorMessage", "SIGN_IN_FAILED"}}, 3000},
      {"never", {{"outcome", "never"}}, loginClass::kProviderAnswerTimeoutMs + 100},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    json providers;
    providers["playGames"]["answers"]["getServerAuthCode"] = r.answer;
    launch(Providers::Own, {{"providers", providers}});
    const auto menuSet = net().currentCallbacks();
    openPanel();
    ASSERT_TRUE(press(loginClass::googleLinkButton()));
    EXPECT_TRUE(flag());
    wait(r.waitMs);
    EXPECT_FALSE(flag());
    EXPECT_TRUE(buttonsEnabled());
    EXPECT_FALSE(spinnerUp());
    EXPECT_EQ(net().currentCallbacks(), menuSet);
    EXPECT_EQ(events("actn_faild_gustGmailLogin").size(), 1u);
    EXPECT_TRUE(sent(kGoogleLogin).empty());
  }
}

TEST_F(AccountLinking, GoogleSignInOnIosSendsItsAccessToken) {
  json providers;
  providers["googleSignIn"]["answers"]["signIn"] = {{"data", {{"account", "jill"}}}};
  launch(Providers::Own, {{"providers", providers}}, "device", "ios");
  auto p = openPanel();
  ASSERT_TRUE(press(loginClass::googleLinkButton()));
  ASSERT_TRUE(pump([&] { return p->userNameField() != nullptr; }));
  auto body = sent(kGoogleLogin).at(0);
  EXPECT_EQ(body["code"], true);
  EXPECT_EQ(body["gToken"].get<std::string>().rfind("jill:", 0), 0u);
  EXPECT_EQ(body["platform"], "ios");
}

}  // namespace
