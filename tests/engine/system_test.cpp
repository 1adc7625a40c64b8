/*
 * Drives the System service through a real engine::Runtime and checks what it reports, which
 * events it raises and what it remembers of the game's requests. Tests build their runtimes from
 * options(), which all point at one shared data directory, and fetch the service from the runtime.
 * Events are raised either directly on the service or by queueing window events on Input and
 * advancing the runtime, which carries them across to System. A last, separate test covers the
 * line limit of engine::Console, which needs no runtime.
 */
#include <gtest/gtest.h>

#include <engine/core/Runtime.hpp>
#include <engine/input/Input.hpp>
#include <engine/system/System.hpp>

#include "support/TempDir.hpp"
#include "support/TestRuntime.hpp"

namespace {

using engine::system::System;
using engine::system::SystemEvent;

// One data dir for the whole test program, unique to this process.
const std::filesystem::path& dataDir() {
  // Built on the first call and kept until the program exits, so the path stays valid for runtimes
  // made in later tests.
  static testsupport::TempDir dir("system");
  return dir.path();
}

engine::RuntimeOptions options() {
  return testsupport::runtimeOptions(dataDir());
}

TEST(System, PlatformIdentityComesFromTheOptions) {
  struct Case {
    std::string platform, environment, name;
    bool simulator;
  };
  // The reported name is derived from the platform and is not the same string: "ios" gives "iPhone
  // OS".
  for (const Case& c :
       {Case{"android", "device", "Android", false}, Case{"ios", "simulator", "iPhone OS", true}}) {
    auto o = options();
    o.platform = c.platform;
    o.environment = c.environment;
    o.launchArgs = {"--headless"};
    engine::Runtime rt(o);
    auto& sys = rt.service<System>();
    EXPECT_EQ(sys.platform(), c.platform);
    EXPECT_EQ(sys.environment(), c.environment);
    EXPECT_EQ(sys.platformName(), c.name);
    EXPECT_EQ(sys.isSimulator(), c.simulator);
    EXPECT_EQ(sys.launchArgs(), std::vector<std::string>{"--headless"});
  }
}

TEST(System, SuspendAndResumeReachListenersOnceEachUnderTheGuard) {
  engine::Runtime rt(options());
  auto& sys = rt.service<System>();
  std::vector<std::string> seen;
  // This listener throws on suspend to show that the error is caught and printed to the console,
  // and that the listener added after it still gets the event.
  sys.addEventListener([&](const SystemEvent& e) {
    seen.push_back(e.name());
    if (e.type == SystemEvent::Type::Suspend) throw std::runtime_error("listener broke");
  });
  auto second =
      sys.addEventListener([&](const SystemEvent& e) { seen.push_back("2:" + e.name()); });
  sys.raiseResume();  // not suspended: nothing
  sys.raiseSuspend();
  sys.raiseSuspend();  // already suspended: nothing
  EXPECT_TRUE(sys.suspended());
  // Removed between the two events, so the second listener appears in the list for suspend but not
  // for resume.
  sys.removeEventListener(second);
  sys.raiseResume();
  EXPECT_EQ(seen, (std::vector<std::string>{"applicationSuspend", "2:applicationSuspend",
                                            "applicationResume"}));
  EXPECT_TRUE(rt.console().contains("listener broke"));
}

// Minimising the window suspends and restoring it resumes, whichever facility came first.
TEST(System, WindowMinimiseAndRestoreSuspendAndResume) {
  for (bool systemFirst : {true, false}) {
    SCOPED_TRACE(systemFirst ? "system first" : "input first");
    engine::Runtime rt(options());
    // Fetching a service for the first time creates it, so this order decides whether System or
    // Input exists first. The link between them has to work both ways round.
    System* sys = systemFirst ? &rt.service<System>() : nullptr;
    auto& input = rt.service<engine::input::Input>();
    if (!sys) sys = &rt.service<System>();
    std::vector<std::string> seen;
    sys->addEventListener([&](const SystemEvent& e) { seen.push_back(e.name()); });
    input.queueWindowEvent(engine::input::WindowEvent::Type::Minimized);
    // A queued window event takes effect when the loop runs, so time must pass before the state is
    // checked.
    rt.advance(40);
    EXPECT_TRUE(sys->suspended());
    // Losing focus while already suspended adds no event: the list below holds one suspend and one
    // resume.
    input.queueWindowEvent(engine::input::WindowEvent::Type::FocusLost);
    input.queueWindowEvent(engine::input::WindowEvent::Type::Restored);
    rt.advance(40);
    EXPECT_EQ(seen, (std::vector<std::string>{"applicationSuspend", "applicationResume"}));
  }
}

TEST(System, RecordsWhatTheGameAsksOfThePlatform) {
  engine::Runtime rt(options());
  auto& sys = rt.service<System>();
  sys.setIdleTimer(false);
  sys.setStatusBar("hidden");
  sys.setBadge(2);
  EXPECT_TRUE(sys.openURL("market://details?id=com.example.pictorio"));
  EXPECT_FALSE(sys.openURL("--help"));
  EXPECT_FALSE(sys.openURL("https://example.com/\nrm"));
  EXPECT_FALSE(sys.idleTimer());
  EXPECT_EQ(sys.statusBar(), "hidden");
  EXPECT_EQ(sys.badge(), 2);
  // Refused addresses are recorded as well, so the two calls that returned false count here along
  // with the accepted one.
  ASSERT_EQ(sys.openedUrls().size(), 3u);
  EXPECT_EQ(sys.openedUrls()[0], "market://details?id=com.example.pictorio");

  int pressed = 0;
  sys.showAlert("error code 4000", "reason bye", {"ok"}, [&](int b) { pressed = b; });
  ASSERT_EQ(sys.alerts().size(), 1u);
  // Buttons are numbered from 1, and the callback receives that number. Once the alert has been
  // answered, pressing again returns false.
  EXPECT_TRUE(sys.pressAlertButton(1));
  EXPECT_EQ(pressed, 1);
  EXPECT_FALSE(sys.pressAlertButton(1));

  bool exited = false;
  // The |= keeps the flag set if other events follow. No time is advanced before the check, so the
  // exit event has to arrive inside exitApp().
  sys.addEventListener([&](const SystemEvent& e) { exited |= e.type == SystemEvent::Type::Exit; });
  sys.exitApp();
  EXPECT_TRUE(exited);
  EXPECT_TRUE(rt.quitting());
  EXPECT_EQ(rt.exitCode(), 0);
}

}  // namespace

namespace {

TEST(ConsoleLines, OnlyTheMostRecentAreKept) {
  engine::Console console;
  console.setSink([](const std::string&) {});
  for (std::size_t i = 0; i < engine::Console::kKeptLines + 5; ++i)
    console.print("line " + std::to_string(i));
  ASSERT_EQ(console.lines().size(), engine::Console::kKeptLines);
  EXPECT_EQ(console.lines().front(), "line 5");
  EXPECT_EQ(console.lines().back(), "line " + std::to_string(engine::Console::kKeptLines + 4));
}

}  // namespace
