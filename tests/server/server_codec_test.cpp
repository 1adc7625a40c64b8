/*
 * Checks the byte layouts of the server's two wire layers: the packages and messages inside, and
 * the WebSocket frames around them. Client and server packages differ in their length fields, so
 * the client writer is paired with the client reader, while server output is compared with literal
 * bytes. The WebSocket half covers the upgrade, then the frame parser with whole, cut and broken
 * input.
 */
#include <gtest/gtest.h>

#include "pictorio_server/Codec.hpp"
#include "pictorio_server/WsFrames.hpp"

namespace {

using namespace pictorio::server;

TEST(ServerCodec, ReadsTheClientsSevenBitLengths) {
  // Client lengths hold 7 bits per byte, high part first: 300 is 2 * 128 + 44, hence 00 02 2C.
  Bytes frame = writeClientPackage(kData, Bytes(300, 'x'));
  EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 4), (Bytes{0x04, 0x00, 0x02, 0x2C}));
  Bytes hb = writeClientPackage(kHeartbeat, {});
  frame.insert(frame.end(), hb.begin(), hb.end());
  frame.push_back(0x04);  // a stray byte after the packages
  std::size_t rest = 0;
  auto packages = readClientPackages(frame, &rest);
  ASSERT_EQ(packages.size(), 2u);
  EXPECT_EQ(packages[0].body.size(), 300u);
  EXPECT_EQ(packages[1].type, kHeartbeat);
  // `rest` counts the bytes left unread, here the stray one, so a caller can keep them for the
  // next frame.
  EXPECT_EQ(rest, 1u);
  // A body announced longer than the frame is not read.
  EXPECT_TRUE(readClientPackages(Bytes{0x04, 0x7F, 0x7F, 0x7F, 1, 2}, &rest).empty());
  // The three 7F bytes announce 2097151 bytes while two follow, so all 6 bytes stay unread.
  EXPECT_EQ(rest, 6u);
}

TEST(ServerCodec, NarrowsWidenedText) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"abc", "abc"},
      {"\xC3\xA9", "\xE9"},
      {"\xC3\x83\xC2\xA9", "\xC3\xA9"},  // UTF-8 widened again comes back as UTF-8
      {"\xC3", "\xC3"},                  // a lone lead byte stays
      {"\xE2\x9C", "\xE2\x9C"},          // not a widened pair
  };
  // Narrowing turns a two-byte UTF-8 character back into the single byte it was widened from: C3
  // A9 encodes U+00E9 and becomes E9. Input that does not fit the pattern passes through
  // unchanged.
  for (const auto& c : cases)
    EXPECT_EQ(narrow(c.in), c.out) << c.in;
  const Bytes wide = widen("caf\xE9 \xFF");
  EXPECT_EQ(narrow(wide.data(), wide.size()), "caf\xE9 \xFF");
}

TEST(ServerCodec, ReadsClientMessages) {
  // The worked request: id 5, route spelled out, body {}.
  Bytes msg{0x00, 0x05, 0x1A};
  // The 0x1A written above is this route's length, 26, so the two must change together.
  const std::string route = "connector.gameHandler.hint";
  msg.insert(msg.end(), route.begin(), route.end());
  msg.push_back('{');
  msg.push_back('}');
  auto m = readClientMessage(msg);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->type, kRequest);
  EXPECT_EQ(m->id, 5u);
  EXPECT_EQ(m->route, route);
  EXPECT_EQ(m->body, "{}");
  // The flag byte 01 marks a route sent as a code. In the id, 82 has its high bit set and so
  // continues: 2 * 128 + 0x2C is 300. The code is the two bytes 04 D2, or 1234.
  auto coded = readClientMessage(Bytes{0x01, 0x82, 0x2C, 0x04, 0xD2});
  ASSERT_TRUE(coded);
  EXPECT_EQ(coded->id, 300u);
  EXPECT_TRUE(coded->compressed);
  EXPECT_EQ(coded->routeCode, 1234u);
  // Cut-off input: nothing at all, an id whose last byte promises another, half a route code, a
  // route shorter than its length, and a flag byte alone.
  for (const Bytes& bad :
       {Bytes{}, Bytes{0x00, 0x81}, Bytes{0x01, 0x01, 0x04}, Bytes{0x02, 0x05, 'a'}, Bytes{0x02}})
    EXPECT_FALSE(readClientMessage(bad));
}

