/*
 * Drives the network facade through fake ports and a fake link, checking which requests go out,
 * which listener set hears an event and when reconnects happen. A test raises events on the
 * current binding, the facade forwards them to the set installed at that moment, and the fake
 * world records the resulting calls. Timers fire when a test advances the runtime's clock.
 * Requests need a join reply first, which is why many tests begin with one.
 */
#include "scripts/network/PomeloNetworker.hpp"

#include <gtest/gtest.h>

#include <engine/core/Runtime.hpp>
#include <engine/storage/Preferences.hpp>

#include "support/NetFakes.hpp"
#include "support/TempDir.hpp"
#include "support/TestRuntime.hpp"

using netfakes::World;
using nlohmann::json;

namespace {

struct Facade : ::testing::Test {
  testsupport::TempDir dir{"netfacade"};
  engine::Runtime rt{testsupport::runtimeOptions(dir.path())};
  World world;
  PomeloNetworker net{world.ports()};

  // Asks for the current binding on every call, since a reset or disconnect makes a fresh one; a
  // reference kept across either would still name the old binding.
  netfakes::BindingState& link() { return world.bindings.current(); }
  void joinNow(const json& reply = json::object()) { link().join(reply); }
};

// Builds a set whose ten listeners write name and key to the log, e.g. A:om. The log is captured
// by reference, so it has to be alive whenever an event is raised; name and key are copied because
// the loop variables end with each pass.
NetListenerSet recordingSet(std::vector<std::string>& log, const std::string& name) {
  NetListenerMap m;
  for (const char* key : PomeloNetworker::kListenerKeys) {
    std::string k = key;
    m[k] = [&log, name, k](const json&) { log.push_back(name + ":" + k); };
  }
  return makeListenerSet(std::move(m));
}

TEST_F(Facade, TheTenListenerKeys) {
  std::vector<std::string> keys(std::begin(PomeloNetworker::kListenerKeys),
                                std::end(PomeloNetworker::kListenerKeys));
  EXPECT_EQ(keys, (std::vector<std::string>{"om", "ojr", "oaj", "oasj", "oal", "ojl", "ojlf",
                                            "ojrf", "or", "od"}));
  // Every key raised by the binding reaches the current set under the same key.
  std::vector<std::string> log;
  net.setCallbacks(recordingSet(log, "A"));
  for (const auto& k : keys)
    link().fire(k, json::object());
  std::vector<std::string> want;
  for (const auto& k : keys)
    want.push_back("A:" + k);
  EXPECT_EQ(log, want);
}

TEST_F(Facade, DropRuleSendsNothingUntilTheEntryIsAnswered) {
  int called = 0;
  auto cb = [&](const json&) { ++called; };
  // Closed socket, then open socket before the entry reply: nothing goes out.
  for (bool open : {false, true}) {
    // An open socket alone is not enough: the facade counts as connected once the entry reply
    // arrives, so both passes must leave the sent list empty.
    link().socketOpen = open;
    net.request("connector.gameHandler.hint", json::object(), cb);
    net.notify("connector.gameHandler.draw", json::object());
    net.updateUID("G7", cb);
    net.createRoom(json::object(), cb);
    net.joinRoom("r1", json::object(), cb);
    net.leaveRoom();
    net.replace();
  }
  EXPECT_TRUE(link().sent.empty());
  EXPECT_EQ(called, 0);
  bool errorback = false;
  net.joinRandomRoom(json::object(), cb, [&] { errorback = true; });
  EXPECT_TRUE(errorback);

  joinNow();
  net.request("connector.gameHandler.hint", json{{"a", 1}}, cb);
  // Both calls share cb, but just the hint is answered below, so called ends at 1 and not 2.
  net.updateUID("G7", cb);
  ASSERT_EQ(link().sent.size(), 2u);
  EXPECT_EQ(link().sent[1].route, "connector.entryHandler.updateUID");
  EXPECT_EQ(link().sent[1].msg, (json{{"newUID", "G7"}, {"VCode", 1023}}));
  link().answer("connector.gameHandler.hint", json{{"ok", 1}});
  EXPECT_EQ(called, 1);

  // After a loss the flag is down again: dropped.
  link().lose();
  net.request("connector.gameHandler.hint", json::object(), cb);
  EXPECT_EQ(link().sent.size(), 2u);
}

TEST_F(Facade, SetSwappingAndLoadPrevCallback) {
  std::vector<std::string> log;
  net.loadPrevCallback();  // nothing held: nothing changes
  link().fire(PomeloNetworker::ON_MESSAGE);
  EXPECT_TRUE(log.empty());

  auto a = recordingSet(log, "A");
  auto b = recordingSet(log, "B");
  net.setCallbacks(a);
  // Now B is current and A previous. Loading makes A current without emptying or swapping the
  // previous slot, so a second load gives A again.
  net.setCallbacks(b);
  net.loadPrevCallback();
  EXPECT_EQ(net.currentCallbacks(), a);
  net.loadPrevCallback();  // the previous slot still holds A
  EXPECT_EQ(net.currentCallbacks(), a);

  net.setCallbacks(b);
  // Installing the empty set moves B into the previous slot, so the event is lost but B can still
  // be brought back.
  net.setEmptyCallbacks();
  link().fire(PomeloNetworker::ON_MESSAGE);
  EXPECT_TRUE(log.empty());
  net.loadPrevCallback();
  EXPECT_EQ(net.currentCallbacks(), b);

  // clearCallbacks leaves the previous slot alone.
  net.setCallbacks(a);
  net.clearCallbacks();
  net.loadPrevCallback();
  EXPECT_EQ(net.currentCallbacks(), b);
  link().fire(PomeloNetworker::ON_ACTOR_JOIN);
  EXPECT_EQ(log, (std::vector<std::string>{"B:oaj"}));
}

TEST_F(Facade, ASetInstalledInsideAListenerTakesTheNextEvent) {
  std::vector<std::string> log;
  auto b = recordingSet(log, "B");
  // The listener goes on using its captures after it has replaced its own set, so the closure has
  // to survive until it returns. B must not hear the event that is already being delivered, which
  // is why the log has one entry per event.
  net.setCallbacks(makeListenerSet({{PomeloNetworker::ON_MESSAGE, [&](const json&) {
                                       net.setCallbacks(b);  // drops the running set
                                       log.push_back("A:om");
                                     }}}));
  link().fire(PomeloNetworker::ON_MESSAGE);
  link().fire(PomeloNetworker::ON_MESSAGE);
  EXPECT_EQ(log, (std::vector<std::string>{"A:om", "B:om"}));
}

TEST_F(Facade, DefaultCallbacksWithoutConnectNowTriesNothing) {
  net.defaultCallbacks(false, nullptr, nullptr, nullptr);
  rt.advance(10000);
  EXPECT_EQ(link().connects, 0);
  EXPECT_EQ(rt.timers().size(), 0u);
}

TEST_F(Facade, DefaultCallbacksJoinCancelsTheReconnectTimer) {
  int joins = 0;
  net.defaultCallbacks(
      true, [&](const json&) { ++joins; }, nullptr, nullptr);
  EXPECT_EQ(link().connects, 1);
  joinNow();
  EXPECT_EQ(joins, 1);
  link().lose();  // the loss handler is absent; the set retries after 500 ms
  // 400 ms is short of the 500 ms delay and 600 ms is past it. The retry arms a new 6000 ms timer,
  // which would cause a third connect within the next 10000 ms if the join left it running.
  rt.advance(400);
  EXPECT_EQ(link().connects, 1);
  rt.advance(200);
  EXPECT_EQ(link().connects, 2);
  joinNow();
  rt.advance(10000);  // the 6000 ms timer armed by the retry was cancelled by the join
  EXPECT_EQ(link().connects, 2);
  EXPECT_EQ(joins, 2);
}

TEST_F(Facade, DefaultCallbacksLossTimeline) {
  std::vector<std::string> log;
  net.defaultCallbacks(
      true, nullptr, [&] { log.push_back("loss@" + std::to_string(int(rt.now()))); },
      [&](const std::string& t) { log.push_back(t + "@" + std::to_string(int(rt.now()))); });
  joinNow();
  const double t0 = rt.now();
  link().lose();
  ASSERT_EQ(log.size(), 1u);  // the loss handler at once
  rt.advance(499);
  EXPECT_EQ(link().connects, 1);
  rt.advance(40);
  EXPECT_EQ(link().connects, 2);
  ASSERT_EQ(log.size(), 2u);
  // Just the start is compared, because the entry ends with the clock reading.
  EXPECT_EQ(log[1].rfind("connecting to server!@", 0), 0u);
  // 6000 ms after the retry, still not connected: one more connect.
  rt.advance(5900);
  // 499 + 40 + 5900 = 6439 ms is before 500 + 6000 = 6500 ms, and the next 200 ms pass it.
  EXPECT_EQ(link().connects, 2);
  rt.advance(200);
  EXPECT_EQ(link().connects, 3);
  EXPECT_GE(rt.now() - t0, 6500);
}

TEST_F(Facade, DefaultCallbacksErrorReportsAfterOneSecondEvenWhenConnected) {
  std::vector<std::string> log;
  net.defaultCallbacks(
      true, nullptr, [&] { log.push_back("loss"); },
      [&](const std::string& t) { log.push_back(t); });
  // An error calls the loss handler at once and starts a one-second step. That step reports its
  // text whether or not the link has come up meanwhile, but connects if it is still down.
  link().fire(PomeloNetworker::ON_ERROR, json::object());
  EXPECT_EQ(log, (std::vector<std::string>{"loss"}));
  joinNow();  // connected before the step fires
  rt.advance(1100);
  EXPECT_EQ(log, (std::vector<std::string>{"loss", "Connecting to server..."}));
  EXPECT_EQ(link().connects, 1);  // connected: no new connect

  // Not connected: the step connects and re-arms the 6000 ms timer.
  link().lose();
  link().fire(PomeloNetworker::ON_ERROR, json::object());
  rt.advance(1100);
  // At least 2, since the loss has its own 500 ms retry besides the step started by the error.
  EXPECT_GE(link().connects, 2);
}

TEST_F(Facade, RetryTimersOfAnEarlierSetRestartTheNewestSlot) {
  // Times from the start: the first call connects and sets a timer for 6000 ms, and the disconnect
  // sets a retry for 500 ms. That retry connects and arms the newest slot, due at about 6500 ms.
  // Advancing to 600, 6100 and 6700 ms therefore gives 2, 3 and 4 connects, and no timer is left
  // after that.
  net.defaultCallbacks(true, nullptr, nullptr, nullptr);
  link().fire(PomeloNetworker::ON_DISCONNECT);  // old set: retry in 500 ms
  net.defaultCallbacks(false, nullptr, nullptr, nullptr);
  rt.advance(600);  // the old set's step connects and restarts the newest slot's timer
  EXPECT_EQ(link().connects, 2);
  rt.advance(5500);  // the first call's own 6000 ms timer was never cancelled
  EXPECT_EQ(link().connects, 3);
  rt.advance(600);  // the newest slot's, armed by the old set's retry
  EXPECT_EQ(link().connects, 4);
  rt.advance(20000);
  EXPECT_EQ(link().connects, 4);
}

TEST_F(Facade, JustDisconnectOrderAndTheDispatcherDoesNotReload) {
  net.setGameCallBack();
  joinNow();
  world.rec->take();
  net.justDisconnect();
  // Empty set first, so the disconnect raised by the clean finds nothing; then a fresh binding.
  EXPECT_EQ(world.rec->take(), (std::vector<std::string>{"binding0.destroy", "binding0.clean"}));
  EXPECT_EQ(world.bindings.made.size(), 2u);
  EXPECT_FALSE(net.isConnected());
  EXPECT_FALSE(world.dialogs->everShown);  // no reload
  rt.advance(30000);
  EXPECT_EQ(world.bindings.current().connects, 0);  // nothing reconnects
  // Events of the old binding reach nobody; the new one raises under the current (empty) set.
  world.bindings.made[0]->fire(PomeloNetworker::ON_DISCONNECT);
  EXPECT_FALSE(world.dialogs->everShown);
}

TEST_F(Facade, ForwardersUseWhateverSetIsCurrentAfterReset) {
  std::vector<std::string> log;
  net.setCallbacks(recordingSet(log, "A"));
  // Reset replaces the binding but keeps the installed set: A hears the new binding's event. Then
  // B, installed after the reset, hears the next one, so the forwarders look the set up per event
  // instead of holding the one they started with.
  net.reset();
  EXPECT_EQ(world.bindings.made.size(), 2u);
  link().fire(PomeloNetworker::ON_MESSAGE);
  net.setCallbacks(recordingSet(log, "B"));
  link().fire(PomeloNetworker::ON_MESSAGE);
  EXPECT_EQ(log, (std::vector<std::string>{"A:om", "B:om"}));
}

TEST_F(Facade, JoinRandomRoomAndTheWaitingRoomBuilder) {
  joinNow();
  // Options that are not an object are replaced by an empty one before VCode is added.
  net.joinRandomRoom("not a map", nullptr, nullptr);
  EXPECT_EQ(link().sent.back().msg, (json{{"options", {{"VCode", 1023}}}}));

  world.setOpen("MAINMENU_UI_CLASS", true);
  world.profile->friendsStore = {{"friends", {{{"uid", "G2"}}}}};
  world.rec->take();
  net.callJoinRoomFunction();
  EXPECT_EQ(link().sent.back().msg, (json{{"options", {{"username", "me"}, {"VCode", 1023}}}}));
  json users = json::array({
      {{"uid", "G1"}, {"details", {{"nametoview", "one"}, {"trophies", 4}, {"coins", 9}}}},
      {{"uid", "G2"}, {"details", {{"level", 3}, {"picture", "p"}}}},
      nullptr,
      {{"uid", "G3"}, {"details", {{"currentAvatar", 2}, {"currentTitle", 5}}}},
      {{"uid", "G4"}},
      {{"uid", "G5"}},
      {{"uid", "G6"}},
  });
  // The builder keeps at most five rows. The null entry takes no place, so G5, sixth in the list,
  // still gets in and G6 does not.
  link().answer("connector.roomHandler.joinRoom", json{{"users", users}});
  auto calls = world.rec->take();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[1], "LOBBY_CLASS.new \"menu.group\"");
  EXPECT_EQ(calls[2], "LOBBY_CLASS.create");
  // The friends flag is true for G2, the one uid found in the stored friends. The detail
  // nametoview becomes name, trophies falls back to 0, and the other fields appear where the
  // details have them.
  json expectRows = json::array({
      {{"friends", false}, {"uid", "G1"}, {"trophies", 4}, {"coins", 9}, {"name", "one"}},
      {{"friends", true}, {"uid", "G2"}, {"trophies", 0}, {"level", 3}, {"picture", "p"}},
      {{"friends", false},
       {"uid", "G3"},
       {"trophies", 0},
       {"currentAvatar", 2},
       {"currentTitle", 5}},
      {{"friends", false}, {"uid", "G4"}, {"trophies", 0}},
      {{"friends", false}, {"uid", "G5"}, {"trophies", 0}},
  });
  // The first argument is the row count less one: 5 rows give 4.
  EXPECT_EQ(calls[3], "LOBBY_CLASS.createPlayers " + json::array({4, expectRows}).dump());

