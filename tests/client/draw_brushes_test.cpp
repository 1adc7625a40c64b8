// Tools, sizes, colours, the eraser and what each tool puts on the canvas for a point.
#include <cmath>

#include "draw_fixture.hpp"

namespace {

using draw_test::DrawTest;
using nlohmann::json;
namespace display = engine::display;
using RGBA = client::drawClass::RGBA;

// Drives the canvas through its public calls and reads the outcome back from its getters, its
// display tree or the rendered pixels. The two helpers here serve the tests that compare tool ids
// and stamp positions.
class Brushes : public DrawTest {
 protected:
  // With no current brush this gives "none", which equals none of the expected ids, so the
  // comparison fails with a readable value.
  std::string tool() const { return canvas->getcurrentBrush().value_or("none"); }
  // Canvas-local centres of the stroke's images (stamps), in drawing order.
  std::vector<display::Point> stampsOf(const display::Group& g) const {
    // Only Image children count as stamps, and a circle with an image fill is not one. A nested
    // group's own offset is not added to the positions.
    std::vector<display::Point> out;
    for (const auto& c : g.children()) {
      if (c->kind() == display::Kind::Image) out.push_back({c->x(), c->y()});
      if (c->kind() == display::Kind::Group) {
        // The recursion appends a group's stamps where the group stands among its siblings, which
        // keeps the drawing order. The cast relies on the kind check just above.
        auto more = stampsOf(static_cast<const display::Group&>(*c));
        out.insert(out.end(), more.begin(), more.end());
      }
    }
    return out;
  }
};

// Each row starts from the default tool and colour, optionally applies one earlier item, then
// applies the item under test and checks all the state it may touch. This shows what an item
// leaves alone as well as what it changes.
TEST_F(Brushes, SetBrushTable) {
  struct Case {
    const char* name;
    json before;  // an item applied first (null: none)
    json item;
    std::string tool;
    // Full stroke width; getSize() is expected to be half of it, so 40 here means a size of 20.
    double width;
    bool eraser;
    RGBA paint;
    RGBA canvas;
  };
  const RGBA grey{0.988, 0.988, 0.988, 1}, dark{0.152, 0.152, 0.16, 1};
  const RGBA violet{0.682, 0, 0.992, 1};
  // Widths carry over where an item sets none. In the size chooser row the eraser with c = 1 sets
  // 200, and DA then ends the eraser but leaves pen D1 at 200. In the row that colours under the
  // fill, the width is still the default pencil's 40.
  const Case cases[] = {
      {"pen", nullptr, {{"bh", "D1"}}, "D1", 20, false, dark, grey},
      {"pencil is the default", nullptr, {{"bh", "D2"}}, "D2", 40, false, dark, grey},
      {"brush", nullptr, {{"bh", "D3"}}, "D3", 200, false, dark, grey},
      {"crayon", nullptr, {{"bh", "D4"}}, "D4", 85, false, dark, grey},
      {"marker", nullptr, {{"bh", "D5"}}, "D5", 100, false, dark, grey},
      {"spray", nullptr, {{"bh", "D6"}}, "D6", 150, false, dark, grey},
      {"paint roller", nullptr, {{"bh", "D7"}}, "D7", 400, false, dark, grey},
      {"highlighter", nullptr, {{"bh", "D8"}}, "D8", 50, false, dark, grey},
      {"fill keeps the size", {{"bh", "D3"}}, {{"bh", "D9"}}, "D9", 200, false, dark, grey},
      {"colour of pack 2", nullptr, {{"bh", "DD"}, {"c", 4}}, "D2", 40, false, violet, grey},
      {"colour while the fill is current paints the canvas too",
       {{"bh", "D9"}},
       {{"bh", "DD"}, {"c", 4}},
       "D9",
       40,
       false,
       violet,
       violet},
      {"size chooser only ends the eraser",
       {{"ac", "DB"}, {"c", 1}},
       {{"bh", "DA"}},
       "D1",
       200,
       false,
       dark,
       grey},
      {"an id of nothing: pen at the previous width",
       {{"bh", "D5"}},
       {{"bh", "ZZ"}},
       "D1",
       100,
       false,
       dark,
       grey},
      {"colour outside 1 to 6 changes nothing",
       nullptr,
       {{"bh", "DC"}, {"c", 7}},
       "D2",
       40,
       false,
       dark,
       grey},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All three resets are needed between rows: strokes and canvas colour, tool and width, then
    // paint colour. Otherwise a row that expects the default D2 at 40 would see the previous row's
    // tool.
    canvas->resetCanvas();
    canvas->setDefaultBrush();
    canvas->setDefaultColor();
    if (c.before.is_object()) {
      // An "ac" key marks an eraser item, which goes to setErazor with only its c value; other
      // items go to setBrush whole.
      if (c.before.contains("ac"))
        canvas->setErazor(c.before["c"].get<int>());
      else
        canvas->setBrush(c.before);
    }
    canvas->setBrush(c.item);
    EXPECT_EQ(tool(), c.tool);
    EXPECT_DOUBLE_EQ(canvas->strokeWidth(), c.width);
    EXPECT_DOUBLE_EQ(canvas->getSize(), c.width / 2);
    EXPECT_EQ(canvas->getErazer(), c.eraser);
    EXPECT_EQ(canvas->paintColor(), c.paint);
    EXPECT_EQ(canvas->canvasColor(), c.canvas);
  }
}

// Valid indices run from 1 to 21. Index 21 gives a width of 500 and index 1 a width of 10, read
// below as a size of 5; 0 and 22 leave the last valid width in place.
TEST_F(Brushes, SizeLadderRefusesIndicesOutsideIt) {
  canvas->setSize(21);
  EXPECT_DOUBLE_EQ(canvas->strokeWidth(), 500);
  canvas->setSize(0);
  canvas->setSize(22);
  EXPECT_DOUBLE_EQ(canvas->strokeWidth(), 500);
  canvas->setSize(1);
  EXPECT_DOUBLE_EQ(canvas->getSize(), 5);
}

TEST_F(Brushes, EraserSizesAndItDrawsWhiteOnAnyCanvas) {
  // The value 5 gets the same width as 3, so a c beyond the listed steps still yields a usable
  // eraser.
  const std::pair<int, double> sizes[] = {{1, 200}, {2, 85}, {3, 70}, {5, 70}};
  for (auto [c, width] : sizes) {
    canvas->setErazor(c);
    EXPECT_DOUBLE_EQ(canvas->strokeWidth(), width) << "c = " << c;
    EXPECT_TRUE(canvas->getErazer());
    EXPECT_TRUE(canvas->isPen());
  }
  canvas->setBrush(json{{"bh", "DE"}, {"c", 2}});
  EXPECT_FALSE(canvas->getErazer());  // any setBrush ends it
  canvas->setErazor(2);
  // A background that is not white makes the check meaningful: white pixels at both ends of the
  // stroke can then only come from the eraser.
  canvas->setBackGround({0.2, 0.3, 0.4, 1});
  touch("began", 0, 0);
  touch("moved", 60, 0);
  touch("ended", 60, 0);
  ASSERT_EQ(strokes().size(), 1u);
  const auto& dot = *strokes()[0]->child(0);
  EXPECT_EQ(dot.fillColor(), (display::Color{1, 1, 1, 1}));
  EXPECT_EQ(driver.pixel(cx(60), cy(0)), 0xFFFFFFFFu);
  EXPECT_EQ(driver.pixel(cx(0), cy(0)), 0xFFFFFFFFu);
}

// The moved point first puts a stamp on its end, then fills the way from the start at a fixed step
// s, with n = length / s. For the crayon s is 85 / 3 = 28.33, so 100 units give stamps at 28.33,
// 56.67 and 85.
TEST_F(Brushes, StampsFallAlongTheSegmentAtTheToolsSpacing) {
  struct Case {
    const char* tool;
    double length;
    std::vector<double> at;  // fractions of the way, after the end stamp
  };
  // The spray steps by half its width, 75. Over 90 units one step would fit, yet n = 1.2 adds no
  // stamp, while n = 1.33 adds one at 75 / 100.
  const Case cases[] = {
      {"D4", 100, {0.283, 0.567, 0.850}},  // crayon 85: s = 28.33, n = 3.53
      {"D6", 90, {}},                      // spray 150: n = 1.2
      {"D6", 100, {0.75}},                 // n = 1.33
      {"D6", 150, {0.5, 1}},               // n = 2: the last stamp on the end point again
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " over " + std::to_string(c.length));
    canvas->resetCanvas();
    canvas->setBrush(json{{"bh", c.tool}});
    canvas->drawBeganPhase(json{{"data", {{"x", 0}, {"y", 0}, {"b", true}}}});
    canvas->drawMovedPhase(json{{"data", {{"x", c.length}, {"y", 0}, {"m", true}}}});
    ASSERT_EQ(strokes().size(), 1u);
    auto stamps = stampsOf(*strokes()[0]);
    // The began point contributes no Image, so the count is the end stamp plus one for each listed
    // fraction.
    ASSERT_EQ(stamps.size(), 1 + c.at.size());
    EXPECT_DOUBLE_EQ(stamps[0].x, c.length);
    for (std::size_t i = 0; i < c.at.size(); ++i)
      EXPECT_NEAR(stamps[i + 1].x / c.length, c.at[i], 0.001);
  }
}