TEST(ServerCodec, WritesTwentyFourBitLengthsAndMessages) {
  EXPECT_EQ(writePackage(kHeartbeat), (Bytes{3, 0, 0, 0}));
  auto big = writePackage(kData, Bytes(300, 0));
  // Server lengths use all 8 bits of each byte, so 300 is 01 2C here and not the 02 2C of the
  // client's form.
  EXPECT_EQ(Bytes(big.begin(), big.begin() + 4), (Bytes{0x04, 0x00, 0x01, 0x2C}));
  // The first byte is the type shifted left by one, plus 1 for a coded route: push gives 3 * 2 + 1
  // = 7. A push carries no id, so the code follows directly.
  EXPECT_EQ(writeMessage(kPush, 0, "", 1234, ""), (Bytes{0x07, 0x04, 0xD2}));
  // A response carries its id but no route. 128 needs two 7-bit groups, 81 00.
  EXPECT_EQ(writeMessage(kResponse, 128, "", std::nullopt, "{}"),
            (Bytes{0x04, 0x81, 0x00, '{', '}'}));
  EXPECT_EQ(writeMessage(kPush, 0, "on", std::nullopt, "1"), (Bytes{0x06, 0x02, 'o', 'n', '1'}));
}

TEST(ServerWs, AcceptKeyAndUpgrade) {
  EXPECT_EQ(ws::base64(ws::sha1("abc")), "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
  EXPECT_EQ(ws::base64(ws::sha1("")), "2jmj7l5rSw0yVb/vlWAYkK/YBwk=");
  // The sample key and answer from RFC 6455, which the loopback client relies on as well.
  EXPECT_EQ(ws::acceptKey("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
  auto key = ws::parseUpgrade(
      "GET / HTTP/1.1\r\nHost: x\r\nupgrade: WebSocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: abc==\r\nSec-WebSocket-Version: 13\r\n\r\n");
  ASSERT_TRUE(key);
  // The lower-case header name and the mixed-case value must be recognised, while the key itself
  // keeps its case.
  EXPECT_EQ(*key, "abc==");
  EXPECT_FALSE(ws::parseUpgrade("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_FALSE(
      ws::parseUpgrade("POST / HTTP/1.1\r\nUpgrade: websocket\r\n"
                       "Sec-WebSocket-Key: a\r\n\r\n"));
}

TEST(ServerWs, ParsesMaskedClientFramesWithAnyBytes) {
  const std::uint8_t mask[4] = {0x11, 0x22, 0x33, 0x44};
  // A text frame whose payload is not UTF-8 is taken as it is.
  const Bytes payload{0x04, 0x00, 0x00, 0x03, 0x01, 0x04, 0xD2, 0xFF, 0xC3};
  // One size for each WebSocket length form: 9 fits in 7 bits, 300 needs the 16-bit field and
  // 70000 the 64-bit one.
  for (std::size_t size : {payload.size(), std::size_t{300}, std::size_t{70000}}) {
    Bytes data = payload;
    data.resize(size, 0xFE);
    Bytes frame = ws::buildFrame(ws::kText, data.data(), data.size(), true, mask);
    ws::Frame out;
    std::size_t used = 0;
    std::string error;
    // Every prefix asks for more; the whole frame parses.
    EXPECT_EQ(ws::parseFrame(frame.data(), frame.size() - 1, 1 << 20, out, used, error),
              ws::Parse::NeedMore);
    ASSERT_EQ(ws::parseFrame(frame.data(), frame.size(), 1 << 20, out, used, error),
              ws::Parse::Done);
    EXPECT_EQ(used, frame.size());
    EXPECT_EQ(out.opcode, ws::kText);
    EXPECT_EQ(out.payload, data);
  }
}

TEST(ServerWs, RefusesBrokenFrames) {
  const std::uint8_t mask[4] = {1, 2, 3, 4};
  const Bytes small{1, 2, 3};
  ws::Frame out;
  std::size_t used = 0;
  std::string error;
  // Each frame breaks one rule. A control frame may hold at most 125 bytes and may not be
  // fragmented, opcode 3 is reserved, and 0xC1 sets a reserved bit beside the final-frame bit. The
  // 2000 bytes are too many only because of the limit of 1000 passed below.
  const Bytes cases[] = {
      ws::buildFrame(ws::kText, small.data(), small.size()),  // not masked
      ws::buildFrame(ws::kPing, Bytes(126, 0).data(), 126, true, mask),
      ws::buildFrame(ws::kClose, small.data(), small.size(), false, mask),
      ws::buildFrame(0x3, small.data(), small.size(), true, mask),
      ws::buildFrame(ws::kBinary, Bytes(2000, 0).data(), 2000, true, mask),  // over the limit
      Bytes{0xC1, 0x80, 0, 0, 0, 0},                                         // reserved bit
  };
  for (const auto& c : cases)
    EXPECT_EQ(ws::parseFrame(c.data(), c.size(), 1000, out, used, error), ws::Parse::Error);
}

}  // namespace
