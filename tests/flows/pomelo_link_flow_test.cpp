/*
 * Drives the Pomelo client over a loopback link to a server in the same process, first through the
 * game's binding and then on its own. Listeners append what they hear to a vector, and the tests
 * compare that record with the packages the server logged. Two kinds of waiting are mixed: pump
 * waits for network traffic until a condition holds, while advance moves the app's clock, on which
 * heartbeats, time-outs and reconnects run. A test connects and waits for the join or connect
 * event before it relies on the link, because a closed client sends nothing.
 */
#include <engine/system/System.hpp>
#include <string>
#include <vector>

#include "PomeloConfig.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/PomeloClient.hpp"
#include "link_fixture.hpp"
#include "pictorio_server/Codec.hpp"
#include "scripts/network/pomelo_client_class.hpp"

namespace {

using linkflow::LinkFlow;
using nlohmann::json;
using pictorio::server::Received;
using B = pomelo_client_class;

// A binding with recording listeners for every key.
class BindingFlow : public LinkFlow {
 protected:
  // The sources are static, so they are set before a binding exists. Their values, G123 and 1023,
  // are the uid and VCode that the tests later find in the entry request and the room options.
  void SetUp() override {
    LinkFlow::SetUp();
    B::setSources({[] { return json("G123"); }, [] { return 1023; }});
    server->routes().add("test.echo", [](pictorio::server::Request& r) -> std::optional<json> {
      return json{{"echo", r.body}};
    });
  }
  // The listeners capture this fixture and write to heard, which is destroyed before binding
  // because it is declared later. Cleaning here, while both are alive, keeps a late event from
  // reaching a dead vector. The static sources are emptied so that they don't carry over to the
  // next test.
  void cleanUp() override {
    if (binding) binding->clean();
    binding.reset();
    B::setSources({});
  }

  // Only builds the binding. A test calls connect() itself, so it can first add routes or delays,
  // or take the server away.
  void makeBinding() {
    B::Listeners l;
    for (const char* key : {B::ON_MESSAGE, B::ON_ACTOR_JOIN, B::ON_ACTORS_JOIN, B::ON_ACTOR_LEAVE,
                            B::ON_JOIN_LOBBY, B::ON_ERROR, B::ON_DISCONNECT}) {
      l[key] = [this, key](const json& data) { heard.push_back({key, data}); };
    }
    binding = B::new_(l);
  }

  std::size_t count(const std::string& key) const {
    std::size_t n = 0;
    for (const auto& h : heard)
      if (h.first == key) ++n;
    return n;
  }
  // Searches from the newest entry back and gives null if the key was never heard. The pointer
  // goes into heard, so it holds only until the next event is recorded; use it before pumping
  // again.
  const json* last(const std::string& key) const {
    for (auto it = heard.rbegin(); it != heard.rend(); ++it)
      if (it->first == key) return &it->second;
    return nullptr;
  }
  // Counts joins since the start of the test, not since the last loss. After one reconnect the
  // right call is therefore joined(2); joined() would be true at once.
  bool joined(std::size_t times = 1) {
    return pump([&] { return count(B::ON_JOIN_LOBBY) >= times; });
  }

  std::shared_ptr<B> binding;
  std::vector<std::pair<std::string, json>> heard;
};

TEST_F(BindingFlow, HandshakeAckAndEntryWithUidAndVersionCode) {
  makeBinding();
  binding->connect();
  ASSERT_TRUE(joined());
  EXPECT_TRUE(binding->isConnected());
  auto got = server->received();
  // At least three, since other packages may follow; only the order of the first three is fixed:
  // handshake, its acknowledgement, then the entry request.
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got[0].packageType, pictorio::server::kHandshake);
  EXPECT_EQ(got[0].body["sys"]["type"], "js-websocket");
  EXPECT_EQ(got[0].body["sys"]["version"], "0.0.1");
  EXPECT_EQ(got[0].body["sys"]["protoVersion"].get<std::string>().size(), 24u);
  EXPECT_EQ(got[1].packageType, pictorio::server::kHandshakeAck);
  EXPECT_EQ(got[2].route, "connector.entryHandler.entry");
  EXPECT_EQ(got[2].messageType, pictorio::server::kRequest);
  EXPECT_EQ(got[2].body, (json{{"uid", "G123"}, {"VCode", 1023}}));
  EXPECT_EQ((*last(B::ON_JOIN_LOBBY))["uid"], "G123");
}

