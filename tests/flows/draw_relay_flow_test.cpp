// A drawer's strokes over loopback: the canvas notifies each point, the stand-in relays it to the
// other player of the room as packed items, and that player's canvas draws them.
#include <gtest/gtest.h>

#include <chrono>
#include <engine/core/Runtime.hpp>
#include <testing/Driver.hpp>
#include <thread>

#include "PomeloConfig.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/Dictionary.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/PomeloClient.hpp"
#include "pictorio_server/GameRooms.hpp"
#include "pictorio_server/Server.hpp"
#include "scripts/class/drawClass.hpp"
#include "scripts/class/drawDispatch.hpp"
#include "scripts/class/drawMessage.hpp"

namespace {

using nlohmann::json;
namespace display = engine::display;
namespace game = pictorio::server::game;

// The drawer's notifies through its own link.
class LinkSender : public client::drawSender {
 public:
  explicit LinkSender(std::shared_ptr<pomelo::PomeloClient> c) : client_(std::move(c)) {}
  void send(const json& message) override { client_->notify(kRoute, message); }

 private:
  std::shared_ptr<pomelo::PomeloClient> client_;
};

// Runs both players' links in one process against one server. Touches on the drawer's canvas leave
// through LinkSender, the server relays them, and the test feeds the pushes it gathered to the
// second canvas by hand.
class DrawRelayFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    server = std::make_unique<pictorio::server::Server>();
    ASSERT_TRUE(server->listen());
    server->start();
    // A clock that never ticks during the test: the turn is set up by hand.
    server->call([](pictorio::server::State& s) {
      s.data["gameSettings"] = {{"tickMs", 1000000}, {"bots", 0}};
    });
    driver.runtime().console().setSink([](const std::string&) {});
    // The protocol client's listeners are the process's: the second link's replace the first's,
    // so the drawer's link enters first and pushes are heard by the guesser's listeners.
    drawer = connect("A");
    ASSERT_TRUE(pump([&] { return entered == 1; }));
    guesser = connect("B");
    ASSERT_TRUE(pump([&] { return entered == 2; }));
    // Both players join before the phase and drawer are set, so the room is complete when A is
    // made the drawer. The room is changed inside the server's call, as its state belongs to the
    // server.
    server->call([this](pictorio::server::State& s) {
      auto rooms = game::roomsOf(*server, s);
      rooms->join("A", json::object());
      game::Room& room = rooms->join("B", json::object());
      room.phase = game::Phase::Drawing;
      room.turn.drawer = "A";
    });
  }
  void TearDown() override {
    // The null checks matter when SetUp stopped early or a test made no canvas. The links and
    // canvases are cleared first, then a few passes run before the server stops.
    for (auto* c : {&drawer, &guesser})
      if (*c) (*c)->clean();
    for (auto* c : {&drawCanvas, &seenCanvas})
      if (*c) (*c)->clearAll();
    for (int i = 0; i < 3; ++i)
      driver.runtime().runPass();
    server->stop();
    // The dictionary is one instance for the whole process, so what this test left in it would
    // reach the next one.
    pomelo::Dictionary::instance().clean();
  }

  std::shared_ptr<pomelo::PomeloClient> connect(const std::string& uid) {
    using V = PomeloConfig;
    pomelo::PomeloClient::Listeners l;
    l[V::ON::CONNECT] = [this, uid](const pomelo::EventRecord&) {
      // The listener is made before the client exists, so it finds the client through links when
      // the connection opens. The weak pointer keeps the client from being held alive by its own
      // listener.
      if (auto c = links[uid].lock())
        c->request("connector.entryHandler.entry", json{{"uid", uid}, {"VCode", 1023}},
                   [this](const json&) { ++entered; });
    };
    l[V::ON::CHAT] = [this, uid](const pomelo::EventRecord& e) {
      // Keeps the chat pushes that carry a "d" field and passes over the rest. They are filed
      // under the uid whose listener heard them, which is B once the second link has replaced the
      // listeners.
      if (e.data.is_object() && e.data.contains("d")) pushes[uid].push_back(e.data);
    };
    auto c = pomelo::PomeloClient::create({{V::VARS::HOST, "127.0.0.1"},
                                           {V::VARS::PORT, server->port()},
                                           {V::VARS::SECURE, false},
                                           {V::VARS::USE_GATE, false},
                                           {V::VARS::AUTO_CONNECT, true}},
                                          std::move(l));
    // Must be set before connect, or the connect listener would find no client and no entry
    // request would be sent.
    links[uid] = c;
    c->connect();
    return c;
  }
  // Waits in real time because the sockets do not follow the driver's virtual clock. The condition
  // is tried once more after the deadline, so an answer in the last sleep still counts.
  bool pump(const std::function<bool()>& done, int realMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    while (std::chrono::steady_clock::now() < end) {
      driver.runtime().runPass();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return done();
  }
  // Both canvases get the same reset, brush and colour, so their strokes can be compared child by
  // child. Without a sender the canvas has nowhere to send its points.
  std::shared_ptr<client::drawClass> canvasIn(double top, std::shared_ptr<client::drawSender> s) {
    client::drawClass::Params p;
    p.group = display::newGroup();
    p.y = top;
    p.sender = std::move(s);
    p.isIOS = false;
    auto c = client::drawClass::new_(p);
    c->resetCanvas();
    c->setDefaultBrush();
    c->setDefaultColor();
    return c;
  }

  engine::test::Driver driver;
  std::unique_ptr<pictorio::server::Server> server;
  std::map<std::string, std::weak_ptr<pomelo::PomeloClient>> links;
  std::shared_ptr<pomelo::PomeloClient> drawer, guesser;
  std::shared_ptr<client::drawClass> drawCanvas, seenCanvas;
  std::map<std::string, std::vector<json>> pushes;
  int entered = 0;
};

