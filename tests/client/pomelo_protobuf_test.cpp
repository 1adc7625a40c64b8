/*
 * Checks the message codec against exact bytes. Definitions are JSON lists of lines such as
 * "required uInt32 a", and a line's place in its list becomes the field's tag. codecWith loads the
 * same definitions for both directions, so one object can read back what it wrote. Codec is also
 * called directly for single values, where the byte order and the answer to short input show best.
 * Malformed messages must come back as an empty result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "libs/pomelo_client/pomelo_dependencies/protocols/Protobuf.hpp"

namespace {

using nlohmann::json;
using pomelo::Bytes;
using pomelo::Protobuf;
using pomelo::protobuf::Codec;

Protobuf codecWith(const json& defs) {
  Protobuf pb;
  pb.init({{"encoderProtos", defs}, {"decoderProtos", defs}});
  return pb;
}

TEST(PomeloProtobuf, WorkedExample) {
  auto pb = codecWith({{"r", {"required uInt32 a", "string b", "repeated uInt32 c"}}});
  auto out = pb.encode("r", {{"a", 300}, {"b", "ab"}});
  ASSERT_TRUE(out);
  // A field starts with tag * 8 + wire kind: 0x08 is tag 1 kind 0, and 0x12 is tag 2 kind 2,
  // followed by the text length. 300 is 2 * 128 + 44, so its low group goes first with the
  // continuation bit set, AC, and then 02.
  EXPECT_EQ(*out, (Bytes{0x08, 0xAC, 0x02, 0x12, 0x02, 0x61, 0x62}));
  auto rep = pb.encode("r", {{"a", 1}, {"c", {1, 2, 3}}});
  // The repeated numbers share one tag, 0x18 for tag 3 kind 0. After it come a 3 and the three
  // values, which have no tags of their own.
  EXPECT_EQ(*rep, (Bytes{0x08, 0x01, 0x18, 0x03, 0x01, 0x02, 0x03}));
  auto back = pb.decode("r", *out);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, (json{{"a", 300}, {"b", "ab"}}));
  EXPECT_EQ(*pb.decode("r", *rep), (json{{"a", 1}, {"c", {1, 2, 3}}}));
}

TEST(PomeloProtobuf, ValueEncodings) {
  // Signed values alternate around zero so that small negatives stay short: -3 becomes 2 * 3 - 1 =
  // 5 and 3 becomes 2 * 3 = 6.
  EXPECT_EQ(*Codec::encodeSInt32(-3), (Bytes{0x05}));
  EXPECT_EQ(*Codec::encodeSInt32(3), (Bytes{0x06}));
  EXPECT_FALSE(Codec::encodeUInt32(-1));
  EXPECT_FALSE(Codec::encodeUInt32("7"));
  EXPECT_EQ(Codec::encodeFloat(1), (Bytes{0x00, 0x00, 0x80, 0x3F}));
  EXPECT_EQ(Codec::encodeDouble(0.0), (Bytes(8, 0)));
  // Compared as bytes because -0.0 == 0.0 would hide a lost sign. The sign bit sits in the last
  // byte, as the order is little-endian.
  EXPECT_EQ(Codec::encodeDouble(-0.0), (Bytes{0, 0, 0, 0, 0, 0, 0, 0x80}));
  EXPECT_EQ(Codec::encodeDouble(std::numeric_limits<double>::infinity()),
            (Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0x7F}));
  EXPECT_EQ(Codec::encodeDouble(-std::numeric_limits<double>::infinity()),
            (Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0xFF}));
  // Exact IEEE 754: values that an approximate reader would get wrong survive a round trip.
  for (double v : {0.1, -2.5e-310, 1.7976931348623157e308, 3.14159}) {
    // -2.5e-310 is below the normal range of a double and 1.7976931348623157e308 is the largest
    // finite one, so both ends of the exponent are covered.
    EXPECT_EQ(*Codec::decodeDouble(Codec::encodeDouble(v), 0), v);
  }
  for (float v : {0.1f, 1e-40f, -3.5f}) {
    EXPECT_EQ(static_cast<float>(Codec::decodeFloat(Codec::encodeFloat(v), 0)), v);
  }
  // Too few bytes read as 0 for a float but as no value for a double, so a caller of decodeFloat
  // cannot tell short input from a real zero.
  EXPECT_EQ(Codec::decodeFloat(Bytes{1, 2}, 0), 0);
  EXPECT_FALSE(Codec::decodeDouble(Bytes{1, 2, 3}, 0));
}

TEST(PomeloProtobuf, DefinitionEdgeCases) {
  // A line with an option word but two or four words leaves its tag empty; encoding stops there.
  auto pb = codecWith({{"r", {"uInt32 a", "optional uInt32", "uInt32 c"}},
                       {"alias", "r"},
                       {"b", {"required bool f", "optional bool g"}},
                       {"s", {"sInt32 n"}}});
  EXPECT_EQ(*pb.encode("r", {{"a", 1}, {"c", 2}}), (Bytes{0x08, 0x01}));
  // A definition that is a string names another definition, so alias encodes with the fields of r.
  EXPECT_EQ(*pb.encode("alias", {{"a", 1}}), (Bytes{0x08, 0x01}));
  // A required bool holding false passes the check and is left out.
  EXPECT_EQ(*pb.encode("b", {{"f", false}, {"g", true}}), (Bytes{0x12, 0x01}));
  // Presence is what counts for a required field: f held false above and passed, but here it is
  // absent and the whole message is refused.
  EXPECT_FALSE(pb.encode("b", {{"g", true}}));
  EXPECT_FALSE(pb.encode("none", json::object()));
  EXPECT_FALSE(pb.decode("none", Bytes{}));
  EXPECT_EQ(*pb.encode("s", {{"n", -3}}), (Bytes{0x08, 0x05}));
  EXPECT_EQ(*pb.decode("s", Bytes{0x08, 0x05}), (json{{"n", -3}}));
}

TEST(PomeloProtobuf, NestedAndRepeatedMessages) {
  // The type name P in a field line is looked up under the key "message P".
  auto pb = codecWith(
      {{"r", {"repeated P p", "optional P one"}}, {"message P", {"uInt32 x", "string name"}}});
  json msg = {{"p", {{{"x", 1}}, {{"x", 2}, {"name", "b"}}}}, {"one", {{"x", 3}}}};
  auto out = pb.encode("r", msg);
  ASSERT_TRUE(out);
  // Unlike repeated numbers, repeated messages carry the tag 0x0A before each element, then the
  // element's length: 2 for the first and 5 for the second, whose name adds three bytes.
  EXPECT_EQ(*out, (Bytes{0x0A, 0x02, 0x08, 0x01, 0x0A, 0x05, 0x08, 0x02, 0x12, 0x01, 'b', 0x12,
                         0x02, 0x08, 0x03}));
  EXPECT_EQ(*pb.decode("r", *out), msg);
  // An empty repeated field writes nothing at all.
  EXPECT_EQ(*pb.encode("r", {{"p", json::array()}}), Bytes{});
}

TEST(PomeloProtobuf, HostileBytesAreRefusedWithoutReadingPastTheEnd) {
  auto pb = codecWith(
      {{"r", {"repeated P p", "string s", "repeated uInt32 n"}}, {"message P", {"P inner"}}});
  const Bytes cases[] = {
      {0x12, 0x05, 'a'},                     // string longer than the rest
      {0x0A, 0x7F},                          // nested message longer than the rest
      {0x08},                                // tag without value
      {0x1A, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F},  // huge element count
      {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01},  // varint > 64 bits
  };
  for (const auto& c : cases)
    EXPECT_FALSE(pb.decode("r", c));
  // Deep self-nesting stops at the depth bound instead of exhausting the stack.
  Bytes deep;
  // Each pass wraps the bytes so far in tag 1 and a length, adding two bytes. The length must fit
  // one varint byte, so the loop ends at 128 bytes, after 64 levels.
  for (int i = 0; i < 200; ++i) {
    Bytes outer{0x0A, static_cast<std::uint8_t>(deep.size())};
    if (deep.size() > 127) break;
    outer.insert(outer.end(), deep.begin(), deep.end());
    deep = outer;
  }
  // Only a normal return is checked; whether the nested message is accepted is left open.
  EXPECT_NO_FATAL_FAILURE(pb.decode("r", deep));
  // An unknown tag is stepped over by its wire kind.
  EXPECT_EQ(*pb.decode("r", Bytes{0x38, 0x01, 0x12, 0x01, 'z'}), (json{{"s", "z"}}));
}

TEST(PomeloProtobuf, UnusedCodecOperationsAndNames) {
  EXPECT_EQ(Codec::byteLength("ab\xC3\xA9"), 4u);
  std::size_t pos = 0;
  // 2^63 + 1 as a ten-byte varint.
  Bytes big{0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01};
  // The position moves past the bytes read, so a following read can start at 10.
  EXPECT_EQ(Codec::decodeUInt64(big, pos), (std::uint64_t{1} << 63) + 1);
  EXPECT_EQ(pos, 10u);
  pos = 0;
  EXPECT_FALSE(Codec::decodeUInt64(Bytes{0x80, 0x80}, pos));
  for (const auto& row : pomelo::protobuf::constants::TYPES)
    EXPECT_EQ(pomelo::protobuf::constants::wireType(row.type), row.wire) << row.type;
  // Kind 2 is why a bool in second place is tagged 2 * 8 + 2 = 0x12 in the definition test.
  EXPECT_EQ(pomelo::protobuf::constants::wireType("bool"), 2);
  auto def = pomelo::protobuf::Parser::parseObject(json::array({"required uInt32 a"}));
  EXPECT_TRUE(def.__messages.empty());
}

}  // namespace