TEST_F(BindingFlow, RequestNotifyAndPushesCarryTextByteForByte) {
  makeBinding();
  binding->connect();
  ASSERT_TRUE(joined());
  // Text above ASCII goes out widened in a text frame and comes back as the same UTF-8.
  const json msg = {{"text", "caf\xC3\xA9 \xE2\x9C\x93"}, {"n", 5}};
  json reply;
  binding->request("test.echo", msg, [&](const json& r) { reply = r; });
  ASSERT_TRUE(pump([&] { return !reply.is_null(); }));
  EXPECT_EQ(reply, (json{{"echo", msg}}));

  binding->notify("test.note", {{"a", 1}});
  // A notify has no reply, so the server's log is the only place to see it. If it arrives with the
  // wrong message type the predicate stays false and the wait runs out after 3000 ms.
  ASSERT_TRUE(server->waitFor(
      [](const std::vector<Received>& all) {
        for (const auto& r : all)
          if (r.route == "test.note") return r.messageType == pictorio::server::kNotify;
        return false;
      },
      3000));

  server->pushAll("onChat", {{"m", "hi"}});
  server->pushAll("onActorJoin", {{"uid", "G9"}});
  server->pushAll("onActorLeave", json());
  // A push named like an internal event reaches nothing internal.
  server->pushAll("odis", {{"x", 1}});
  server->pushAll("onc", {{"x", 1}});
  ASSERT_TRUE(pump([&] { return count(B::ON_ACTOR_LEAVE) == 1; }));
  EXPECT_EQ(*last(B::ON_MESSAGE), (json{{"m", "hi"}}));
  EXPECT_EQ(*last(B::ON_ACTOR_JOIN), (json{{"uid", "G9"}}));
  // No data: the listener gets the event record itself.
  EXPECT_EQ(*last(B::ON_ACTOR_LEAVE), (json{{"name", "onActorLeave"}}));
  // The condition is never true, so this just lets 100 ms of traffic through. The odis and onc
  // pushes were sent after the one awaited above and need time to arrive before the counts below
  // mean anything.
  pump([] { return false; }, 100);
  EXPECT_EQ(count(B::ON_DISCONNECT), 0u);
  EXPECT_EQ(count(B::ON_JOIN_LOBBY), 1u);
  EXPECT_TRUE(binding->isConnected());
}

TEST_F(BindingFlow, LateAnswersArriveAndMissingAnswersNeverCall) {
  server->routes().add("test.slow", [](pictorio::server::Request&) -> std::optional<json> {
    return json{{"ok", true}};
  });
  server->setDelay("test.slow", 300);
  // A delay of -1 makes the server withhold the answer, even though the route has a handler that
  // returns one.
  server->setDelay("test.never", -1);
  server->routes().add("test.never", [](pictorio::server::Request&) -> std::optional<json> {
    return json{{"ok", true}};
  });
  makeBinding();
  binding->connect();
  ASSERT_TRUE(joined());
  int slow = 0, never = 0;
  // The unanswered request goes out first, so the slow answer must find its callback by request id
  // and not by order of sending.
  binding->request("test.never", json::object(), [&](const json&) { ++never; });
  binding->request("test.slow", json::object(), [&](const json&) { ++slow; });
  ASSERT_TRUE(pump([&] { return slow == 1; }));
  pump([] { return false; }, 200);
  EXPECT_EQ(never, 0);
  EXPECT_EQ(slow, 1);
}