TEST_F(Brushes, DiscToolsDrawMaskedDotsAndSegmentsTheOthersTheirOwnShapes) {
  // The phase letter is both the flag stored in the data and the choice of handler, so the two
  // cannot disagree.
  auto point = [&](const char* phase, double x) {
    json d = {{"x", x}, {"y", 0}, {phase, true}};
    json item = {{"data", d}};
    if (phase[0] == 'b') canvas->drawBeganPhase(item);
    if (phase[0] == 'm') canvas->drawMovedPhase(item);
    if (phase[0] == 'e') canvas->drawEndedPhase(item);
  };
  // Pencil: dot; moved: a masked segment group and a masked dot above it; ended: a dot.
  point("b", 0);
  point("m", 60);
  point("e", 60);
  const auto& pencil = *strokes().back();
  // The four children are the began dot, the segment, the moved dot and the ended dot, in that
  // order; the indices below depend on it.
  ASSERT_EQ(pencil.numChildren(), 4u);
  EXPECT_EQ(pencil.child(0)->kind(), display::Kind::Circle);
  EXPECT_TRUE(pencil.child(0)->mask());
  EXPECT_DOUBLE_EQ(pencil.child(0)->maskScaleX(), 20.0 / 300);
  const auto& seg = *pencil.child(1);
  ASSERT_EQ(seg.kind(), display::Kind::Group);
  EXPECT_TRUE(seg.mask());
  // The mask scales are the wanted extent over the mask's base: the dot's radius 20 over 300, the
  // segment's width 40 and length 60 over 600.
  EXPECT_DOUBLE_EQ(seg.maskScaleX(), 40.0 / 600);
  EXPECT_DOUBLE_EQ(seg.maskScaleY(), 60.0 / 600);
  EXPECT_DOUBLE_EQ(seg.maskRotation(), 270);  // from the end back to the previous point, + 90
  EXPECT_DOUBLE_EQ(seg.maskX(), 60);
  EXPECT_EQ(pencil.child(2)->kind(), display::Kind::Circle);
  // Highlighter: striped circles and a striped line.
  canvas->setBrush(json{{"bh", "D8"}});
  point("b", 0);
  point("m", 60);
  const auto& hl = *strokes().back();
  ASSERT_EQ(hl.numChildren(), 3u);
  EXPECT_EQ(hl.child(0)->fill().type, display::Paint::Type::Stripes);
  EXPECT_EQ(hl.child(0)->fill().periods, (std::vector<double>{5, 1, 5, 1}));
  EXPECT_DOUBLE_EQ(hl.child(0)->fill().angle, -45);
  // Here the line comes after both dots, whereas the pencil's segment lies between them.
  EXPECT_EQ(hl.child(2)->kind(), display::Kind::Line);
  EXPECT_EQ(hl.child(2)->stroke().type, display::Paint::Type::Stripes);
  // Crayon: a textured circle, tinted.
  canvas->setBrush(json{{"bh", "D4"}});
  point("b", 0);
  EXPECT_EQ(strokes().back()->child(0)->fill().type, display::Paint::Type::Image);
  EXPECT_EQ(strokes().back()->child(0)->fill().file, "images/crayon/crayon.png");
  // Faded shapes show fully from the next frame.
  driver.step();
  // The reference to the pencil stroke is still valid because nothing has reset the canvas since
  // it was drawn.
  EXPECT_DOUBLE_EQ(pencil.child(2)->alpha(), 1);
}

