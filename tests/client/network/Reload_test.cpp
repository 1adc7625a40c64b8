/*
 * Drives the network facade and its reconnection loop through a lost link, using fake network
 * pieces and a clock that moves only through rt.advance. A drop, or a call to reload, starts the
 * loop: it probes the storage host, connects a renewed binding, waits for the entry reply and
 * sends the reconnect request whose answer ends the loop. Tests push each stage on with
 * link().join and link().answer. Since a drop replaces the binding, link() has to be asked for
 * again after it.
 */
#include <gtest/gtest.h>

#include <engine/core/Runtime.hpp>

#include "scripts/network/PomeloNetworker.hpp"
#include "scripts/network/ReconnectionClass.hpp"
#include "support/NetFakes.hpp"
#include "support/TempDir.hpp"
#include "support/TestRuntime.hpp"

using netfakes::World;
using nlohmann::json;
using Calls = std::vector<std::string>;

namespace {

const std::string kNoNet = "No internet connection. Trying to connect. Please wait";

struct Reload : ::testing::Test {
  testsupport::TempDir dir{"reload"};
  engine::Runtime rt{testsupport::runtimeOptions(dir.path())};
  World world;
  bool reachable = true;
  double probeMs = 100;
  std::vector<double> probes;  // times of the probe tries
  // Members are destroyed in reverse order, so the facade goes first, then the loop, and both
  // before the world and the runtime they use.
  std::unique_ptr<ReconnectionClass> loop;
  std::unique_ptr<PomeloNetworker> net;

  Reload() {
    NetworkPorts ports = world.ports();
    // loop is still empty here. A unique_ptr cannot be copied, so the fake refers to the member
    // itself and sees the loop once it is made below.
    ports.reconnection = std::make_shared<netfakes::HeldReconnection>(loop);
    net = std::make_unique<PomeloNetworker>(std::move(ports));
    // The first callback reads net when it is called, so after net.reset() the loop gets null
    // instead of a dangling pointer.
    loop = std::make_unique<ReconnectionClass>(
        [this] { return net.get(); },
        [this](const std::string& host, int port, double timeoutMs,
               std::function<void(bool)> done) {
          EXPECT_EQ(host, "storage.test");
          EXPECT_EQ(port, 8080);
          EXPECT_EQ(timeoutMs, 3000);
          probes.push_back(rt.now());
          // reachable is read when a try starts, so changing it later does not alter a try under
          // way. A good try answers after 100 ms, a failing one only after the full 3000 ms, and
          // both from a timer, not inside the call.
          bool ok = reachable;
          rt.timers().performWithDelay(ok ? probeMs : timeoutMs,
                                       [done, ok](const engine::TimerEvent&) { done(ok); });
        },
        storageProbeTarget("http://storage.test:8080/pct2-production"));
  }