TEST_F(BindingFlow, HostilePackagesAreDroppedAndTheLinkGoesOn) {
  makeBinding();
  binding->connect();
  ASSERT_TRUE(joined());
  using pictorio::server::writePackage;
  // Truncated: the announced body runs past the frame.
  pictorio::server::Bytes truncated = writePackage(pictorio::server::kData, std::string(10, 'x'));
  // The package is a 4-byte header and 10 bytes of body. Cut to 8 bytes, it still announces 10 but
  // carries 4.
  truncated.resize(8);
  server->sendRawAll(truncated);
  // Oversized length field, a message cut inside its id, a text frame.
  server->sendRawAll(pictorio::server::Bytes{0x04, 0xFF, 0xFF, 0xFF, 0x04});
  // The high bit of 0x81 says that another id byte follows, but the message ends there.
  server->sendRawAll(writePackage(pictorio::server::kData, pictorio::server::Bytes{0x04, 0x81}));
  // The route length byte says 5, but only the two characters "on" follow.
  server->sendRawAll(writePackage(pictorio::server::kData, std::string("\x06\x05on", 4)));
  server->sendRawAll(pictorio::server::Bytes{'h', 'i'}, false);
  json reply;
  // A dropped package leaves no event to wait for, so an answered echo is the proof that the link
  // still decodes what comes after.
  binding->request("test.echo", {{"after", true}}, [&](const json& r) { reply = r; });
  ASSERT_TRUE(pump([&] { return !reply.is_null(); }));
  EXPECT_EQ(reply["echo"]["after"], true);
  EXPECT_EQ(count(B::ON_DISCONNECT), 0u);
}

TEST_F(BindingFlow, ServerCloseShowsTheAlertAndTheClientComesBack) {
  makeBinding();
  binding->connect();
  ASSERT_TRUE(joined());
  server->closeAll(4000, "server going down");
  ASSERT_TRUE(pump([&] { return count(B::ON_DISCONNECT) == 1; }));
  EXPECT_FALSE(binding->isConnected());
  const auto& alerts = rt->service<engine::system::System>().alerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].title, "error code 4000");
  EXPECT_EQ(alerts[0].message, "reason server going down");
  EXPECT_EQ(alerts[0].buttons, std::vector<std::string>{"ok"});
  // The throttle's first reconnect comes after 2000 ms, with a new handshake and entry.
  advance(1900);
  EXPECT_EQ(count(B::ON_JOIN_LOBBY), 1u);
  // 1900 + 200 = 2100 ms, just past the 2000 ms mark. The two steps together pin the reconnect:
  // not yet after the first, due after the second.
  advance(200);
  ASSERT_TRUE(joined(2));
  EXPECT_TRUE(binding->isConnected());
}

TEST_F(BindingFlow, DroppedLinkAndServerRestartReconnect) {
  makeBinding();
  binding->connect();
  ASSERT_TRUE(joined());
  // The client keeps trying the port it was made with, so the new server has to listen on the same
  // one.
  const auto samePort = port;
  server->stop();
  ASSERT_TRUE(pump([&] { return count(B::ON_DISCONNECT) == 1; }));
  // Unlike a close with a code and a reason, a link that simply drops raises no alert.
  EXPECT_TRUE(rt->service<engine::system::System>().alerts().empty());
  // The first attempt finds nobody listening; the throttle tries again later.
  advance(2100);
  startServer(samePort);
  // The route from SetUp belonged to the stopped server, so it is registered again before the
  // clock moves and the client can return.
  server->routes().add("test.echo", [](pictorio::server::Request& r) -> std::optional<json> {
    return json{{"echo", r.body}};
  });
  advance(25000);
  ASSERT_TRUE(joined(2));
  json reply;
  binding->request("test.echo", {{"x", 1}}, [&](const json& r) { reply = r; });
  ASSERT_TRUE(pump([&] { return !reply.is_null(); }));
}