// The masks cut a dot to its radius and a segment to its width along its whole length, so each
// disc tool paints exactly the width of its ladder step: not less (a mask too small for its
// scale) and not more.
TEST_F(Brushes, DiscToolsPaintTheirWholeWidthAlongTheWholeSegment) {
  const std::pair<const char*, double> tools[] = {
      {"D1", 20}, {"D2", 40}, {"D5", 100}, {"D3", 200}, {"D7", 400}};
  for (auto [id, width] : tools) {
    SCOPED_TRACE(id);
    canvas->resetCanvas();
    canvas->setBrush(json{{"bh", id}});
    canvas->drawBeganPhase(json{{"data", {{"x", -300}, {"y", 0}, {"b", true}}}});
    canvas->drawMovedPhase(json{{"data", {{"x", 300}, {"y", 0}, {"m", true}}}});
    canvas->drawEndedPhase(json{{"data", {{"x", 300}, {"y", 0}, {"e", true}}}});
    // Moved shapes start faded, so one frame must pass before the pixels are read.
    driver.step();
    const auto px = display().readPixels();
    const double s = display().contentScale();
    const int pw = display().pixelWidth();
    auto painted = [&](double x, double y) {
      // Converts a canvas-local point to content coordinates, scales it to pixels and indexes the
      // buffer row by row, pw pixels to a row.
      const auto at = static_cast<std::size_t>(std::lround(cy(y) * s)) * pw +
                      static_cast<std::size_t>(std::lround(cx(x) * s));
      return (px.at(at) & 0xFF) < 0x80;  // the default colour is near black, the canvas grey
    };
    // The margin of 3 keeps the samples off the edge itself: the pencil, with half = 20, must be
    // painted at 17 and bare at 23.
    const double half = width / 2;
    // The samples lie where the end dots cannot hide a thin segment. For the roller at x = 225, 75
    // from the end, a dot of radius 200 reaches only about 185 up, short of the 197 tested.
    for (double x : {-225.0, -150.0, 0.0, 150.0, 225.0}) {
      EXPECT_TRUE(painted(x, half - 3) && painted(x, -(half - 3))) << "inside at x = " << x;
      EXPECT_FALSE(painted(x, half + 3) || painted(x, -(half + 3))) << "outside at x = " << x;
    }
    // The dots round the ends off at the radius.
    EXPECT_TRUE(painted(-300 - (half - 3), 0));
    EXPECT_FALSE(painted(-300 - (half + 3), 0));
    EXPECT_TRUE(painted(300 + (half - 3), 0));
    EXPECT_FALSE(painted(300 + (half + 3), 0));
  }
}

