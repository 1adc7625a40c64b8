/*
 * Follows the client from the handshake to data packets, both ways. A handshake reply fills the
 * shared Dictionary, which then decides whether routes travel as codes or as text, and the
 * DataHandler uses it to turn codes back into names. Results show up as emitted events, as
 * callbacks run from the shared CallbackHandler, or as bytes passed to a send function. These
 * shared objects outlive a test, so the fixture clears the dictionary and its own listeners.
 */
#include <gtest/gtest.h>

#include <vector>

#include "libs/others/CallbackHandler.hpp"
#include "libs/others/EventEmitter.hpp"
#include "libs/pomelo_client/pomelo_dependencies/SafeJson.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/DataHandler.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/Dictionary.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/HandShakeHandler.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/MessageHandler.hpp"
#include "libs/pomelo_client/pomelo_dependencies/protocols/Message.hpp"
#include "libs/pomelo_client/pomelo_dependencies/protocols/Package.hpp"

namespace {

using nlohmann::json;
using pomelo::Bytes;
using pomelo::Dictionary;

Bytes text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// Collects the error and connect events a handshake emits. The listeners capture this, so TearDown
// has to remove them from the shared emitter before the fixture is destroyed.
class PomeloHandshake : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& e = pomelo::EventEmitter::instance();
    e.register_("prv_er", [this](const pomelo::EventRecord& r) { errors.push_back(r.data); });
    e.register_("prv_cn", [this](const pomelo::EventRecord&) { ++connects; });
  }
  void TearDown() override {
    auto& e = pomelo::EventEmitter::instance();
    const pomelo::EventEmitter::Listener any = [](const pomelo::EventRecord&) {};
    e.unregister("prv_er", any);
    e.unregister("prv_cn", any);
    Dictionary::instance().clean();
  }
  std::vector<json> errors;
  int connects = 0;
  std::vector<Bytes> sent;
};

TEST_F(PomeloHandshake, RepliesByCode) {
  pomelo::HandShakeHandler h([this](const Bytes& b) { sent.push_back(b); });
  // Code 501 has a message of its own. Any other failure here gives the general one: code 500,
  // text that does not parse, and a 200 written as text, since the code has to be a number.
  h.handle(text(R"({"code":501})"));
  h.handle(text(R"({"code":500})"));
  h.handle(text("not json"));
  h.handle(text(R"({"code":"200"})"));
  EXPECT_EQ(errors, (std::vector<json>{{"client version not fullfill"},
                                       {"_handshake fail"},
                                       {"_handshake fail"},
                                       {"_handshake fail"}}));
  EXPECT_TRUE(sent.empty());
  h.handle(text(R"({"code":200,"sys":{"heartbeat":3}})"));
  EXPECT_EQ(connects, 1);
  ASSERT_EQ(sent.size(), 1u);
  // The acknowledgement is a bare package: type 2, then a three-byte length of 0 and no body.
  EXPECT_EQ(sent[0], (Bytes{2, 0, 0, 0}));
  EXPECT_EQ(Dictionary::instance().getData()["sys"]["heartbeat"], 3);
  // An accepted reply without sys keeps what is stored and still acknowledges.
  h.handle(text(R"({"code":200})"));
  EXPECT_EQ(connects, 2);
  EXPECT_EQ(Dictionary::instance().getData()["sys"]["heartbeat"], 3);
}

TEST_F(PomeloHandshake, DictionaryStoredKeptAndAnnounced) {
  auto& d = Dictionary::instance();
  // With useDict off, the map in the reply is not used even though it is there.
  d.updateData({{"code", 200}, {"sys", {{"useDict", false}, {"dict", {{"onChat", 7}}}}}});
  EXPECT_FALSE(d.hasDict());
  EXPECT_FALSE(d.routeCode("onChat"));
  // The map is stored for both directions, route to code and code to route. In the JSON the
  // reverse map has text keys, hence "7".
  d.updateData({{"code", 200},
                {"sys", {{"useDict", true}, {"dict", {{"onChat", 7}}}, {"dictVersion", "v1"}}}});
  EXPECT_EQ(d.routeCode("onChat"), 7);
  EXPECT_EQ(d.routeName(7), "onChat");
  EXPECT_EQ(d.getData()["abbrs"]["7"], "onChat");
  // Compression on without a map: the stored map stays.
  d.updateData({{"code", 200}, {"sys", {{"useDict", true}}}});
  EXPECT_EQ(d.routeCode("onChat"), 7);

  pomelo::HandShakeHandler h([this](const Bytes& b) { sent.push_back(b); });
  h.onOpen();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][0], 1);
  // The first four bytes are the package head, type and length; the JSON starts behind them.
  auto body = json::parse(std::string(sent[0].begin() + 4, sent[0].end()));
  // The version from the second reply survived the third, which had no map, so it is offered to
  // the server here.
  EXPECT_EQ(body["sys"]["dictVersion"], "v1");
  EXPECT_EQ(body["sys"]["type"], "js-websocket");
  EXPECT_EQ(body["user"], json::object());
  // A reply without a dictionary leaves none.
  d.updateData({{"code", 200}, {"sys", json::object()}});
  EXPECT_FALSE(d.routeCode("onChat"));
  d.clean();
  EXPECT_EQ(d.getData(), json::object());
}

