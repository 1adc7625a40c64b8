// The stand-in's packed draw items, as the bots and the relay write them.
#include <gtest/gtest.h>

#include "pictorio_server/GameRooms.hpp"

namespace {

using nlohmann::json;
using namespace pictorio::server::game;

TEST(GameDrawItems, PackedFormIsEighteenCharactersPerField) {
  struct Row {
    json message;
    const char* packed;
  } rows[] = {
      {{{"x", 120}, {"y", 0}, {"m", true}}, "010000000012000000"},
      {{{"x", -35}, {"y", 410}, {"b", true}}, "10000000-003500410"},
      {{{"b", true}}, "100000000000000000"},
      {{{"bh", "DD"}, {"c", 4}}, "00000DD40000000000"},
      {{{"ac", "ET"}, {"useFreeExtend", true}}, "000ET0000000000000"},
      {{{"ac", "DB"}, {"c", 3}, {"useFreeExtend", false}}, "000DB0030000000000"},
      // Coordinates are rounded down; out-of-range values are held at the field's ends.
      {{{"x", 10.9}, {"y", -0.5}, {"e", true}}, "0010000000010-0001"},
      {{{"x", 123456}, {"y", -123456}, {"e", true}}, "0010000099999-9999"},
      // Fields of the wrong type are left out.
      {{{"bh", 7}, {"c", "x"}, {"x", "1"}}, "000000000000000000"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(packDrawMessage(r.message), r.packed) << r.message;
}

TEST(GameDrawItems, EveryBotDrawingIsWholeStrokes) {
  for (const auto& word : botWords()) {
    auto items = botDrawing(word);
    ASSERT_GT(items.size(), 10u) << word;
    int open = 0;
    for (const auto& item : items) {
      ASSERT_EQ(item.size(), 18u) << word << " " << item;
      if (item[0] == '1') ++open;
      if (item[2] == '1') --open;
      EXPECT_GE(open, 0) << word;
      EXPECT_LE(open, 1) << word;
    }
    EXPECT_EQ(open, 0) << word;
  }
}

}  // namespace
