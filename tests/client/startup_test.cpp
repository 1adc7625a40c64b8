/*
 * Drives the app's start-up on a headless runtime with a simulated clock: the splash, a wait of
 * 2000 ms, the libraries, the services, then the loading scene. Replacement modules are registered
 * before the entry module runs, and fake scenes and screens append to logs that the tests compare
 * as whole lists, so order counts as well as content. Later tests begin from a finished start-up
 * and check how errors are caught and reported, what the back key closes and in which order, and
 * what a push notification changes. Run options that start-up depends on must be set before
 * start().
 */
#include <gtest/gtest.h>

#include <engine/display/Display.hpp>
#include <engine/display/DisplayObject.hpp>
#include <engine/input/Input.hpp>
#include <engine/notify/Notifications.hpp>
#include <engine/plugins/Analytics.hpp>
#include <engine/system/System.hpp>
#include <map>
#include <stdexcept>
#include <testing/Driver.hpp>

#include "AppEntry.hpp"
#include "CustomConfig.hpp"
#include "Globals.hpp"
#include "MainModule.hpp"
#include "back_key_fakes.hpp"
#include "libs/libs.hpp"
#include "scripts/Firebase.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/SceneModule.hpp"
#include "scripts/class/ProfileManager.hpp"
#include "scripts/class/popUpDecider.hpp"
#include "scripts/class/popupuiClass.hpp"
#include "scripts/custom_main.hpp"
#include "scripts/paths.hpp"

namespace {

using nlohmann::json;

// An empty module, so that the load-order test observes the loader and not the work of real
// services.
struct Service : client::Module {};

// A scene that records its phases into the shared log.
struct RecordingScene : engine::scene::Scene {
  explicit RecordingScene(std::vector<std::string>& log, std::string name)
      : log_(log), name_(std::move(name)) {}
  void create(const engine::scene::SceneEvent&) override { log_.push_back(name_ + ".create"); }
  void destroy(const engine::scene::SceneEvent&) override { log_.push_back(name_ + ".destroy"); }
  std::vector<std::string>& log_;
  std::string name_;
};

class StartUp : public ::testing::Test {
 protected:
  // Both scenes are replaced before start-up runs, so scene changes appear in log as LOADING or
  // MENU lines. The empty sink swallows the output, while the console still keeps its lines for
  // printedFragment.
  StartUp() {
    rt().console().setSink([](const std::string&) {});
    state().modules.override("scripts/scenes/LoadingScene", sceneModule("LOADING"));
    state().modules.override("scripts/scenes/MainmenuScene", sceneModule("MENU"));
  }
  engine::Runtime& rt() { return driver.runtime(); }
  client::AppState& state() { return rt().service<client::AppState>(); }
  // Two factories, one inside the other: the outer makes the module, the inner makes a scene for
  // that module. Both copy the name, because the parameter is gone by the time they run.
  client::ModuleFactory sceneModule(std::string name) {
    return [this, name] {
      return std::make_shared<client::SceneModule>(
          [this, name] { return std::make_unique<RecordingScene>(log, name); });
    };
  }
  bool printedFragment(const std::string& f) { return rt().console().contains(f); }
  std::string currentScene() { return driver.scenes().getSceneName("current"); }
  engine::plugins::Analytics& analytics() { return rt().service<engine::plugins::Analytics>(); }
  // Call it after start(), when the Firebase service has been loaded. Tests that count reported
  // errors need it before the error is thrown.
  void startAnalytics() {
    auto& a = client::require<client::Firebase>();
    a.initFireBaseanalytics();
    a.initFaceBookanalytics();
    a.initFlurryanalytics();
  }
  // The entry module puts up the splash and the rest follows 2000 ms later, so this advance
  // carries start-up through its loading. Tests that look at the first scene step one more frame.
  void start() {
    client::runEntryModule(rt());
    driver.advance(2000);
  }
  std::size_t unhandledEvents() { return analytics().eventsNamed("unhandledError").size(); }