TEST_F(DrawRelayFlow, DrawersStrokesArriveAsPackedPushesAndAreDrawnThere) {
  // The guesser's canvas lies lower on its screen: points are canvas-local, never moved.
  seenCanvas = canvasIn(600, nullptr);
  drawCanvas = canvasIn(222, std::make_shared<LinkSender>(drawer));
  // Drawing is enabled on the drawer's canvas alone, so the touches below do not draw on the other
  // one directly.
  drawCanvas->enableDraw();
  client::drawDispatch seen(seenCanvas);
  // 0.63 * 1920 / 2 is 604.8, so cy is 826.8. The first touch lies 101 to the left of cx, which
  // gives the negative x checked further down.
  const double cx = 540, cy = 222 + 0.63 * 1920 / 2;
  driver.touch("began", cx - 101, cy + 20);
  driver.touch("moved", cx - 40, cy + 20);
  driver.touch("moved", cx + 30, cy - 60);
  driver.touch("ended", cx + 30, cy - 60);
  // Four touch phases make four notifies, the last at the same spot as the move before it.
  ASSERT_TRUE(pump([&] { return pushes["B"].size() >= 4; }));
  std::vector<std::string> items;
  for (const auto& body : pushes["B"]) {
    ASSERT_TRUE(body["data"].is_string());
    // The data field is a string that itself holds a JSON array, so it needs a second parse. Items
    // are drawn in the order they arrived.
    for (const auto& item : json::parse(body["data"].get<std::string>())) {
      items.push_back(item.get<std::string>());
      seen.draw(item);
    }
  }
  ASSERT_EQ(items.size(), 4u);
  // Each item reads back as the notify the drawer sent.
  std::vector<json> sent;
  // The server records other requests too, such as the entries, so the notifies are picked out by
  // route.
  for (const auto& r : server->received())
    if (r.route == client::drawSender::kRoute) sent.push_back(r.body);
  ASSERT_EQ(sent.size(), 4u);
  // The leading three characters mark the stroke's ends: 100 on the item from began, 001 on the
  // one from ended.
  EXPECT_EQ(items[0].substr(0, 3), "100");
  EXPECT_EQ(items[3].substr(0, 3), "001");
  for (std::size_t i = 0; i < 4; ++i) {
    auto d = client::drawMessage::decodePacked(items[i]);
    ASSERT_TRUE(d.valid) << items[i];
    EXPECT_EQ(d.data, sent[i]) << items[i];
  }
  EXPECT_LT(sent[0]["x"].get<int>(), 0);  // a negative coordinate made the trip
  // The four items must join into a single stroke, not start a new one per push.
  ASSERT_EQ(seenCanvas->fields().strokes.size(), 1u);
  const auto& a = *drawCanvas->fields().strokes[0];
  const auto& b = *seenCanvas->fields().strokes[0];
  ASSERT_EQ(a.numChildren(), b.numChildren());
  for (std::size_t i = 0; i < a.numChildren(); ++i) {
    // Exact equality holds although the canvases lie at 222 and 600, because the points are
    // relative to the canvas.
    EXPECT_EQ(a.child(i)->x(), b.child(i)->x()) << i;
    EXPECT_EQ(a.child(i)->y(), b.child(i)->y()) << i;
  }
  EXPECT_EQ(seen.size(), 4u);
}

}  // namespace
