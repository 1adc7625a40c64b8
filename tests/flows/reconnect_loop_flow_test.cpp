// The reconnection loop against the stand-in server over loopback: the server goes away and comes
// back, again and again, and the client is back each time under the push dispatcher.

#include <gtest/gtest.h>

#include <chrono>
#include <engine/core/Runtime.hpp>
#include <engine/net/TcpProbe.hpp>
#include <thread>

#include "libs/pomelo_client/pomelo_dependencies/classes/Dictionary.hpp"
#include "pictorio_server/Server.hpp"
#include "scripts/network/AppNetworkPorts.hpp"
#include "scripts/network/PomeloNetworker.hpp"
#include "scripts/network/ReconnectionClass.hpp"
#include "scripts/network/pomelo_client_class.hpp"
#include "support/LoopbackPeers.hpp"
#include "support/NetFakes.hpp"
#include "support/TempDir.hpp"
#include "support/TestRuntime.hpp"

namespace {

using nlohmann::json;
using pictorio::server::Server;
using pictorio::server::ServerOptions;

// Checks that a client whose server vanishes finds its way back to its session and its running
// game. The fixture starts a server, builds a networker over recording fakes, and ties it to the
// reconnection loop, each reaching the other indirectly because neither can be built complete
// first. Tests then stop the server or change its state, and pump the runtime until the dialogs,
// recorded calls or replies show the outcome. The list here is the whole sequence of dialog texts
// expected from one recovery, compared in order.
const std::vector<std::string> kLoopTexts = {
    "Oops! Connection Lost.", "No internet connection. Trying to connect. Please wait",
    "Checking internet connection", "Reconnecting...", "Just few more seconds"};

class ReconnectFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server starts first because the runtime options need its port. Asking for 0 lets the
    // system pick a free one.
    startServer(0);
    rt = std::make_unique<engine::Runtime>(
        testsupport::runtimeOptions(dir.path(), {{"server", "127.0.0.1:" + std::to_string(port)},
                                                 {"storageUrl", storage.url("/pct2-production")}}));
    // G100 is also the key of the game that startServer seeds, and 1023 is the VCode expected
    // later in the updateUID request.
    pomelo_client_class::setSources({[] { return json("G100"); }, [] { return 1023; }});

    NetworkPorts ports = world.ports();
    ports.makeBinding = pomeloBindingFactory();
    // The loop is still empty at this point. A unique_ptr cannot be copied, so the holder takes it
    // by reference and sees the object created below.
    ports.reconnection = std::make_shared<netfakes::HeldReconnection>(loop);
    net = std::make_unique<PomeloNetworker>(std::move(ports));
    loop = std::make_unique<ReconnectionClass>(
        [this] { return net.get(); },
        [](const std::string& host, int p, double timeoutMs, std::function<void(bool)> done) {
          engine::Runtime::current().service<engine::net::TcpProbe>().probe(
              host, p, timeoutMs, [done](bool ok, const std::string&) { done(ok); });
        },
        storageProbeTarget(storage.url("/")));
  }

  void TearDown() override {
    if (net) net->justDisconnect();
    // Lets work queued by the disconnect run while the loop and the networker still exist.
    for (int i = 0; i < 3; ++i)
      rt->runPass();
    loop.reset();
    net.reset();
    // Runs what is left in the queue after both are gone, before the runtime itself goes.
    for (int i = 0; i < 3; ++i)
      rt->runPass();
    rt.reset();
    if (server) server->stop();
    // The dictionary and the sources are shared by the whole process, so they are reset here to
    // keep one test from leaking into the next.
    pomelo::Dictionary::instance().clean();
    pomelo_client_class::setSources({});
  }

  // Takes 0 for any port, or the earlier number for a restart. Each call builds a new Server, so
  // the game has to be seeded again.
  void startServer(std::uint16_t wanted) {
    ServerOptions o;
    o.port = wanted;
    server = std::make_unique<Server>(o);
    // A port that was just released may not bind at once; 100 tries 20 ms apart allow about two
    // seconds.
    for (int attempt = 0; attempt < 100 && !server->listen(); ++attempt)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    server->start();
    port = server->port();
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_NE(port, 0);
    // The player's game is still running on the server.
    server->call([](pictorio::server::State& s) {
      s.data["games"]["G100"] = {{"currentDrawer", "G1"},
                                 {"currentGW", "cat"},
                                 {"drawData", json::array({"a", "b", "c"})}};
    });
  }

  bool pump(const std::function<bool()>& done, double realMs = 10000) {
    return testsupport::pumpUntil(*rt, done, realMs);
  }

  testsupport::TempDir dir{"reconnect-flow"};
  testsupport::HttpTestServer storage;
  std::unique_ptr<Server> server;
  std::uint16_t port = 0;
  std::unique_ptr<engine::Runtime> rt;
  netfakes::World world;
  std::unique_ptr<ReconnectionClass> loop;
  std::unique_ptr<PomeloNetworker> net;
};