  netfakes::BindingState& link() { return world.bindings.current(); }
  // The game is running under the dispatcher and the link drops.
  void loseLinkInGame() {
    net->setGameCallBack();
    link().join();
    link().lose();
  }
  // Looks only at the current binding, so a request left on a dropped one does not count, nor does
  // one without a callback to answer through.
  bool reconnectPending() {
    for (auto& s : link().sent)
      if (s.route == "connector.entryHandler.reconnect" && s.cb) return true;
    return false;
  }
};

TEST(ProbeTarget, FromTheStorageUrl) {
  struct Case {
    const char* url;
    const char* host;
    int port;
  };
  for (const Case& c :
       std::vector<Case>{{"https://storage.googleapis.com/bucket", "storage.googleapis.com", 80},
                         {"http://127.0.0.1:5123/x/y", "127.0.0.1", 5123},
                         {"storage.example", "storage.example", 80},
                         {"http://[::1]:81/", "::1", 81},
                         {"http://host:notaport/", "host", 80},
                         {"", "", 80}}) {
    SCOPED_TRACE(c.url);
    auto t = storageProbeTarget(c.url);
    EXPECT_EQ(t.host, c.host);
    EXPECT_EQ(t.port, c.port);
  }
}

TEST_F(Reload, NothingDuringAnOutsideActivity) {
  net->setGameCallBack();
  link().join();
  world.profile->outside = true;
  world.rec->take();
  link().lose();
  rt.advance(5000);
  EXPECT_TRUE(world.rec->take().empty());
  EXPECT_FALSE(world.dialogs->everShown);
  EXPECT_EQ(world.bindings.made.size(), 1u);
}

TEST_F(Reload, CommonCaseRestoresTheGame) {
  world.setOpen("GAME_CLASS", true);
  world.setDrawTable(37);
  loseLinkInGame();
  EXPECT_EQ(world.dialogs->texts,
            (Calls{"Oops! Connection Lost.", kNoNet}));  // the loop reports at once
  EXPECT_EQ(world.bindings.made.size(), 2u);             // dropped and renewed
  rt.advance(150);                                       // the probe answers
  EXPECT_EQ(link().connects, 1);
  link().join();
  ASSERT_TRUE(reconnectPending());
  EXPECT_EQ(link().sent.back().msg, (json{{"VCode", 1023}, {"drawCount", 37}}));
  world.rec->take();
  link().answer("connector.entryHandler.reconnect", json{{"currentDrawer", "G1"}});
  auto calls = world.rec->take();
  EXPECT_EQ(calls[1], "GAME_CLASS.reconnection {\"currentDrawer\":\"G1\"}");
  EXPECT_EQ(calls[2], "popup.destroy");
  EXPECT_EQ(world.dialogs->texts,
            (Calls{"Oops! Connection Lost.", kNoNet, "Checking internet connection",
                   "Reconnecting...", "Just few more seconds"}));
  // The push dispatcher is current again.
  world.setOpen("LOBBY_CLASS", true);
  world.rec->take();
  link().fire(PomeloNetworker::ON_MESSAGE, {{"t", 3}});
  EXPECT_EQ(world.rec->take(), (Calls{"LOBBY_CLASS.COUNTDOWN {\"t\":3}"}));
  // Nothing of the finished loop fires later.
  const auto bindings = world.bindings.made.size();
  // 60000 ms is three times the 20000 ms watchdog, so one left running would show up as an extra
  // binding.
  rt.advance(60000);
  EXPECT_EQ(world.bindings.made.size(), bindings);
}

// The body follows the game's state when each request is sent: drawCount is left out while
// GAME_CLASS is closed, and is 0 when it is open but the draw table has no value.
TEST_F(Reload, ReconnectBodyWithoutAGame) {
  loseLinkInGame();
  rt.advance(150);
  link().join();
  EXPECT_EQ(link().sent.back().msg, (json{{"VCode", 1023}}));
  world.setOpen("GAME_CLASS", true);
  world.setDrawTable(std::nullopt);
  link().lose();  // the connect-and-retry set brings a new entry reply and a new request
  rt.advance(600);
  link().join();
  EXPECT_EQ(link().sent.back().msg, (json{{"VCode", 1023}, {"drawCount", 0}}));
}

TEST_F(Reload, UnreachableNetworkRetriesEvery1500ms) {
  reachable = false;
  loseLinkInGame();
  // Each attempt: two probe tries of 3000 ms, then 1500 ms until the next attempt.
  rt.advance(7500 * 3 + 100);
  // Tries start at about 0, 3000, 7500, 10500, 15000 and 18000 ms, so the even indexes begin an
  // attempt, and probes[2] - probes[0] is 3000 + 3000 + 1500.
  ASSERT_GE(probes.size(), 6u);
  EXPECT_NEAR(probes[2] - probes[0], 7500, 40);
  EXPECT_NEAR(probes[4] - probes[2], 7500, 40);
  EXPECT_EQ(link().connects, 0);
  EXPECT_EQ(world.dialogs->text, kNoNet);
  EXPECT_EQ(world.bindings.made.size(), 2u);

  // Reachable again: the next attempt connects and arms its 20000 ms watchdog.
  reachable = true;
  rt.advance(7600);
  EXPECT_EQ(link().connects, 1);
  const auto before = world.bindings.made.size();
  rt.advance(19000);
  EXPECT_EQ(world.bindings.made.size(), before);
  rt.advance(1500);
  EXPECT_EQ(world.bindings.made.size(), before + 1);  // dropped, new attempt
}

TEST_F(Reload, EntryReplyWithAnErrorCodeDropsAndRetriesAtOnce) {
  loseLinkInGame();
  rt.advance(150);
  const auto probesBefore = probes.size();
  link().join(json{{"code", 500}});
  // The three bindings are the first one, the one renewed at the drop and the one renewed by this
  // reply. The clock has not moved since, so the new probe shows that the 1500 ms pause is skipped
  // here.
  EXPECT_EQ(world.bindings.made.size(), 3u);
  EXPECT_EQ(probes.size(), probesBefore + 1);
  EXPECT_FALSE(reconnectPending());
  rt.advance(150);
  link().join(json{{"error", false}});  // false is not an error
  EXPECT_TRUE(reconnectPending());
}

TEST_F(Reload, GoFromTheGameSceneFetchesThenOpensTheMenu) {
  world.scenes->current = "GAME_SCENE";
  // Holding the fetch back splits the calls in two: the spinner goes without waiting for
  // db.fetchDetails, while the scene change happens only once the fetch has finished.
  world.data->answerAtOnce = false;
  loseLinkInGame();
  rt.advance(150);
  link().join();
  world.rec->take();
  link().answer("connector.entryHandler.reconnect", json{{"go", 1}});
  EXPECT_EQ(world.rec->take(), (Calls{"popup.changeText Just few more seconds", "db.fetchDetails",
                                      "popup.changeText Connected", "spinner.removeAllInstance"}));
  world.data->finishFetches();
  EXPECT_EQ(world.rec->take(),
            (Calls{"popup.destroy", "scenes.removeScene LOADING_SCENE",
                   "scenes.removeScene GAME_SCENE", "scenes.gotoScene MAINMENU_SCENE"}));
}

TEST_F(Reload, GoInTheMainMenu) {
  for (bool lobbyOpen : {false, true}) {
    SCOPED_TRACE(lobbyOpen);
    world.scenes->current = "MAINMENU_SCENE";
    for (const char* k : {"GAME_CLASS", "INTER_SCORE_BOARD", "END_GAME_CLASS", "MAINMENU_UI_CLASS"})
      world.setOpen(k, true);
    world.setOpen("LOBBY_CLASS", lobbyOpen);
    loseLinkInGame();
    rt.advance(150);
    link().join();
    world.rec->take();
    link().answer("connector.entryHandler.reconnect", json{{"go", true}});
    Calls want = {"popup.changeText Just few more seconds", "popup.destroy", "GAME_CLASS.GameOver",
                  "INTER_SCORE_BOARD.removeSelf", "END_GAME_CLASS.destroy"};
    // With the lobby open the menu scene is entered afresh; without it the scene stays and only
    // its buttons are updated.
    if (lobbyOpen) {
      want.insert(want.end(), {"LOBBY_CLASS.destroy", "db.fetchDetails", "popup.destroy",
                               "scenes.removeScene LOADING_SCENE", "scenes.removeScene GAME_SCENE",
                               "scenes.gotoScene MAINMENU_SCENE"});
    } else {
      want.insert(want.end(), {"db.fetchDetails", "MAINMENU_UI_CLASS.disableEnableButtons true"});
    }
    want.push_back("spinner.removeAllInstance");
    EXPECT_EQ(world.rec->take(), want);
  }
}

TEST_F(Reload, ANewReloadEndsTheOldLoop) {
  reachable = false;
  loseLinkInGame();
  // At 5000 ms the old loop is in its second try, begun at 3000 and due to fail at 6000. That late
  // answer falls into the 10000 ms advance below and must start nothing.
  rt.advance(5000);
  probes.clear();
  reachable = true;
  net->reload();  // a resume while the first loop is still probing
  rt.advance(150);
  EXPECT_EQ(probes.size(), 1u);
  EXPECT_EQ(link().connects, 1);
  rt.advance(10000);  // the old loop's retries never start a second attempt
  EXPECT_EQ(probes.size(), 1u);
  // justDisconnect from outside ends the running loop too.
  const auto bindings = world.bindings.made.size();
  net->justDisconnect();
  rt.advance(60000);
  EXPECT_EQ(world.bindings.made.size(), bindings + 1);
  EXPECT_EQ(probes.size(), 1u);
}

TEST_F(Reload, AWatchdogCannotKillANewerAttempt) {
  loseLinkInGame();
  rt.advance(150);  // attempt 1 connects; its watchdog is due at about 20150
  // Attempt 2 starts at about 15150 and connects at about 15250, so its watchdog is due near
  // 35250. The 6000 ms step ends near 21300, past the first deadline only; the 14000 ms step ends
  // near 35300, past the second.
  rt.advance(15000);
  link().join(json{{"error", "busy"}});  // attempt 2 starts at once
  rt.advance(150);
  EXPECT_EQ(link().connects, 1);
  const auto bindings = world.bindings.made.size();
  rt.advance(6000);  // attempt 1's watchdog time passes: attempt 2 is untouched
  EXPECT_EQ(world.bindings.made.size(), bindings);
  rt.advance(14000);  // attempt 2's own watchdog
  EXPECT_EQ(world.bindings.made.size(), bindings + 1);
}

TEST_F(Reload, SilentReconnectRequestTimesOutAndTriesAgain) {
  loseLinkInGame();
  rt.advance(150);
  link().join();
  ASSERT_TRUE(reconnectPending());
  const auto bindings = world.bindings.made.size();
  // The request has its own timeout, which drops the link while the popup stays up. The next try
  // needs a new probe, join and request, and even an empty object then counts as an answer.
  rt.advance(PomeloNetworker::kReconnectReplyTimeoutMs + 100);
  EXPECT_EQ(world.bindings.made.size(), bindings + 1);
  EXPECT_TRUE(world.dialogs->up);
  rt.advance(150);
  link().join();
  ASSERT_TRUE(reconnectPending());
  link().answer("connector.entryHandler.reconnect", json::object());
  EXPECT_FALSE(world.dialogs->up);
}

TEST_F(Reload, ALoopOutlivingTheFacadeReportsToNothing) {
  loseLinkInGame();
  const auto texts = world.dialogs->texts;
  net.reset();
  rt.advance(2000);  // the probe answers and the loop tries again, with no facade left
  EXPECT_EQ(world.dialogs->texts, texts);
}

}  // namespace