  engine::test::Driver driver;
  std::vector<std::string> log;
};

// Each library and service is replaced by a factory that notes the state of the registries when it
// is called. The load order is then read from those snapshots.
TEST_F(StartUp, OrderAndWhatEachServiceSeesWhileItLoads) {
  // Taken inside a service's factory, before that service is in the registry. The braces in the
  // push_back below fill the members by position, so both orders must stay the same.
  struct Seen {
    std::vector<std::string> services;
    std::size_t screens, libraries;
    std::optional<int> loggerLevel;
    bool textSet, versionSet;
  };
  std::vector<Seen> seen;
  std::vector<std::size_t> libsSeenByLibs;
  for (const auto& e : client::libs::NAMES) {
    state().modules.override(std::string(client::libs::kLibFolder) + e.path, [&] {
      libsSeenByLibs.push_back(client::config->libs.size());
      return std::make_shared<Service>();
    });
  }
  for (const auto& e : client::paths::_CLASS) {
    state().modules.override(e.path, [&] {
      auto& c = *client::config;
      seen.push_back({c.class_.keys(), c.ui.size(), c.libs.size(),
                      client::Logger::active() ? client::Logger::active()->levelId() : std::nullopt,
                      !c.text.empty(), client::run().APP_VERSION_CODE != 0});
      return std::make_shared<Service>();
    });
  }
  auto& notifications = rt().service<engine::notify::Notifications>();
  client::runEntryModule(rt());
  // The splash at once, and nothing else for 2000 ms.
  auto splash = client::run().splashScreen.lock();
  ASSERT_TRUE(splash);
  auto& display = driver.display();
  EXPECT_DOUBLE_EQ(splash->x(), display.contentWidth() / 2);
  EXPECT_DOUBLE_EQ(splash->y(), display.contentHeight() / 2);
  EXPECT_EQ(client::run().keyVerCode, 0);
  EXPECT_FALSE(client::mandateUpdate);
  EXPECT_TRUE(client::optionalUpdate);
  EXPECT_FALSE(client::developerMode);
  // Stops 10 ms short of the 2000: no configuration, no push registration and no scene exist yet.
  // The next advance of 10 ms brings them on.
  driver.advance(1990);
  EXPECT_EQ(client::config, nullptr);
  EXPECT_EQ(notifications.registrationCount(), 0);
  EXPECT_TRUE(log.empty());

  driver.advance(10);
  EXPECT_EQ(notifications.registrationCount(), 1);
  ASSERT_NE(client::config, nullptr);
  ASSERT_EQ(seen.size(), 23u);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // Snapshot i finds exactly i services: the first sees none and the last of the 23 sees 22.
    // Services are thus registered one by one, in order, with none left out.
    EXPECT_EQ(seen[i].services.size(), i);
    EXPECT_EQ(seen[i].screens, 37u);   // published before the first service
    EXPECT_EQ(seen[i].libraries, 6u);  // every library before any service
    EXPECT_EQ(seen[i].loggerLevel, client::Logger::DEFAULT);
    EXPECT_TRUE(seen[i].textSet);
    EXPECT_FALSE(seen[i].versionSet);  // only the main start-up module sets it
  }
  EXPECT_EQ(libsSeenByLibs, std::vector<std::size_t>(6, 0));  // no registry while libraries load
  EXPECT_FALSE(client::logger.logEnabled());                  // the global logger is mute
  EXPECT_EQ(client::run().APP_VERSION_CODE, 1023);
  auto& system = rt().service<engine::system::System>();
  EXPECT_FALSE(system.idleTimer());
  EXPECT_EQ(system.statusBar(), "hidden");
  EXPECT_EQ(display.defaultTextureFilter(), "nearest");
  // The loading scene is created by this frame, so log is compared only after it.
  driver.step();
  EXPECT_EQ(log, std::vector<std::string>{"LOADING.create"});
  EXPECT_EQ(currentScene(), "scripts/scenes/LoadingScene");
  EXPECT_TRUE(printedFragment(" Loaded class:  scripts/network/ReconnectionClass"));
}