TEST_F(ReconnectFlow, ServerStoppedAndRestartedTwentyTimes) {
  world.setOpen("GAME_CLASS", true);
  // The client already holds two drawing entries. The server has three, a, b and c, so a reconnect
  // should bring only c.
  world.setDrawTable(2);
  // Connected the way the loading scene connects; the menu then installs the dispatcher.
  net->defaultCallbacks(
      true, [this](const json&) { net->setGameCallBack(); }, nullptr, nullptr);
  ASSERT_TRUE(pump([&] { return net->isConnected(); }));

  for (int round = 1; round <= 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Both records are emptied each round. The reconnection call has the same text every time, so
    // one left from an earlier round would pass the check below.
    world.dialogs->texts.clear();
    world.rec->take();

    server->stop();
    server.reset();
    ASSERT_TRUE(pump([&] { return world.dialogs->up; }));
    testsupport::pumpFor(*rt, 150);  // connections are refused for a while
    EXPECT_FALSE(net->isConnected());
    // The same port again, because the client's server address was fixed when the runtime was
    // built.
    startServer(port);

    // Both conditions matter, since the dialog and the link are separate states. The limit is
    // twice the usual ten seconds.
    ASSERT_TRUE(pump([&] { return !world.dialogs->up && net->isConnected(); }, 20000));
    EXPECT_EQ(world.dialogs->texts, kLoopTexts);
    EXPECT_TRUE(
        world.rec->has("GAME_CLASS.reconnection "
                       "{\"currentDrawer\":\"G1\",\"currentGW\":\"cat\",\"drawData\":[\"c\"]}"));

    // The push dispatcher is current: a game push reaches the game screen.
    server->pushAll("onChat", {{"gt", round}});
    // The round number makes each push distinct: round 3 waits for {"gt":3}, which no earlier push
    // can satisfy.
    const std::string timer = "GAME_CLASS.timer {\"gt\":" + std::to_string(round) + "}";
    EXPECT_TRUE(pump([&] { return world.rec->has(timer); }));
  }
}

TEST_F(ReconnectFlow, AGoneGameTakesThePlayerBackToTheMenu) {
  world.setOpen("MAINMENU_UI_CLASS", true);
  net->defaultCallbacks(
      true, [this](const json&) { net->setGameCallBack(); }, nullptr, nullptr);
  ASSERT_TRUE(pump([&] { return net->isConnected(); }));
  // Removes G100's game while the link stays up, so the reload finds nothing to return to.
  server->call([](pictorio::server::State& s) { s.data["games"] = json::object(); });
  world.rec->take();
  net->reload();  // as a resume does
  ASSERT_TRUE(pump([&] { return world.rec->has("MAINMENU_UI_CLASS.disableEnableButtons true"); }));
  EXPECT_FALSE(world.dialogs->up);
  EXPECT_TRUE(world.rec->has("db.fetchDetails"));
}

}  // namespace

namespace {

TEST_F(ReconnectFlow, UpdateUidSwitchesTheSessionsPlayer) {
  net->defaultCallbacks(true, nullptr, nullptr, nullptr);
  ASSERT_TRUE(pump([&] { return net->isConnected(); }));
  json reply;
  net->updateUID("t555", [&](const json& r) { reply = r; });
  ASSERT_TRUE(pump([&] { return !reply.is_null(); }));
  EXPECT_EQ(reply["uid"], "t555");
  bool sent = false;
  for (const auto& r : server->received()) {
    // The caller passed only the new id, so the VCode in the body has to come from the source
    // installed in SetUp.
    if (r.route == "connector.entryHandler.updateUID")
      sent = r.body == json{{"newUID", "t555"}, {"VCode", 1023}};
  }
  EXPECT_TRUE(sent);
  // The session now answers for the new id: its game (none) decides the reconnect reply.
  json again;
  net->binding().request("connector.entryHandler.reconnect", json{{"VCode", 1023}},
                         [&](const json& r) { again = r; });
  ASSERT_TRUE(pump([&] { return !again.is_null(); }));
  // G100's game is still on the server, so this reply shows that the session no longer answers for
  // the old id.
  EXPECT_EQ(again, (json{{"go", true}}));
}

}  // namespace