TEST_F(BindingFlow, FirstConnectionFailureIsOneErrorAndNoRetry) {
  const auto deadPort = port;
  server->stop();
  server.reset();
  (void)deadPort;
  makeBinding();
  binding->connect();
  ASSERT_TRUE(pump([&] { return count(B::ON_ERROR) == 1; }));
  // Far beyond the 2000 ms after which a lost link is retried. A link that never came up reports
  // one error, counts as no disconnect and schedules no retry.
  advance(30000);
  EXPECT_EQ(count(B::ON_ERROR), 1u);
  EXPECT_EQ(count(B::ON_DISCONNECT), 0u);
}

TEST_F(BindingFlow, RoomRoutesCarryTheirBodies) {
  server->routes().add("connector.roomHandler.joinRoom",
                       [](pictorio::server::Request& r) -> std::optional<json> { return r.body; });
  makeBinding();
  binding->connect();
  ASSERT_TRUE(joined());
  json options = json::object();
  json reply;
  binding->joinRandomRoom(options, [&](const json& r) { reply = r; });
  // joinRandomRoom writes the version code into the caller's own object before any reply arrives,
  // which is why options is a named variable and not a temporary.
  EXPECT_EQ(options, (json{{"VCode", 1023}}));
  ASSERT_TRUE(pump([&] { return !reply.is_null(); }));
  EXPECT_EQ(reply, (json{{"options", {{"VCode", 1023}}}}));
  binding->leaveRoom();
  ASSERT_TRUE(server->waitFor(
      [](const std::vector<Received>& all) {
        for (const auto& r : all)
          if (r.route == "connector.roomHandler.leaveRoom")
            return r.messageType == pictorio::server::kNotify && r.body == json::object();
        return false;
      },
      3000));
}

using BindingFlowRoutes = BindingFlow;

// Runs the binding with route compression on. The entry route is in the dictionary too, so even
// the first request after the handshake can travel as a code.
class DictionaryFlow : public BindingFlow {
 protected:
  pictorio::server::ServerOptions serverOptions() override {
    auto o = BindingFlow::serverOptions();
    o.useDict = true;
    o.dict = {{"onChat", 7}, {"test.echo", 8}, {"connector.entryHandler.entry", 9}};
    o.dictVersion = "dv1";
    return o;
  }
};

TEST_F(DictionaryFlow, RoutesTravelAsCodesBothWays) {
  makeBinding();
  binding->connect();
  ASSERT_TRUE(joined());
  EXPECT_EQ(pomelo::Dictionary::instance().routeCode("onChat"), 7);
  json reply;
  binding->request("test.echo", {{"x", 1}}, [&](const json& r) { reply = r; });
  ASSERT_TRUE(pump([&] { return !reply.is_null(); }));
  EXPECT_EQ(reply, (json{{"echo", {{"x", 1}}}}));
  server->pushAll("onChat", {{"m", 1}});
  ASSERT_TRUE(pump([&] { return count(B::ON_MESSAGE) == 1; }));
  EXPECT_EQ(*last(B::ON_MESSAGE), (json{{"m", 1}}));
  // The second handshake (after a loss) announces the dictionary version.
  server->dropAll();
  ASSERT_TRUE(pump([&] { return count(B::ON_DISCONNECT) == 1; }));
  advance(2100);
  ASSERT_TRUE(joined(2));
  auto handshakes = server->received();
  // dropAll cuts the links but keeps the server, so its log spans both connections. The first
  // handshake has no dictVersion because the client held no dictionary yet; the second returns the
  // "dv1" it was given.
  std::vector<json> sys;
  for (const auto& r : handshakes)
    if (r.packageType == pictorio::server::kHandshake) sys.push_back(r.body["sys"]);
  ASSERT_EQ(sys.size(), 2u);
  EXPECT_FALSE(sys[0].contains("dictVersion"));
  EXPECT_EQ(sys[1]["dictVersion"], "dv1");
}