// Breaks start-up in three places at once: a service and a library whose factories throw different
// exception types, and a scene with no module. Each leaves a warning, and the remaining modules
// still load.
TEST_F(StartUp, ThrowingOrMissingModulesLeaveKeysAbsentAndStartUpGoesOn) {
  state().modules.override("scripts/class/dbDealer", []() -> std::shared_ptr<client::Module> {
    throw std::runtime_error("cannot build");
  });
  state().modules.override(
      "libs/custom_libs/AudioManager",
      []() -> std::shared_ptr<client::Module> { throw std::logic_error("x"); });
  // A null factory makes the path behave like a module that does not exist.
  state().modules.override("scripts/scenes/LoadingScene", nullptr);  // not there yet
  start();
  driver.step();
  // The warning carries the service's key followed by the exception's text; for a library it
  // carries the name instead of the key.
  EXPECT_TRUE(
      printedFragment(" WARNING : Class could not be loaded :  DATABASE_HANDLER cannot build"));
  EXPECT_TRUE(printedFragment(" WARNING : Lib could not be loaded :  AudioManager x"));
  EXPECT_FALSE(client::config->class_.has("DATABASE_HANDLER"));
  EXPECT_FALSE(client::config->libs.has("AUDIO_MANAGER"));
  EXPECT_TRUE(client::config->class_.has("FIREBASE_ANALYTICS"));
  EXPECT_TRUE(client::config->class_.has("SYSTEM_EVENT_HANDLER"));
  EXPECT_EQ(client::run().APP_VERSION_CODE, 1023);
  // No loading scene yet: start-up stops at the splash, with a line saying why.
  EXPECT_TRUE(printedFragment("WARNING : Class could not be loaded :  LOADING_SCENE"));
  EXPECT_TRUE(printedFragment("Scene could not be opened : LOADING_SCENE"));
  EXPECT_EQ(currentScene(), "");
  // The weak pointer still locks, so the splash is on display and has not been taken down for a
  // scene that never came.
  EXPECT_TRUE(client::run().splashScreen.lock());
  driver.advance(1000);
  EXPECT_FALSE(rt().quitting());
}

TEST_F(StartUp, MissingSplashImageIsLoggedNotFatal) {
  // Points the resources at a folder without BG.png, before the entry module looks for it.
  rt().mutableOptions().resourceDir = driver.dataDir() / "empty";
  start();
  EXPECT_FALSE(client::run().splashScreen.lock());
  EXPECT_TRUE(printedFragment("splash image BG.png is missing"));
  EXPECT_NE(client::config, nullptr);
}

TEST_F(StartUp, ErrorInTheLoadingSceneIsReportedAndChangesNoScene) {
  start();
  startAnalytics();
  driver.step();
  // Thrown in a timer callback, so it reaches the error handler through the runtime's guard and
  // not through the test. The 40 ms below leave time for the 10 ms delay.
  rt().timers().performWithDelay(
      10, [](const engine::TimerEvent&) { throw std::runtime_error("boom"); });
  driver.advance(40);
  ASSERT_EQ(unhandledEvents(), 1u);
  const auto event = analytics().eventsNamed("unhandledError")[0];
  EXPECT_EQ(event.params["name"], "unhandledError");
  EXPECT_EQ(event.params["errorMessage"], "boom");
  // Names the kind of callback in which the error was caught.
  EXPECT_EQ(event.params["stackTrace"], "in timer");
  EXPECT_EQ(log, std::vector<std::string>{"LOADING.create"});
  EXPECT_EQ(currentScene(), "scripts/scenes/LoadingScene");

  // A registry "require" of an absent key throws; the guard takes it to the handler.
  rt().timers().performWithDelay(
      0, [](const engine::TimerEvent&) { client::config->class_.require("NO_SUCH_SERVICE"); });
  driver.step();
  ASSERT_EQ(unhandledEvents(), 2u);
  EXPECT_EQ(analytics().eventsNamed("unhandledError")[1].params["errorMessage"],
            "service NO_SUCH_SERVICE is not loaded");
}

