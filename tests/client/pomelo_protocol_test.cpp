/*
 * Checks how text becomes bytes, how control bytes cut a message into parts, and how the list
 * helpers clip their ranges. strencode takes every input byte as a character of its own, while
 * strdecode hands back the UTF-8 bytes as they are, so the two do not undo each other above 0x7F.
 * copyArray counts positions from zero and sliceTable from one.
 */
#include <gtest/gtest.h>

#include "libs/pomelo_client/pomelo_dependencies/protocols/Protocol.hpp"
#include "libs/pomelo_client/pomelo_dependencies/protocols/functions.hpp"

namespace {

using pomelo::Bytes;
using pomelo::Protocol;

TEST(PomeloProtocol, StrencodeWidensBytesAboveAscii) {
  EXPECT_EQ(Protocol::strencode("abc"), (Bytes{'a', 'b', 'c'}));
  EXPECT_EQ(Protocol::strencode("\xE9"), (Bytes{0xC3, 0xA9}));
  // Text already in UTF-8 is widened again.
  EXPECT_EQ(Protocol::strencode("\xC3\xA9"), (Bytes{0xC3, 0x83, 0xC2, 0xA9}));
  // The explicit length is needed because the leading zero byte would otherwise end the text. 0x7F
  // is the last value that stays one byte.
  EXPECT_EQ(Protocol::strencode(std::string("\x00\x7F\x80\xFF", 4)),
            (Bytes{0x00, 0x7F, 0xC2, 0x80, 0xC3, 0xBF}));
  EXPECT_EQ(Protocol::strdecode(Bytes{0xC3, 0xA9}), "\xC3\xA9");
}

TEST(PomeloProtocol, FallbackSplitterClosesPiecesInPairs) {
  const Bytes input{0x61, 0x62, 0x01, 0x5B, 0x31, 0x5D, 0x01, 0x5B,
                    0x32, 0x5D, 0x01, 0x01, 0x5B, 0x33, 0x5D};
  auto [text, pieces] = Protocol::strdecode2(input);
  // The "ab" ahead of the first 0x01 turns up in neither result.
  EXPECT_EQ(text, "");
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0], "[1][2]");
  EXPECT_EQ(pieces[1], "[3]");
  auto [t2, none] = Protocol::strdecode2(Bytes{0x01, 0x61});
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0], "");
}

TEST(PomeloProtocol, ListOperations) {
  using pomelo::functions::copyArray;
  using pomelo::functions::sliceTable;
  std::vector<int> dst{9, 9};
  // Only two source elements remain from offset 1, so the count of 5 is cut to 2, and the
  // destination grows to hold them.
  copyArray(dst, 1, std::vector<int>{1, 2, 3}, 1, 5);
  EXPECT_EQ(dst, (std::vector<int>{9, 2, 3}));
  std::vector<int> same{7};
  copyArray(same, 0, std::vector<int>{1}, 0, 0);
  EXPECT_EQ(same, (std::vector<int>{7}));

  const std::vector<int> list{1, 2, 3, 4, 5};
  struct Case {
    long long first, last;
    std::vector<int> expected;
  };
  // A negative last counts from the end: -2 in a list of five is position 4. A last beyond the end
  // is clipped, but a first of 0 gives nothing instead of starting at 1.
  const Case cases[] = {
      {1, -1, {1, 2, 3, 4, 5}},
      {2, 3, {2, 3}},
      {2, -2, {2, 3, 4}},
      {4, 99, {4, 5}},
      {0, 3, {}},
      {6, 6, {}},
      {3, 2, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sliceTable(list, c.first, c.last), c.expected) << c.first << "," << c.last;
}

TEST(PomeloProtocol, AdvanceDecodeSplitsAtControlBytes) {
  // The literal is split after \x04 because the e of "extra" is a hex digit and would become part
  // of the escape. Text behind 0x04 belongs to no field.
  auto f = pomelo::Protocol::advanceDecode(
      pomelo::Protocol::toBytes(std::string("hi\x01G1\x02P2\x03{\"a\":1}\x04"
                                            "extra")));
  EXPECT_EQ(f.msg, "hi");
  EXPECT_EQ(f.from, "G1");
  EXPECT_EQ(f.target, "P2");
  EXPECT_EQ(f.data, "{\"a\":1}");
  auto empty = pomelo::Protocol::advanceDecode({});
  EXPECT_TRUE(empty.msg.empty() && empty.data.empty());
}

}  // namespace