// The protocol client on its own, where the event data matters.
class ClientFlow : public LinkFlow {
 protected:
  // Both values are in seconds and kept short, so that a few seconds of app clock cover several
  // heartbeats and a time-out.
  pictorio::server::ServerOptions serverOptions() override {
    auto o = LinkFlow::serverOptions();
    o.heartbeat = 1;
    o.timeout = 2;
    return o;
  }
  // clean() itself reports a last odis through the listeners, so it has to run while events and
  // the runtime clock still exist.
  void cleanUp() override {
    if (client) client->clean();
    client.reset();
  }
  void makeClient() {
    pomelo::PomeloClient::Listeners l;
    for (const char* name : {"onc", "odis", "err", "onChat"}) {
      // Stamps each event with the app's clock in milliseconds, so a test can measure when it
      // fired, not just that it did.
      l[name] = [this](const pomelo::EventRecord& e) {
        events.push_back({e.name, e.data, rt->now()});
      };
    }
    client = pomelo::PomeloClient::create(
        {{"hst", "127.0.0.1"}, {"prt", port}, {"uG", false}, {"auc", true}}, l);
  }
  std::size_t count(const std::string& name) const {
    std::size_t n = 0;
    for (const auto& e : events)
      if (e.name == name) ++n;
    return n;
  }
  struct Heard {
    std::string name;
    json data;
    double at;
  };
  // A running total over the server's whole log. To detect a new heartbeat, compare it with an
  // earlier value.
  std::size_t heartbeats() const {
    return countReceived(
        [](const Received& r) { return r.packageType == pictorio::server::kHeartbeat; });
  }
  // One frame, then a wait with the clock still until the stand-in has read all the client sent
  // in it: a notify sent last on the same socket is the barrier. Heartbeats are then seen in the
  // frame that sent them and answered before the clock moves on, however slow the machine.
  bool frameInStep() {
    advance(1000.0 / 30, 1);
    // The total grows across calls: the third call waits until three test.sync notifies have been
    // read. The link must be open, since a closed client drops the notify and the pump would then
    // give up and return false.
    const auto sent = ++barriers;
    client->notify("test.sync", json::object());
    return pump([&] {
      return countReceived([](const Received& r) { return r.route == "test.sync"; }) >= sent;
    });
  }
  std::shared_ptr<pomelo::PomeloClient> client;
  std::vector<Heard> events;
  std::size_t barriers = 0;
};

TEST_F(ClientFlow, HeartbeatKeepsTheLinkAndSilenceTimesOut) {
  makeClient();
  client->connect();
  ASSERT_TRUE(pump([&] { return count("onc") == 1; }));
  for (int frame = 0; frame < 150; ++frame)  // 5 s
    ASSERT_TRUE(frameInStep());
  // One heartbeat a second gives about five in 150 frames of 33.3 ms; four leaves room at the
  // edges.
  EXPECT_GE(heartbeats(), 4u);
  EXPECT_EQ(count("odis"), 0u);

  // Every heartbeat sent so far has been answered; the next one goes unanswered.
  pictorio::server::Misbehaviour quiet;
  quiet.heartbeat = false;
  server->setMisbehaviour(quiet);
  server->call([](pictorio::server::State&) {});  // the switch is in force from here
  const auto before = heartbeats();
  // Stops in the very frame that sent the unanswered heartbeat, so lastBeat is exact to a frame.
  // The limit of 90 frames is 3 s, or three heartbeat intervals.
  for (int frame = 0; frame < 90 && heartbeats() == before; ++frame)
    ASSERT_TRUE(frameInStep());
  ASSERT_GT(heartbeats(), before);
  const double lastBeat = rt->now();
  // Long enough for the loss at about 3000 ms, but short of the first reconnect some 2000 ms after
  // it, so odis is still the last event.
  advance(4000);
  ASSERT_EQ(count("odis"), 1u);
  const auto& lost = events.back();
  EXPECT_EQ(lost.name, "odis");
  EXPECT_EQ(lost.data["msg"], "Time out error");
  // Time-out 2 s plus the 1 s threshold after the last heartbeat.
  EXPECT_NEAR(lost.at - lastBeat, 3000, 150);
  EXPECT_EQ(client->getConnectionState(), "sc");
}