TEST_F(StartUp, ErrorInAnotherSceneReturnsToTheLoadingScene) {
  start();
  startAnalytics();
  // Leaves the loading scene first, because an error there changes no scene, as the test before
  // this one shows.
  ASSERT_TRUE(client::gotoScene("MAINMENU_SCENE"));
  driver.step();
  ASSERT_EQ(currentScene(), "scripts/scenes/MainmenuScene");
  // Drops the lines from start-up and from opening the menu, so that the list below holds only the
  // way back.
  log.clear();
  // The same error every frame: one way back, one analytics event.
  auto id = rt().addFrameListener([](double) { throw std::runtime_error("every frame"); });
  driver.advance(300);
  // The listener goes before the repeat window is waited out, so the errors counted afterwards are
  // just the two thrown by the timers.
  rt().removeFrameListener(id);
  driver.step();
  EXPECT_EQ(currentScene(), "scripts/scenes/LoadingScene");
  // The loading scene from start-up was still alive behind the menu. It is destroyed and created
  // anew, not shown again as it was.
  EXPECT_EQ(log, (std::vector<std::string>{"MENU.destroy", "LOADING.destroy", "LOADING.create"}));
  EXPECT_EQ(unhandledEvents(), 1u);

  // After the repeat window the same error counts again; another error counts at once.
  driver.advance(client::CustomMain::kRepeatWindowMs);
  rt().timers().performWithDelay(
      0, [](const engine::TimerEvent&) { throw std::runtime_error("every frame"); });
  rt().timers().performWithDelay(
      0, [](const engine::TimerEvent&) { throw std::runtime_error("other"); });
  driver.step();
  // One event from before, one for the repeated message after its window, and one for the new
  // message.
  EXPECT_EQ(unhandledEvents(), 3u);
}

TEST_F(StartUp, ErrorRaisedWhileHandlingAnErrorDoesNotRecurse) {
  start();
  auto& firebase = client::require<client::Firebase>();
  int sent = 0;
  // The starter hands back the function that sends events; this one counts the call and then
  // throws, so the second error arises while the first is being handled. It is installed before
  // startAnalytics, so that the services start with it.
  firebase.setStarter([&](const std::string&, bool) {
    return [&](const std::string&, const json&) {
      ++sent;
      throw std::runtime_error("analytics down");
    };
  });
  startAnalytics();
  rt().timers().performWithDelay(
      0, [](const engine::TimerEvent&) { throw std::runtime_error("first"); });
  driver.step();
  // A count of 2 would mean that the handler had reported its own failure.
  EXPECT_EQ(sent, 1);
  EXPECT_TRUE(printedFragment("errorHandler failed: analytics down"));
  EXPECT_FALSE(rt().quitting());
}

using back_key_test::FakeScreen;

// Puts a fake screen behind six of the UI keys. They all write to the same calls list, so its
// order is the order in which the back key reached them.
class BackKey : public StartUp {
 protected:
  BackKey() {
    for (const char* key : {"CHAT_CLASS", "FRIENDS_CLASS", "PARTY_UI_CLASS", "SHOP_CLASS",
                            "PROFILE_CLASS", "POPUPUI_CLASS"}) {
      auto screen = std::make_shared<FakeScreen>();
      screen->key = key;
      screen->calls = &calls;
      screens[key] = screen;
      // Override works by module path, so the key is translated first. Each key in the loop has to
      // be listed in paths::_UI, because the result is dereferenced straight away.
      std::string path =
          *client::ScreenRegistry({client::paths::_UI.begin(), client::paths::_UI.end()}).path(key);
      // The factory shares the screen with the map, so a test can change screens[key] after
      // start-up and the loaded module sees it.
      state().modules.override(path, [screen] { return back_key_test::fakeModuleFor(screen); });
    }
  }
  // Returns whether the press was consumed, which says nothing about whether it did anything;
  // tests read calls for that. The step lets the frame after the press run.
  bool back() {
    bool handled = driver.pressKey("back");
    driver.step();
    return handled;
  }
  std::vector<std::string> calls;
  std::map<std::string, std::shared_ptr<FakeScreen>> screens;
};

TEST_F(BackKey, DuringTheSplashAndWithNoFlagNothingHappens) {
  // Called without the 2000 ms advance, so the first press falls in the splash, before the
  // configuration exists.
  client::runEntryModule(rt());
  EXPECT_TRUE(back());
  driver.advance(2000);
  EXPECT_TRUE(back());
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(rt().quitting());
  // A press alone does nothing either.
  client::canExitApp = true;
  // Queues only the down phase, unlike pressKey in back(). With canExitApp set, a handler that
  // acted on it would leave a dialog in calls.
  rt().service<engine::input::Input>().queueKey("back", "down");
  driver.step();
  EXPECT_TRUE(calls.empty());
}

