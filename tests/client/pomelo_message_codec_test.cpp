/*
 * Checks the message layout byte by byte, encoding first and then decoding. A message is a flag
 * byte, an id for requests and responses, a route for requests, notifies and pushes, and the body.
 * The flag holds the type shifted left by one, with the lowest bit telling whether the route is a
 * two-byte code or text behind a length byte. The package layer puts four more bytes in front.
 */
#include <gtest/gtest.h>

#include <string>

#include "libs/pomelo_client/pomelo_dependencies/protocols/Message.hpp"
#include "libs/pomelo_client/pomelo_dependencies/protocols/Package.hpp"

namespace {

using pomelo::Bytes;
using pomelo::Message;
using pomelo::Route;

Bytes bytesOf(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

TEST(PomeloMessage, WorkedExampleRequestAndItsPackage) {
  const std::string route = "connector.gameHandler.hint";
  const Bytes body{0x7B, 0x7D};
  auto msg = Message::encode(std::string("5"), Message::TYPE_REQUEST, 0, route, &body);
  ASSERT_TRUE(msg);
  // Flag 0 for a request with a spelled route, id 5, and 0x1A = 26, the length of the route.
  Bytes expected{0x00, 0x05, 0x1A};
  auto r = bytesOf(route);
  expected.insert(expected.end(), r.begin(), r.end());
  expected.insert(expected.end(), body.begin(), body.end());
  EXPECT_EQ(*msg, expected);
  // 3 head bytes, 26 of route and 2 of body. The package adds 4, and its length field, 0x1F,
  // counts the 31 message bytes and not its own head.
  ASSERT_EQ(msg->size(), 31u);
  auto package = pomelo::Package::encode(pomelo::Package::TYPE_DATA, *msg);
  ASSERT_EQ(package->size(), 35u);
  EXPECT_EQ(Bytes(package->begin(), package->begin() + 4), (Bytes{0x04, 0x00, 0x00, 0x1F}));
}

TEST(PomeloMessage, IdsInSevenBitGroupsRoundTrip) {
  struct Case {
    std::uint32_t id;
    Bytes bytes;
  };
  // The highest group comes first, and every byte but the last has its top bit set. 300 is 2 * 128
  // + 44, so it becomes 0x82 0x2C; the largest 32-bit id needs five bytes.
  const Case cases[] = {
      {0, {0x00}},         {1, {0x01}},         {127, {0x7F}},
      {128, {0x81, 0x00}}, {300, {0x82, 0x2C}}, {0xFFFFFFFFu, {0x8F, 0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const auto& c : cases) {
    auto msg = Message::encode(c.id, Message::TYPE_RESPONSE, 0, std::monostate{}, nullptr);
    ASSERT_TRUE(msg);
    // 0x04 is type 2, a response, shifted left by one. Responses carry no route, not even a length
    // byte.
    Bytes expected{0x04};
    expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(*msg, expected) << c.id;
    auto back = Message::decode(*msg);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, c.id);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(back->route));
    EXPECT_TRUE(back->body.empty());
  }
}

TEST(PomeloMessage, FlagsAndRoutes) {
  // The lowest flag bit marks a coded route, written high byte first: 1234 = 4 * 256 + 210, which
  // is 04 D2.
  auto compressed =
      Message::encode(std::uint32_t{1}, Message::TYPE_REQUEST, 1, std::int64_t{1234}, nullptr);
  EXPECT_EQ(*compressed, (Bytes{0x01, 0x01, 0x04, 0xD2}));
  auto notify =
      Message::encode(std::uint32_t{0}, Message::TYPE_NOTIFY, 0, std::string("a.b"), nullptr);
  EXPECT_EQ(*notify, (Bytes{0x02, 0x03, 'a', '.', 'b'}));
  // A notify without a route still writes a length byte of 0, because the decoder expects one.
  auto noRoute =
      Message::encode(std::uint32_t{0}, Message::TYPE_NOTIFY, 0, std::monostate{}, nullptr);
  EXPECT_EQ(*noRoute, (Bytes{0x02, 0x00}));
  // Route text is widened and its length counts the widened bytes.
  auto wide =
      Message::encode(std::uint32_t{0}, Message::TYPE_NOTIFY, 0, std::string("\xE9"), nullptr);
  EXPECT_EQ(*wide, (Bytes{0x02, 0x02, 0xC3, 0xA9}));
}

TEST(PomeloMessage, EncoderRefusals) {
  // A coded route has to be a number; text with the compress flag set is refused.
  EXPECT_FALSE(
      Message::encode(std::uint32_t{1}, Message::TYPE_REQUEST, 1, std::string("a"), nullptr));
  // The code has two bytes, so 65535 is the last that fits.
  EXPECT_FALSE(
      Message::encode(std::uint32_t{1}, Message::TYPE_REQUEST, 1, std::int64_t{65536}, nullptr));
  EXPECT_TRUE(
      Message::encode(std::uint32_t{1}, Message::TYPE_REQUEST, 1, std::int64_t{65535}, nullptr));
  // The length of a spelled route has one byte, so 255 is the limit, counted after widening.
  EXPECT_TRUE(
      Message::encode(std::uint32_t{1}, Message::TYPE_REQUEST, 0, std::string(255, 'r'), nullptr));
  EXPECT_FALSE(
      Message::encode(std::uint32_t{1}, Message::TYPE_REQUEST, 0, std::string(256, 'r'), nullptr));
  // 128 widened bytes make 256.
  EXPECT_FALSE(Message::encode(std::uint32_t{1}, Message::TYPE_REQUEST, 0, std::string(128, '\xE9'),
                               nullptr));
  // An id given as text must be a number.
  EXPECT_FALSE(
      Message::encode(std::string("x1"), Message::TYPE_REQUEST, 0, std::string("a"), nullptr));
  // An unknown kind is logged and encoded all the same: just the flag and the body.
  const Bytes body{0x01};
  // 6 shifted left by one is 0x0C. The id 9 is not written, as this kind has neither an id nor a
  // route.
  EXPECT_EQ(*Message::encode(std::uint32_t{9}, 6, 0, std::monostate{}, &body), (Bytes{0x0C, 0x01}));
}

TEST(PomeloMessage, DecodeTable) {
  struct Case {
    const char* name;
    Bytes bytes;
    bool ok;
    int type;
    std::uint32_t id;
    Route route;
    Bytes body;
  };
  // A spelled route that ends early is accepted with the bytes that are there: length 9 with two
  // bytes left gives "on". A code, an id or a length byte that is missing or cut short is refused.
  // In the overflow row five groups of seven set bits make 35 bits, more than the 32 an id can
  // hold.
  const Case cases[] = {
      {"push on code", {0x07, 0x04, 0xD2}, true, 3, 0, std::int64_t{1234}, {}},
      {"push spelled",
       {0x06, 0x02, 'o', 'n', 0x7B, 0x7D},
       true,
       3,
       0,
       std::string("on"),
       {0x7B, 0x7D}},
      {"response", {0x04, 0x05, 0x7B, 0x7D}, true, 2, 5, std::monostate{}, {0x7B, 0x7D}},
      {"route cut short", {0x06, 0x09, 'o', 'n'}, true, 3, 0, std::string("on"), {}},
      {"empty route", {0x06, 0x00, 0x01}, true, 3, 0, std::string(""), {0x01}},
      {"empty", {}, false, 0, 0, std::monostate{}, {}},
      {"id cut short", {0x04, 0x81}, false, 0, 0, std::monostate{}, {}},
      {"no id", {0x04}, false, 0, 0, std::monostate{}, {}},
      {"code cut short", {0x07, 0x04}, false, 0, 0, std::monostate{}, {}},
      {"no route length", {0x06}, false, 0, 0, std::monostate{}, {}},
      {"id overflow", {0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, false, 0, 0, std::monostate{}, {}},
  };
  for (const auto& c : cases) {
    auto m = Message::decode(c.bytes);
    ASSERT_EQ(m.has_value(), c.ok) << c.name;
    // Refused rows end here, since there is no message to compare; their remaining columns are not
    // read.
    if (!m) continue;
    EXPECT_EQ(m->type, c.type) << c.name;
    EXPECT_EQ(m->id, c.id) << c.name;
    EXPECT_EQ(m->route, c.route) << c.name;
    EXPECT_EQ(m->body, c.body) << c.name;
  }
}

}  // namespace