TEST_F(ClientFlow, RefusedHandshakeIsALossAndCleanStopsEverything) {
  pictorio::server::Misbehaviour refuse;
  refuse.handshakeCode = 501;
  server->setMisbehaviour(refuse);
  makeClient();
  client->connect();
  ASSERT_TRUE(pump([&] { return count("odis") == 1; }));
  // A handshake failure carries its message in an array, while the time-out above carries a plain
  // string.
  EXPECT_EQ(events.back().data["msg"], json::array({"client version not fullfill"}));
  EXPECT_EQ(count("onc"), 0u);

  server->setMisbehaviour({});
  advance(2100);
  ASSERT_TRUE(pump([&] { return count("onc") == 1; }));
  advance(500);  // a heartbeat is now pending
  client->clean();
  // clean() reports the loss before it returns, with null data to tell it from a real one. The
  // three events in all are the refusal, the later connect and this one.
  EXPECT_EQ(count("odis"), 2u);
  EXPECT_TRUE(events.back().data.is_null());
  EXPECT_EQ(rt->timers().size(), 0u);
  // With no timers left, neither the pending heartbeat's time-out nor a reconnect may fire in
  // these 30 s.
  advance(30000);
  EXPECT_EQ(count("odis"), 2u);
  EXPECT_EQ(events.size(), 3u);
}

TEST_F(ClientFlow, NonJsonHandshakeReplyFailsTheHandshake) {
  pictorio::server::Misbehaviour garbage;
  garbage.handshakeRaw = "not json at all";
  server->setMisbehaviour(garbage);
  makeClient();
  client->connect();
  ASSERT_TRUE(pump([&] { return count("odis") == 1; }));
  EXPECT_EQ(events.back().data["msg"], json::array({"_handshake fail"}));
}

TEST_F(ClientFlow, RequestWhileClosedUsesAnIdAndSendsNothing) {
  makeClient();
  auto& registry = pomelo::CallbackHandler::instance();
  // The registry is shared by the whole process, so its value depends on earlier tests and only
  // the step can be checked.
  const int before = registry.count();
  int called = 0;
  client->request("test.x", json::object(), [&](const json&) { ++called; });
  // Ids run from 1 to 126 and wrap: 5 gives 6, and 126 gives 126 % 126 + 1 = 1. The notify below
  // expects the same number, as it takes no id.
  EXPECT_EQ(registry.count(), before % 126 + 1);
  client->notify("test.y", json::object());
  EXPECT_EQ(registry.count(), before % 126 + 1);
  EXPECT_EQ(called, 0);
  EXPECT_EQ(server->received().size(), 0u);
}

}  // namespace

namespace {

// The route files registered on every server answer over the link.
TEST_F(BindingFlowRoutes, DataHandlerRoutesAnswerOverTheLink) {
  makeBinding();
  binding->connect();
  ASSERT_TRUE(joined());
  json guest;
  binding->request("connector.dataBaseHandler.createNewGuestUser",
                   {{"data", {{"platform", "android"}}}}, [&](const json& r) { guest = r; });
  // The next request is built from the uid and sK in this reply, so it can't be sent until the
  // reply is here.
  ASSERT_TRUE(pump([&] { return !guest.is_null(); }));
  ASSERT_TRUE(guest["uid"].is_string());
  json details;
  binding->request("connector.dataBaseHandler.fetchDetailsNeedAtStart",
                   {{"uid", guest["uid"]}, {"sK", guest["sK"]}},
                   [&](const json& r) { details = r; });
  ASSERT_TRUE(pump([&] { return !details.is_null(); }));
  EXPECT_EQ(details["profile"]["coins"], 1000);
}

}  // namespace