// Walks the back key through its ranking with all three flags set at first: the chat's slide comes
// before the panels, and the panels come before the quit dialog.
TEST_F(BackKey, ChatThenPanelsThenQuitDialog) {
  start();
  client::tofriendClass = true;
  client::toMainmenu = true;
  client::canExitApp = true;
  screens["CHAT_CLASS"]->open = true;
  screens["FRIENDS_CLASS"]->open = true;
  screens["SHOP_CLASS"]->open = true;
  EXPECT_TRUE(back());  // the second listener consumes it
  // With tofriendClass set only the chat reacts. The friends and shop panels stay open, although
  // toMainmenu is set as well.
  EXPECT_EQ(calls, std::vector<std::string>{"CHAT_CLASS.transitionFromRightToLeft"});

  client::tofriendClass = false;  // the chat's closing slide ended
  calls.clear();
  // Marked open once more, so that this press finds the chat among the panels to close.
  screens["CHAT_CLASS"]->open = true;
  back();
  // One press closes all the open panels, friends first, then chat, then shop. The party and
  // profile screens were not opened and leave no line.
  EXPECT_EQ(calls, (std::vector<std::string>{"FRIENDS_CLASS.destroy", "CHAT_CLASS.removeMainGrp",
                                             "SHOP_CLASS.destroy"}));

  // With both panel flags off, canExitApp is the one left, and it leads to the quit dialog.
  client::toMainmenu = false;
  calls.clear();
  back();
  EXPECT_EQ(calls, std::vector<std::string>{"POPUPUI_CLASS.createPopUp"});
  EXPECT_EQ(screens["POPUPUI_CLASS"]->args, (json{{"kind", "popups"}, {"fromLobby", true}}));
  back();  // the dialog waits: no second one
  EXPECT_EQ(calls.size(), 1u);

  // Answering No ends the wait, so the next press opens a second dialog and calls grows to 2.
  // Answering Yes asks the system to exit.
  screens["POPUPUI_CLASS"]->options.noFun();
  back();
  EXPECT_EQ(calls.size(), 2u);
  screens["POPUPUI_CLASS"]->options.yesFun();
  EXPECT_TRUE(rt().service<engine::system::System>().exitRequested());
}

// A dialog can vanish without either of its answers running. The wait for an answer therefore has
// to end with the dialog itself, or the next press would do nothing.
TEST_F(BackKey, QuitDialogReplacedByAnotherDialogDoesNotKillTheBackKey) {
  start();
  client::canExitApp = true;
  back();
  ASSERT_EQ(calls.size(), 1u);
  // Another dialog takes its place (or it goes with its scene) without Yes or No.
  screens["POPUPUI_CLASS"]->dialog->removeSelf();
  driver.step();
  back();
  EXPECT_EQ(calls.size(), 2u);
}

TEST_F(BackKey, APromotionalImageTakesThePressBeforeAnythingElse) {
  start();
  client::canExitApp = true;
  client::toMainmenu = true;
  screens["FRIENDS_CLASS"]->open = true;
  auto decider = client::popUpDecider::create();
  int closed = 0;
  // Takes the place of the real closing callback. It clears popIsActive, so that the next press
  // passes on to the panels.
  decider->_destroyCallBack = [&] {
    ++closed;
    client::popIsActive = false;
  };
  client::popIsActive = true;
  EXPECT_TRUE(back());
  EXPECT_EQ(closed, 1);
  // The friends panel is open and toMainmenu is set, so an empty list shows that the image used up
  // the press.
  EXPECT_TRUE(calls.empty());
  // Closed: the next press is the panels' again.
  back();
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(calls, std::vector<std::string>{"FRIENDS_CLASS.destroy"});
  decider->destroy();
}

TEST_F(BackKey, OnlyAndroidActsOnTheBackKey) {
  // Set before start(), so that start-up runs as it would on that platform. The press is still
  // consumed there, yet no screen is called.
  rt().mutableOptions().platform = "ios";
  start();
  client::canExitApp = true;
  EXPECT_TRUE(back());
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(client::run().APP_VERSION_CODE, 1023);
}

// Adds nothing to the fixture; it groups the push tests under a name of their own.
class Push : public StartUp {};

