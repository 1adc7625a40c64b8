// Packed draw items, the dispatch of `draw` and the turn's list of items.
#include "draw_fixture.hpp"
#include "scripts/class/drawMessage.hpp"

namespace {

using draw_test::DrawTest;
using nlohmann::json;
namespace dm = client::drawMessage;

// Flags (3), ac (2), bh (2), c (1), x (5), y (5).
std::string P(const char* flags, const char* ac, const char* bh, const char* c, const char* x,
              const char* y) {
  return std::string(flags) + ac + bh + c + x + y;
}

TEST(PackedDrawMessage, DecodeTable) {
  struct Case {
    std::string packed;
    bool valid;
    json data;  // when valid
  };
  const Case cases[] = {
      {P("100", "00", "00", "0", "00012", "00345"), true, {{"b", true}, {"x", 12}, {"y", 345}}},
      {P("010", "00", "00", "0", "00120", "00000"), true, {{"m", true}, {"x", 120}, {"y", 0}}},
      {P("001", "00", "00", "0", "00000", "00000"), true, {{"e", true}, {"x", 0}, {"y", 0}}},
      {P("000", "00", "00", "4", "00000", "00000"), true, {{"c", 4}, {"x", 0}, {"y", 0}}},
      {P("100", "00", "D1", "0", "00005", "00007"),
       true,
       {{"b", true}, {"bh", "D1"}, {"x", 5}, {"y", 7}}},
      {P("000", "00", "DD", "4", "00000", "00000"),
       true,
       {{"bh", "DD"}, {"c", 4}, {"x", 0}, {"y", 0}}},
      {P("000", "DB", "00", "3", "00000", "00000"),
       true,
       {{"ac", "DB"}, {"c", 3}, {"x", 0}, {"y", 0}}},
      // Any character but "0" is a set flag.
      {P("X1Y", "ET", "00", "0", "00000", "00000"),
       true,
       {{"b", true}, {"m", true}, {"e", true}, {"ac", "ET"}, {"x", 0}, {"y", 0}}},
      // Negatives: a leading minus, or zeros before it.
      {P("100", "00", "00", "0", "-0012", "-9999"), true, {{"b", true}, {"x", -12}, {"y", -9999}}},
      {P("010", "00", "00", "0", "00-12", "000-5"), true, {{"m", true}, {"x", -12}, {"y", -5}}},
      // Wrong widths.
      {P("000", "DB", "00", "3", "00000", "0000"), false, nullptr},
      {P("000", "DF", "00", "0", "00000", "0000000"), false, nullptr},
      {"", false, nullptr},
      // Malformed numbers and colours.
      {P("100", "00", "00", "0", "001a0", "00000"), false, nullptr},
      {P("100", "00", "00", "0", "-0000", "00000"), true, {{"b", true}, {"x", 0}, {"y", 0}}},
      {P("100", "00", "00", "0", "0000-", "00000"), false, nullptr},
      {P("100", "00", "00", "0", "0 120", "00000"), false, nullptr},
      {P("100", "00", "00", "0", "00000", "01-20"), false, nullptr},
      {P("000", "00", "DC", "x", "00000", "00000"), false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.packed);
    auto d = dm::decodePacked(c.packed);
    EXPECT_EQ(d.valid, c.valid) << d.problem;
    if (c.valid) {
      EXPECT_EQ(d.data, c.data);
    } else {
      EXPECT_FALSE(d.problem.empty());
    }
  }
}

TEST(PackedDrawMessage, ToolbarMessageKinds) {
  EXPECT_EQ(dm::tool("D4"), (json{{"bh", "D4"}}));
  EXPECT_EQ(dm::colour("DE", 6), (json{{"bh", "DE"}, {"c", 6}}));
  EXPECT_EQ(dm::action("DF"), (json{{"ac", "DF"}, {"useFreeExtend", false}}));
  EXPECT_EQ(dm::action("DB", false, 3), (json{{"ac", "DB"}, {"useFreeExtend", false}, {"c", 3}}));
  EXPECT_EQ(dm::action("ET", true), (json{{"ac", "ET"}, {"useFreeExtend", true}}));
}

class Dispatch : public DrawTest {
 protected:
  std::size_t count() const { return dispatch.size().value_or(0); }
};

TEST_F(Dispatch, OneHandlerByFieldPrecedenceAndEveryItemRecorded) {
  EXPECT_FALSE(dispatch.size());  // no list before the first item
  // Began point that also names a tool: only the point.
  dispatch.draw(json(P("100", "00", "D1", "0", "00010", "00010")));
  EXPECT_EQ(canvas->getcurrentBrush(), "D2");
  ASSERT_EQ(strokes().size(), 1u);
  // Moved to (120, 0).
  dispatch.draw(json(P("010", "00", "00", "0", "00120", "00000")));
  EXPECT_EQ(strokes()[0]->child(strokes()[0]->numChildren() - 1)->x(), 120);
  dispatch.draw(json(P("001", "00", "00", "0", "00120", "00000")));
  // Only a colour digit: nothing, but recorded.
  dispatch.draw(json(P("000", "00", "00", "4", "00000", "00000")));
  // Tool, then colour with the fill current: paint and canvas change.
  dispatch.draw(json(P("000", "00", "D9", "0", "00000", "00000")));
  dispatch.draw(json(P("000", "00", "DD", "4", "00000", "00000")));
  EXPECT_EQ(canvas->canvasColor(), (client::drawClass::RGBA{0.682, 0, 0.992, 1}));
  // Undo, extend, eraser, clear.
  dispatch.draw(json(P("000", "DF", "00", "0", "00000", "00000")));
  EXPECT_TRUE(strokes().empty());
  dispatch.draw(json(P("000", "ET", "00", "0", "00000", "00000")));
  dispatch.draw(json(P("000", "DB", "00", "2", "00000", "00000")));
  EXPECT_TRUE(canvas->getErazer());
  EXPECT_DOUBLE_EQ(canvas->strokeWidth(), 85);
  dispatch.draw(json(P("000", "DG", "00", "0", "00000", "00000")));
  EXPECT_EQ(canvas->canvasColor(), (client::drawClass::RGBA{0.988, 0.988, 0.988, 1}));
  EXPECT_TRUE(canvas->fields().undone.empty());
  EXPECT_EQ(count(), 10u);
  EXPECT_EQ((*dispatch._drawTable())[0], json(P("100", "00", "D1", "0", "00010", "00010")));
}

TEST_F(Dispatch, MalformedAndUnknownItemsAreRecordedButNotApplied) {
  canvas->setBrush(json{{"bh", "D5"}});
  const json items[] = {
      "1000000000010",                                    // short
      P("100", "00", "00", "0", "0000a", "00000"),        // non-numeric x
      P("000", "00", "DC", "9", "00000", "00000"),        // colour outside 1 to 6
      P("000", "00", "ZZ", "0", "00000", "00000"),        // a tool of nothing
      P("000", "QQ", "00", "0", "00000", "00000"),        // an action of nothing
      42,                                                 // not text
      json{{"data", {{"b", true}, {"x", 1}, {"y", 1}}}},  // a table without mySelf
  };
  for (const auto& item : items)
    dispatch.draw(item);
  EXPECT_EQ(count(), std::size(items));
  EXPECT_TRUE(strokes().empty());
  EXPECT_EQ(canvas->getcurrentBrush(), "D5");
  EXPECT_EQ(canvas->paintColor(), (client::drawClass::RGBA{0.152, 0.152, 0.16, 1}));
}

TEST_F(Dispatch, OwnItemsAreRecordedWholeAndOwnPointsNotAtAll) {
  for (int i = 0; i < 10; ++i) {
    touch("began", 0, i * 20);
    touch("moved", 40, i * 20);
    touch("ended", 40, i * 20);
  }
  const json colour = own({{"bh", "DC"}, {"c", 2}});
  dispatch.draw(colour);
  EXPECT_EQ(count(), 1u);  // the drawer's drawCount after ten strokes and a colour
  EXPECT_EQ((*dispatch._drawTable())[0], colour);
  EXPECT_EQ(canvas->paintColor(), (client::drawClass::RGBA{0.909, 0.098, 0.121, 1}));
  // Undo with no strokes (the own strokes were drawn, so one goes).
  dispatch.draw(own({{"ac", "DF"}, {"useFreeExtend", false}}));
  EXPECT_EQ(strokes().size(), 9u);
  // The turn ends: the list goes, and a replay rebuilds it in order, skipping empty slots.
  auto old = dispatch.drop();
  EXPECT_FALSE(dispatch.size());
  ASSERT_TRUE(old);
  dispatch.reconnectDrawData(json(*old));
  dispatch.reconnectDrawData(json::array({nullptr, P("000", "ET", "00", "0", "00000", "00000")}));
  EXPECT_EQ(count(), 3u);
}

}  // namespace