TEST_F(Brushes, IdTablesComeFromTheCatalogue) {
  const auto& ids = canvas->getAllTypeIDs();
  EXPECT_EQ(ids.PEN_BRUSH_ID, "D1");
  EXPECT_EQ(ids.BACKGROUND_BRUSH_ID, "D9");
  EXPECT_EQ(ids.SIZECHOOSER_BRUSH_ID, "DA");
  EXPECT_EQ(ids.COLOR1_BRUSH_ID, "DC");
  EXPECT_EQ(ids.COLOR3_BRUSH_ID, "DE");
  EXPECT_EQ(ids.UNDU_ID, "DF");
  EXPECT_EQ(ids.ERAZE_ID, "DB");
  EXPECT_EQ(ids.CLEAR_ID, "DG");
  EXPECT_EQ(ids.EXTEND_TIME_ID, "ET");
  // The tool survives the end of a game; the size index does not.
  canvas->setBrush(json{{"bh", "D7"}});
  canvas->clearAll();
  client::drawClass::Params p;
  p.group = host;
  // A second canvas in the same host stands for the next game; it picks up D7 although no brush
  // was set on it.
  auto next = client::drawClass::new_(p);
  EXPECT_EQ(next->getcurrentBrush(), "D7");
  EXPECT_EQ(client::draw::drawModuleState::of(rt()).sizeIndex, 0);
  next->clearAll();
}

}  // namespace