TEST_F(PomeloHandshake, DataHandlerDeliversResponsesAndPushes) {
  auto& d = Dictionary::instance();
  d.updateData({{"sys", {{"useDict", true}, {"dict", {{"onChat", 7}}}}}});
  std::vector<json> pushes;
  auto& e = pomelo::EventEmitter::instance();
  e.registerPush("onChat", [&](const pomelo::EventRecord& r) { pushes.push_back(r.data); });
  pomelo::DataHandler data([](const Bytes&) {});
  // 0x07 is a push with a coded route: the next two bytes are the code, 0x0007 for "onChat", and
  // the rest is the body.
  data.handle(Bytes{0x07, 0x00, 0x07, '{', '"', 'a', '"', ':', '1', '}'});
  data.handle(Bytes{0x07, 0x00, 0x08, '{', '}'});  // unknown code: dropped
  // 0x06 is a push with its route spelled out behind a length byte. The body begins with a control
  // byte, and the listener receives an array holding the text "[1]".
  data.handle(Bytes{0x06, 0x06, 'o', 'n', 'C', 'h', 'a', 't', 0x01, '[', '1', ']'});
  ASSERT_EQ(pushes.size(), 2u);
  EXPECT_EQ(pushes[0], (json{{"a", 1}}));
  EXPECT_EQ(pushes[1], (json::array({"[1]"})));

  auto& registry = pomelo::CallbackHandler::instance();
  std::vector<json> replies;
  // The registry is shared, so the id depends on what ran before and is read back here. Ids stop
  // at 126, so it fits the single byte used below.
  auto id = registry.register_([&](const json& r) { replies.push_back(r); });
  const auto n = static_cast<std::uint8_t>(std::stoi(*id));
  data.handle(Bytes{0x04, n, '{', '}'});
  // The second response with the same id finds no callback, so replies holds one entry.
  data.handle(Bytes{0x04, n, '{', '}'});
  EXPECT_EQ(replies, (std::vector<json>{json::object()}));
  e.unregisterPush("onChat", [](const pomelo::EventRecord&) {});
}

TEST_F(PomeloHandshake, PacketBuilderCompressesKnownRoutes) {
  auto& d = Dictionary::instance();
  d.updateData({{"sys", {{"useDict", true}, {"dict", {{"a.b", 1234}}}}}});
  pomelo::MessageHandler mh([](const Bytes&) {});
  auto pkt = mh.createPacket(0, json::object(), "a.b", [](const json&) {});
  ASSERT_TRUE(pkt);
  // Byte 4 follows the package head and is the flag: request type 0 with the coded-route bit set.
  // Byte 5 is the id, and bytes 6 and 7 are the code, 1234 = 0x04D2.
  EXPECT_EQ((*pkt)[4], 0x01);
  EXPECT_EQ(Bytes(pkt->begin() + 6, pkt->begin() + 8), (Bytes{0x04, 0xD2}));
  auto notify = mh.createPacket(1, {{"t", "\xC3\xA9"}}, "c.d", nullptr);
  ASSERT_TRUE(notify);
  // "c.d" is not in the map, so it is spelled out after its length, and a notify carries no id.
  // The two bytes of é are each widened to two, C3 to C3 83 and A9 to C2 A9.
  EXPECT_EQ(Bytes(notify->begin() + 4, notify->end()),
            (Bytes{0x02, 0x03, 'c', '.', 'd', '{', '"', 't', '"', ':', '"', 0xC3, 0x83, 0xC2, 0xA9,
                   '"', '}'}));
}

// The packet is built in one buffer; it must be byte for byte what the layers build one by one.
TEST_F(PomeloHandshake, PacketBuilderMatchesTheLayersOneByOne) {
  pomelo::MessageHandler mh([](const Bytes&) {});
  struct Case {
    int type;
    json msg;
    std::string route;
  };
  // Covers both message types, text that needs widening, and the limits. A route of 255 bytes is
  // the longest its one-byte length can state; the last body passes the package limit because the
  // JSON around the x's adds to it.
  const Case cases[] = {
      {0, {{"uid", "G1"}, {"n", 42}, {"f", 1.5}, {"l", {1, "two", nullptr}}}, "room.join"},
      {1, {{"t", "caf\xC3\xA9 \xE2\x82\xAC"}}, "chat.say"},  // widened bytes
      {1, {{"t", "bad \xFF\xC3 bytes"}}, "chat.say"},        // not UTF-8: dropped
      {0, json::object(), ""},
      {1, "text", std::string(255, 'r')},
      {0, json::array(), std::string(256, 'r')},  // route too long: refused
      {1, {{"big", std::string(pomelo::Package::kMaxOutgoingBody, 'x')}}, "a"},  // too long
  };
  auto& registry = pomelo::CallbackHandler::instance();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.route.substr(0, 12));
    auto built = mh.createPacket(c.type, c.msg, c.route, [](const json&) {});
    const Bytes body = pomelo::Protocol::strencode(pomelo::dumpJson(c.msg));
    // createPacket has just registered its callback, so count() is the id it used. Reading it
    // before that call would give the previous id. A notify has 0.
    const std::uint32_t id = c.type == 0 ? static_cast<std::uint32_t>(registry.count()) : 0;
    auto message = pomelo::Message::encode(id, c.type, 0, c.route, &body);
    // Stays empty if either layer refuses, and then the builder has to refuse as well.
    std::optional<Bytes> expected;
    if (message) expected = pomelo::Package::encode(pomelo::Package::TYPE_DATA, *message);
    ASSERT_EQ(built.has_value(), expected.has_value());
    if (built) {
      EXPECT_EQ(*built, *expected);
    }
  }
}

}  // namespace
