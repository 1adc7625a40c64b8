/*
 * Checks the four-byte package head, a kind byte followed by a three-byte length, in both
 * directions. Outgoing lengths are written in groups of seven bits while incoming ones are read as
 * plain 24-bit big-endian numbers, so encode and decode do not undo each other once a body exceeds
 * 127 bytes. The cases therefore compare literal bytes instead of round trips. The later tests
 * read several packages in a row: split drops an incomplete tail, decode keeps a shortened body,
 * and decode2 appends to a list that its caller owns.
 */
#include <gtest/gtest.h>

#include "libs/pomelo_client/pomelo_dependencies/protocols/Package.hpp"

namespace {

using pomelo::Bytes;
using pomelo::Package;

TEST(PomeloPackage, OutgoingHeadersUseSevenBitGroups) {
  struct Case {
    std::size_t length;
    Bytes head;
  };
  // 300 is 2 * 128 + 44, which gives the length bytes 00 02 2C. 2097151 is 2^21 - 1 and fills all
  // three groups, so no longer body can be described.
  const Case cases[] = {
      {0, {0x04, 0x00, 0x00, 0x00}},       {127, {0x04, 0x00, 0x00, 0x7F}},
      {128, {0x04, 0x00, 0x01, 0x00}},     {300, {0x04, 0x00, 0x02, 0x2C}},
      {16383, {0x04, 0x00, 0x7F, 0x7F}},   {16384, {0x04, 0x01, 0x00, 0x00}},
      {2097151, {0x04, 0x7F, 0x7F, 0x7F}},
  };
  for (const auto& c : cases) {
    Bytes body(c.length, 0x41);
    auto out = Package::encode(Package::TYPE_DATA, body);
    ASSERT_TRUE(out) << c.length;
    ASSERT_EQ(out->size(), c.length + 4);
    EXPECT_EQ(Bytes(out->begin(), out->begin() + 4), c.head) << c.length;
  }
}

TEST(PomeloPackage, BodilessPackagesAndKindByte) {
  EXPECT_EQ(*Package::encode(Package::TYPE_HEARTBEAT), (Bytes{3, 0, 0, 0}));
  EXPECT_EQ(*Package::encode(Package::TYPE_HANDSHAKE_ACK), (Bytes{2, 0, 0, 0}));
  EXPECT_EQ(*Package::encode(Package::TYPE_HEARTBEAT, Bytes{}), (Bytes{3, 0, 0, 0}));
  // A kind above 127 loses its top bit when sent.
  EXPECT_EQ((*Package::encode(0x84))[0], 0x04);
}

// One byte over the limit must give no package at all, not a head whose length has lost its top
// bits.
TEST(PomeloPackage, BodyTooLongForTheLengthFieldIsRefused) {
  Bytes body(Package::kMaxOutgoingBody + 1, 0);
  EXPECT_FALSE(Package::encode(Package::TYPE_DATA, body));
}

TEST(PomeloPackage, IncomingHeadsAreTwentyFourBitBigEndian) {
  struct Case {
    Bytes bytes;
    int type;
    std::size_t length;
  };
  // Here 01 2C means 256 + 44 = 300, while encode writes 02 2C for the same length. The kind 0x85
  // also keeps its top bit, which encode would clear.
  const Case cases[] = {
      {{0x04, 0x00, 0x00, 0x80}, 4, 128},
      {{0x04, 0x00, 0x01, 0x00}, 4, 256},
      {{0x04, 0x00, 0x01, 0x2C}, 4, 300},
      {{0x85, 0xFF, 0xFF, 0xFF}, 0x85, 16777215},
  };
  for (const auto& c : cases) {
    auto head = Package::decodeHead(c.bytes);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->type, c.type);
    EXPECT_EQ(head->length, c.length);
  }
  EXPECT_FALSE(Package::decodeHead(Bytes{4, 0, 0}));
}

TEST(PomeloPackage, SplitterKeepsWholePackagesAndDropsTheRest) {
  const Bytes a{0x03, 0, 0, 0};
  const Bytes b{0x04, 0, 0, 2, 0x7B, 0x7D};
  // Announces five body bytes but carries two.
  const Bytes cutShort{0x04, 0, 0, 5, 0x01, 0x02};
  struct Case {
    Bytes frame;
    std::vector<std::pair<int, Bytes>> expected;
  };
  auto join = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
      out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  // The tails cover a body cut short, a head of one byte and a head of three. None of them may
  // disturb the whole packages ahead of it.
  const Case cases[] = {
      {join({a, b}), {{3, {}}, {4, {0x7B, 0x7D}}}},
      {join({a, b, cutShort}), {{3, {}}, {4, {0x7B, 0x7D}}}},
      {join({b, Bytes{0x04}}), {{4, {0x7B, 0x7D}}}},
      {join({b, Bytes{0x04, 0, 0}}), {{4, {0x7B, 0x7D}}}},
      {Bytes{}, {}},
      {Bytes{0x04, 0xFF, 0xFF, 0xFF, 0x00}, {}},
  };
  for (const auto& c : cases) {
    auto packages = Package::split(c.frame);
    // Must stop the test on a mismatch, because the loop below indexes expected by the number of
    // packages found.
    ASSERT_EQ(packages.size(), c.expected.size());
    for (std::size_t i = 0; i < packages.size(); ++i) {
      EXPECT_EQ(packages[i].type, c.expected[i].first);
      EXPECT_EQ(packages[i].body, c.expected[i].second);
    }
  }
}

TEST(PomeloPackage, DecodeReadsBackToBackAndStopsAtTheEnd) {
  // Empty input gives no list, which a caller can tell apart from a list without entries.
  EXPECT_FALSE(Package::decode(Bytes{}));
  auto list = Package::decode(Bytes{0x04, 0, 0, 2, 0x7B, 0x7D, 0x03, 0, 0, 0});
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].body, (Bytes{0x7B, 0x7D}));
  EXPECT_EQ((*list)[1].type, 3);
  // A body announced longer than the list keeps only what is there.
  auto cut = Package::decode(Bytes{0x04, 0xFF, 0xFF, 0xFF, 0x41});
  ASSERT_TRUE(cut);
  ASSERT_EQ(cut->size(), 1u);
  EXPECT_EQ((*cut)[0].body, (Bytes{0x41}));
}

TEST(PomeloPackage, Decode2AppendsToTheGivenList) {
  // The record already in the list shows that decode2 adds behind it. The final size of 3 also
  // proves that the refused empty input added nothing.
  std::vector<Package::Record> out{{9, {1}}};
  EXPECT_FALSE(Package::decode2(Bytes{}, out));
  ASSERT_TRUE(Package::decode2(Bytes{3, 0, 0, 0, 4, 0, 0, 2, 0x7B, 0x7D}, out));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].type, 9);
  EXPECT_EQ(out[1].type, 3);
  EXPECT_TRUE(out[1].body.empty());
  EXPECT_EQ(out[2].body, (Bytes{0x7B, 0x7D}));
  // Many packages back to back are read without recursion.
  Bytes many;
  for (int i = 0; i < 200000; ++i)
    many.insert(many.end(), {3, 0, 0, 0});
  std::vector<Package::Record> big;
  ASSERT_TRUE(Package::decode2(many, big));
  EXPECT_EQ(big.size(), 200000u);
}

}  // namespace