  // Without a main menu, or without a users list, no waiting room and no crash.
  world.setOpen("MAINMENU_UI_CLASS", false);
  net.buildWaitingRoom(json{{"users", users}});
  net.buildWaitingRoom(json{{"code", 500}});
  EXPECT_TRUE(world.rec->take().empty());
}

TEST_F(Facade, UpdateDialogs) {
  joinNow();
  world.spinner->shown = true;
  world.rec->take();
  // With criticalUp set the link is taken down before the dialog opens, and the OK button leaves
  // the app after opening the store page.
  net.showAppUpdateAvailable(json{{"criticalUp", true}, {"optionalUp", false}});
  auto calls = world.rec->take();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0], "spinner.removeAllInstance");
  EXPECT_EQ(calls[1], "binding0.destroy");
  EXPECT_EQ(calls[2], "binding0.clean");
  json critical = {{"okPopUp", true},
                   {"text", "Please update the game to continue playing.\n Thanks!"},
                   {"headLinetext", "Mandatory Update"},
                   {"FontSize_head", 70},
                   {"FontSize_text", 50},
                   {"msgg", "update"}};
  EXPECT_EQ(calls[3], "popup.createPopUp popups " + critical.dump());
  world.dialogs->okFun();
  EXPECT_EQ(world.rec->take(), (std::vector<std::string>{"system.openURL market://details?id=test",
                                                         "system.exitApp"}));

  int reconnects = 0;
  // The optional notice closes its popup instead of leaving the app. No join followed the critical
  // notice's disconnect, so the link is down here and OK runs the caller's reconnect step.
  net.showAppUpdateAvailable(json{{"optionalUp", true}}, [&] { ++reconnects; });
  EXPECT_EQ(world.dialogs->text,
            "There's a new version available for update. \n"
            "                 Please update the game. ");
  world.rec->take();
  world.dialogs->okFun();
  EXPECT_EQ(world.rec->take(),
            (std::vector<std::string>{"system.openURL market://details?id=test", "popup.destroy"}));
  EXPECT_FALSE(net.isConnected());
  EXPECT_EQ(reconnects, 1);  // the link is down: the caller's connect step runs again
}

