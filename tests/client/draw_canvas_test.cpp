// The drawing canvas: touches into sent and drawn points, undo, clear, fill, saves, teardown.
#include <cmath>
#include <filesystem>

#include "draw_fixture.hpp"
#include "scripts/class/drawMessage.hpp"

namespace {

using draw_test::DrawTest;
using nlohmann::json;
namespace display = engine::display;

// Counts the leaves of the tree: a group adds only what it contains and an empty one adds nothing,
// so a masked segment is counted by its parts.
std::size_t shapes(const display::Group& g) {
  std::size_t n = 0;
  for (const auto& c : g.children())
    n += c->kind() == display::Kind::Group ? shapes(static_cast<const display::Group&>(*c)) : 1;
  return n;
}

// Began and ended are sent whatever the distance; only moved points are filtered. The limit lies
// between 16 and 17 units.
TEST_F(DrawTest, SpacingRuleSendsAPointOnlyOnceItLiesAThirdOfTheBaseWidthAway) {
  struct Case {
    const char* name;
    std::vector<double> moves;  // x of each move event along y = 0, from a began at 0
    std::vector<long long> sent;
  };
  // In the last row 24 is sent because it lies 24 from the start; 36 and 40 are then only 12 and
  // 16 away, and 42, at 18, is the next one sent. Measuring from the last event instead would send
  // nothing, as no step exceeds 12.
  const Case cases[] = {
      {"one long move", {100}, {100}},
      {"moves 10 apart: every second one", {10, 20, 30, 40, 50}, {20, 40}},
      {"16 is too near, 17 is far enough", {16, 17}, {17}},
      {"measured from the last sent point", {12, 24, 36, 40, 42}, {24, 42}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The sender is shared by all rows, so its record must be emptied before each stroke.
    sender->sent.clear();
    touch("began", 0, 0);
    for (double x : c.moves)
      touch("moved", x, 0);
    touch("ended", c.moves.back(), 0);
    // The two extra items are the began point at the front and the ended point at the back.
    ASSERT_EQ(sender->sent.size(), c.sent.size() + 2);
    EXPECT_EQ(sender->sent.front(), (json{{"x", 0}, {"y", 0}, {"b", true}}));
    for (std::size_t i = 0; i < c.sent.size(); ++i)
      EXPECT_EQ(sender->sent[i + 1], (json{{"x", c.sent[i]}, {"y", 0}, {"m", true}}));
    EXPECT_TRUE(sender->sent.back().contains("e"));
  }
}

// Rounding goes towards minus infinity, not towards zero: -12.3 becomes -13 and -800.5 becomes
// -801, while 7.9 becomes 7.
TEST_F(DrawTest, CoordinatesAreCanvasLocalRoundedDownAndMayLieOutsideTheCanvas) {
  touch("began", -12.3, 7.9);
  touch("moved", -12.3, -800.5);  // the finger left the canvas at the top
  touch("ended", 2000.2, -800.5);
  ASSERT_EQ(sender->sent.size(), 3u);
  EXPECT_EQ(sender->sent[0], (json{{"x", -13}, {"y", 7}, {"b", true}}));
  EXPECT_EQ(sender->sent[1], (json{{"x", -13}, {"y", -801}, {"m", true}}));
  EXPECT_EQ(sender->sent[2], (json{{"x", 2000}, {"y", -801}, {"e", true}}));
  // An ended touch outside the canvas must still close the stroke.
  EXPECT_FALSE(canvas->strokeInProgress());
}

TEST_F(DrawTest, TapSendsBeganAndEndedAtOnePointAndDrawsTwoDots) {
  driver.tap(cx(30), cy(40));
  ASSERT_EQ(sender->sent.size(), 2u);
  EXPECT_EQ(sender->sent[0], (json{{"x", 30}, {"y", 40}, {"b", true}}));
  EXPECT_EQ(sender->sent[1], (json{{"x", 30}, {"y", 40}, {"e", true}}));
  ASSERT_EQ(strokes().size(), 1u);
  // With no moved point there is no segment, just one dot each for began and ended.
  EXPECT_EQ(shapes(*strokes()[0]), 2u);
}

TEST_F(DrawTest, InactiveCanvasRefusesNewStrokesButFinishesTheOneInProgress) {
  touch("began", 0, 0);
  canvas->disableDraw();  // a correct guess mid-stroke
  touch("moved", 50, 0);
  touch("ended", 50, 0);
  // Began, moved and ended all went out: disabling stops new strokes, but the open one still gets
  // its end.
  EXPECT_EQ(sender->sent.size(), 3u);
  sender->sent.clear();
  touch("began", 0, 0);
  touch("ended", 0, 0);
  // The fill acts on began alone, without a stroke, so it needs its own check that an inactive
  // canvas refuses it.
  canvas->setBrush(json{{"bh", canvas->getAllTypeIDs().BACKGROUND_BRUSH_ID}});
  driver.tap(cx(0), cy(0));
  EXPECT_TRUE(sender->sent.empty());
  EXPECT_EQ(strokes().size(), 1u);
}

TEST_F(DrawTest, FillTapSendsNoCoordinatesAndPaintsTheCanvas) {
  // The colour is chosen before the fill tool, because a colour chosen while the fill is current
  // paints the canvas at once and the tap would prove nothing.
  canvas->setBrush(json{{"bh", "DD"}, {"c", 4}});
  canvas->setBrush(json{{"bh", canvas->getAllTypeIDs().BACKGROUND_BRUSH_ID}});
  touch("began", 10, 10);
  touch("moved", 200, 10);
  touch("ended", 200, 10);
  // Only began is sent; the moved and ended touches of the same gesture add nothing.
  ASSERT_EQ(sender->sent.size(), 1u);
  EXPECT_EQ(sender->sent[0], (json{{"b", true}}));
  EXPECT_TRUE(strokes().empty());
  EXPECT_EQ(canvas->canvasColor(), (client::drawClass::RGBA{0.682, 0, 0.992, 1}));
}

TEST_F(DrawTest, UndoHidesTheLastStrokesAndTheNextStrokeDestroysThem) {
  for (double y : {-100, 0, 100}) {
    touch("began", 0, y);
    touch("ended", 0, y);
  }
  // Keeping these here lets the test still ask exists() after the canvas has dropped the strokes.
  auto second = strokes()[1], third = strokes()[2];
  canvas->undo();
  canvas->undo();
  ASSERT_EQ(strokes().size(), 1u);
  EXPECT_FALSE(second->isVisible());
  // Undone strokes are hidden and parked in this list, still existing, until a new stroke begins.
  EXPECT_EQ(canvas->fields().undone.size(), 2u);
  EXPECT_TRUE(second->exists());
  touch("began", 0, 200);
  touch("ended", 0, 200);
  EXPECT_FALSE(second->exists());
  EXPECT_FALSE(third->exists());
  EXPECT_TRUE(canvas->fields().undone.empty());
  // What remains is the first stroke and the new one.
  EXPECT_EQ(strokes().size(), 2u);
}

TEST_F(DrawTest, UndoNeverRemovesAFillAndClearGoesBackToGrey) {
  const auto& ids = canvas->getAllTypeIDs();
  dispatch.draw(own({{"ac", ids.CLEAR_ID}, {"useFreeExtend", false}}));
  EXPECT_EQ(canvas->canvasColor(), (client::drawClass::RGBA{0.988, 0.988, 0.988, 1}));
  canvas->setBrush(json{{"bh", ids.COLOR1_BRUSH_ID}, {"c", 2}});
  canvas->setBrush(json{{"bh", ids.BACKGROUND_BRUSH_ID}});
  // A fill arrives as a began item without x and y, so it must be handled without reading
  // coordinates.
  canvas->drawBeganPhase(json{{"data", {{"b", true}}}});
  canvas->undo();  // no strokes: nothing to take back, the fill stays
  EXPECT_EQ(canvas->canvasColor(), (client::drawClass::RGBA{0.909, 0.098, 0.121, 1}));
  canvas->resetCanvas();
  EXPECT_EQ(canvas->canvasColor(), (client::drawClass::RGBA{0.988, 0.988, 0.988, 1}));
}

TEST_F(DrawTest, ReceivedPointsWithoutAStrokeOrFromFarAwayAreSafe) {
  // No began: a moved or ended point finds no stroke group and is ignored.
  canvas->drawMovedPhase(json{{"data", {{"x", 5}, {"y", 5}, {"m", true}}}});
  canvas->drawEndedPhase(json{{"data", {{"x", 5}, {"y", 5}, {"e", true}}}});
  EXPECT_TRUE(strokes().empty());
  // Coordinates far outside the canvas are held to the background's extent.
  canvas->drawBeganPhase(json{{"data", {{"x", 1e9}, {"y", -1e9}, {"b", true}}}});
  ASSERT_EQ(strokes().size(), 1u);
  const auto& dot = *strokes()[0]->child(0);
  // Each axis is held on its own and keeps its sign: x = 1e9 becomes maxAbsX and y = -1e9 becomes
  // -maxAbsY.
  EXPECT_DOUBLE_EQ(dot.x(), canvas->maxAbsX());
  EXPECT_DOUBLE_EQ(dot.y(), -canvas->maxAbsY());
  // A move without a previous point starts its segment at itself: a dot and no segment.
  canvas->drawEndedPhase(json{{"data", {{"x", 0}, {"y", 0}, {"e", true}}}});
  canvas->drawBeganPhase(json{{"data", {{"x", 0}, {"y", 0}, {"b", true}}}});
  canvas->drawMovedPhase(json{{"data", {{"x", 0}, {"y", 0}, {"m", true}}}});
  // Index 1 is the second stroke, since the far-away one is still on the canvas. Its two shapes
  // are the began and moved dots.
  EXPECT_EQ(shapes(*strokes()[1]), 2u);
}

// Angles are in degrees, 0 pointing up and growing clockwise, with y running downwards. They equal
// atan2(dy, dx) + 90 brought into 0 to 360: for (-1, -1) that is -135 + 90 = -45, so 315. A
// zero-length segment gives 0 + 90 = 90.
TEST_F(DrawTest, AnglesComeFromTheDirectionAndAZeroLengthSegmentIsDefined) {
  struct Case {
    double ax, ay, bx, by, want;
  };
  const Case cases[] = {
      {0, 0, 1, 0, 90},    {0, 0, 0, 1, 180},  {0, 0, -1, 0, 270}, {0, 0, 0, -1, 0},
      {0, 0, -1, -1, 315}, {0, 0, -1, 1, 225}, {0, 0, 0, 0, 90},  // atan2: no 0/0
  };
  for (const auto& c : cases)
    EXPECT_NEAR(client::drawClass::getangle(c.ax, c.ay, c.bx, c.by), c.want, 1e-9)
        << c.bx << "," << c.by;
}

TEST_F(DrawTest, SavesNameEachPictureByTheCountAndKeepTheElevenTheProfileShows) {
  const auto docs = [&](int n) {
    return display().pathFor("entireGroup" + std::to_string(n) + ".png",
                             display::BaseDir::Documents);
  };
  // The count before the save names the file and goes up by one afterwards, so 3 writes
  // entireGroup3.png and leaves 4.
  profile->setPicCount(3);
  touch("began", 0, 0);
  touch("ended", 0, 0);
  ASSERT_TRUE(canvas->saveDrawing());
  EXPECT_TRUE(std::filesystem::exists(docs(3)));
  EXPECT_EQ(profile->getPicCount(), 4);
  canvas->removeAllTheDrawing();
  // The canvas keeps working after a save: a second turn saves the next picture.
  touch("began", 0, 0);
  touch("ended", 0, 0);
  // Two items for each of the two strokes show that touches still reach the canvas after the save
  // and the removal.
  EXPECT_EQ(sender->sent.size(), 4u);
  ASSERT_TRUE(canvas->saveDrawing());
  EXPECT_TRUE(std::filesystem::exists(docs(4)));
  int w = 0, h = 0;
  auto px = engine::test::readPng(docs(4), w, h);
  // The picture spans the full content width in pixels; the tolerance of 2 allows for rounding.
  EXPECT_NEAR(w, display().contentWidth() * display().contentScale(), 2);
  // Pictures 0 to 10 stay; past them only the newest is kept.
  for (int n = 11; n <= 13; ++n) {
    // Saving with count 12 drops picture 11, and 13 drops 12, while the low-numbered 3 and 4 stay.
    profile->setPicCount(n);
    ASSERT_TRUE(canvas->saveDrawing());
  }
  EXPECT_TRUE(std::filesystem::exists(docs(3)));
  EXPECT_TRUE(std::filesystem::exists(docs(4)));
  EXPECT_FALSE(std::filesystem::exists(docs(11)));
  EXPECT_FALSE(std::filesystem::exists(docs(12)));
  EXPECT_TRUE(std::filesystem::exists(docs(13)));
}

TEST_F(DrawTest, FailedSaveIsLoggedAndTheCountStays) {
  profile->setPicCount(2);
  // A directory where the file would go makes the write fail.
  std::filesystem::create_directories(
      display().pathFor("entireGroup2.png", display::BaseDir::Documents));
  EXPECT_FALSE(canvas->saveDrawing());
  // With the count unchanged, the next save uses the same number again and leaves no gap in the
  // pictures.
  EXPECT_EQ(profile->getPicCount(), 2);
}

TEST_F(DrawTest, ClearAllTwiceReleasesEverythingOnce) {
  touch("began", 0, 0);
  touch("ended", 0, 0);
  ASSERT_TRUE(canvas->saveDrawing());
  // Held so that its state can be checked once the canvas has let go of it.
  auto container = canvas->container();
  EXPECT_EQ(client::drawClass::instance(), canvas);
  canvas->clearAll();
  // The second call must find nothing left to release and change nothing.
  canvas->clearAll();
  EXPECT_FALSE(container->exists());
  // The host belongs to the caller: it survives and merely loses its children.
  EXPECT_EQ(host->numChildren(), 0u);
  EXPECT_EQ(client::draw::drawModuleState::of(rt()).sizeIndex, 0);
  EXPECT_EQ(client::drawClass::instance(), nullptr);
  // Late items find nothing to draw on.
  canvas->drawBeganPhase(json{{"data", {{"x", 0}, {"y", 0}, {"b", true}}}});
  // A touch after teardown must neither start a stroke nor fail, and strokes() must still answer
  // with an empty list.
  touch("began", 0, 0);
  EXPECT_TRUE(strokes().empty());
}

}  // namespace