TEST_F(Push, TokenGoesToTheProfileAndAFailedRegistrationChangesNothing) {
  // Makes the registration during start-up fail, so no token exists until the test delivers one by
  // hand.
  rt().mutableOptions().settings["pushError"] = "no service";
  start();
  driver.advance(100);
  auto& profile = client::require<ProfileManager>();
  EXPECT_FALSE(client::run().myToken);
  const std::string before = profile.getNotificationToken();

  engine::notify::NotificationEvent ok;
  ok.type = engine::notify::NotificationEvent::Type::RemoteRegistration;
  ok.token = "device-token-1";
  rt().service<engine::notify::Notifications>().deliver(ok);
  EXPECT_EQ(client::run().myToken, "device-token-1");
  EXPECT_EQ(profile.getNotificationToken(), "device-token-1");
  // Shows that the token above was really stored, and was not there from the start.
  EXPECT_NE(before, "device-token-1");

  // A copy of the good event with the error flag and a different token. If the flag were ignored,
  // the profile would now hold "other".
  engine::notify::NotificationEvent failed = ok;
  failed.isError = true;
  failed.token = "other";
  rt().service<engine::notify::Notifications>().deliver(failed);
  EXPECT_EQ(profile.getNotificationToken(), "device-token-1");
}

TEST_F(Push, CustomNamesWriteTheirLine5500msLater) {
  start();
  struct Row {
    const char* name;
    bool logs;
  };
  // The last row has a name that is not handled, and shows that the line is not written for just
  // any notification.
  for (const Row& row : {Row{"invite", true}, Row{"msg", true}, Row{"friendRequest", true},
                         Row{"acpt", true}, Row{"localNot", true}, Row{"other", false}}) {
    // Otherwise a line left by the row before would satisfy the search.
    rt().console().clearLines();
    engine::notify::NotificationEvent e;
    e.type = engine::notify::NotificationEvent::Type::Remote;
    e.custom = {{"name", row.name}};
    rt().service<engine::notify::Notifications>().deliver(e);
    // The two advances bracket the delay: nothing at 5400 ms, the line by 5600 ms.
    driver.advance(5400);
    EXPECT_FALSE(printedFragment("From Firebase"));
    driver.advance(200);
    EXPECT_EQ(printedFragment(" From Firebase : "), row.logs) << row.name;
  }
  EXPECT_TRUE(analytics().events().empty());  // lines only, no events
}

TEST_F(Push, LaunchThroughANotificationIsHandledAfterInit) {
  // The notification comes in through the launch arguments, so they must be in place before
  // start().
  rt().mutableOptions().launchArgs = {
      "pictorio", R"(notification={"type":"local","custom":{"name":"localNot"}})"};
  start();
  rt().console().clearLines();
  // The 5500 ms count from the end of start-up, not from the launch. Counted from the launch, the
  // line would come 3500 ms after start() returns, and the check at 5400 ms would fail.
  driver.advance(5400);
  EXPECT_FALSE(printedFragment(" From Firebase : "));
  driver.advance(200);
  EXPECT_TRUE(printedFragment(" From Firebase : "));
}

// Uses the plain StartUp fixture, because BackKey would replace the dialog module that this test
// needs.
TEST_F(StartUp, BackKeyWithTheRealDialogFactory) {
  start();
  client::canExitApp = true;
  const std::string quit = "Are you sure you want to quit the game?";
  driver.pressKey("back");
  driver.step();
  ASSERT_TRUE(driver.findText(quit));
  driver.pressKey("back");
  driver.step();
  // Counts the question over all texts on display, since findText alone could not tell one dialog
  // from two.
  std::size_t quitTexts = 0;
  for (const auto& t : driver.texts())
    quitTexts += t->text() == quit;
  EXPECT_EQ(quitTexts, 1u);

  // Another dialog replaces the quit dialog; the back key must still offer to quit.
  client::popupuiClass::createPopUp(
      "popups", client::popUpOptions(json{{"okPopUp", true}, {"text", "Other"}}));
  driver.step();
  // The quit dialog is gone without its Yes or No having run, and the press below still has to
  // bring it back.
  EXPECT_FALSE(driver.findText(quit));
  driver.pressKey("back");
  driver.step();
  EXPECT_TRUE(driver.findText(quit));
}

}  // namespace