TEST_F(Facade, AnUpdateNoticeClosedAfterTheFacadeIsGoneDoesNothing) {
  // The dialogs fake outlives this facade and still holds its OK handler, so the handler has to
  // notice that the facade is gone before using it or the caller's callback.
  auto gone = std::make_unique<PomeloNetworker>(world.ports());
  int reconnects = 0;
  gone->showAppUpdateAvailable(json{{"optionalUp", true}}, [&] { ++reconnects; });
  gone.reset();
  world.rec->take();
  world.dialogs->okFun();
  EXPECT_TRUE(world.rec->take().empty());
  EXPECT_EQ(reconnects, 0);
}

}  // namespace

TEST_F(Facade, AppPreferenceGroupKeepsItsOtherEntriesOnEachWrite) {
  auto& prefs = rt.service<engine::storage::Preferences>();
  EXPECT_TRUE(net.getUID().is_null());
  // Each write has to read the stored group and merge its own entry into it; otherwise the last
  // write would leave a single key.
  net.setUID("G123");
  net.setSID(nullptr);  // absent: ignored
  net.setSID("s-1");
  net.setTime(1700000000);
  net.setUID(nullptr);  // absent: the stored id stays
  net.setRID(nullptr);  // absent: an empty text
  EXPECT_EQ(net.getUID(), "G123");
  EXPECT_EQ(pomelo_client_class::getSID(), "s-1");
  auto group = json::parse(prefs.get("app").value_or("{}"));
  EXPECT_EQ(group,
            (json{{"UID", "G123"}, {"SEC_ID", "s-1"}, {"JOIN_TIME", "1700000000"}, {"RID", ""}}));
  // An unreadable group starts afresh rather than failing the write.
  prefs.set("app", "not json");
  net.setRID("r9");
  EXPECT_EQ(json::parse(prefs.get("app").value_or("{}")), (json{{"RID", "r9"}}));
}
