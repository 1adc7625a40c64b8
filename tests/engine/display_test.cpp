/*
 * Checks how the display code lays out, keeps and paints a tree of objects. The first test is
 * plain arithmetic on screen sizes. The tree tests build groups, shapes and text under a Driver
 * and ask them for parents, order, bounds and sizes. The rendering tests place shapes at known
 * spots and compare single pixels, written as alpha, red, green, blue, with colours worked out by
 * hand. Shapes made with a null parent land on the Driver's stage, so each test makes its Driver
 * before it builds anything.
 */
#include <gtest/gtest.h>

#include <engine/display/Display.hpp>
#include <functional>
#include <testing/Driver.hpp>

namespace {

using namespace engine;

// The height-to-width ratio is compared with 1.78. Above it the width stays 1080 and the height
// grows; below it the height stays 1920 and the width grows.
TEST(ContentArea, WidenedOrHeightenedAgainstTheThreshold) {
  struct Case {
    int w, h;
    double cw, ch;
  };
  // The last case sits just past the threshold: 962 / 540 is about 1.7815, so the height becomes
  // about 1921.6 while the width stays 1080.
  const Case cases[] = {
      {1080, 2400, 1080, 1920 * (2400.0 / 1080) / 1.78},  // tall: about 2397
      {1536, 2048, 1080 * 1.78 / (2048.0 / 1536), 1920},  // about 1441.8
      {1080, 1920, 1080 * 1.78 / (1920.0 / 1080), 1920},  // 1.7778 is below 1.78: 1081.35
      {540, 962, 1080, 1920 * (962.0 / 540) / 1.78},
  };
  for (const auto& c : cases) {
    auto [w, h] = display::Display::contentSizeFor(c.w, c.h);
    // The expected values are unrounded doubles, so the tolerance leaves room for floating-point
    // error and none for rounding to whole units.
    EXPECT_NEAR(w, c.cw, 1e-9) << c.w << "x" << c.h;
    EXPECT_NEAR(h, c.ch, 1e-9) << c.w << "x" << c.h;
  }
  auto [w, h] = display::Display::contentSizeFor(1080, 2400);
  EXPECT_NEAR(h, 2397.0, 1.0);
  EXPECT_EQ(w, 1080);
}

// Removal has two stages: the whole subtree stops existing at once, but its memory is let go when
// the pass ends, so code still running in that pass can hold a pointer to a removed object.
TEST(DisplayTree, RemoveSelfRemovesTheSubtreeOnceAndKeepsHandlesSafe) {
  test::Driver d;
  auto g = display::newGroup();
  auto inner = display::newGroup(g);
  auto r = display::newRect(inner, 10, 10, 20, 20);
  display::Ref<display::Rect> ref = r;
  std::weak_ptr<display::Rect> weak = r;
  // Drops the test's own strong pointer. From here the tree owns the rectangle, and the weak
  // pointer can show when the tree lets go.
  r.reset();
  EXPECT_TRUE(ref.exists());
  g->removeSelf();
  EXPECT_FALSE(g->exists());
  EXPECT_FALSE(inner->exists());
  EXPECT_FALSE(ref.exists());
  EXPECT_EQ(g->parent(), nullptr);
  g->removeSelf();  // a second call does nothing
  EXPECT_EQ(d.display().stage().indexOf(*g), -1);
  // Released at the end of the pass, not during it.
  EXPECT_FALSE(weak.expired());
  d.step();
  // The test still holds both groups, so expiry here means a removed group gives up its children
  // too. The Ref does not keep its object alive either.
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(ref.lock(), nullptr);
  // Inserting into a removed group does nothing.
  auto later = display::newRect(nullptr, 0, 0, 5, 5);
  g->insert(later);
  // The null parent had put the rectangle on the stage, and the refused insert must leave it there
  // rather than orphan it.
  EXPECT_EQ(later->parent(), &d.display().stage());
}

// Index 0 is the back and the last index the front. Starting from r1, r2, r3, toFront gives r2,
// r3, r1, and toBack on r3 gives r3, r2, r1.
TEST(DisplayTree, ZOrderReparentingAndOverlayOnTop) {
  test::Driver d;
  auto a = display::newGroup();
  auto b = display::newGroup();
  auto r1 = display::newRect(a, 0, 0, 1, 1);
  auto r2 = display::newRect(a, 0, 0, 1, 1);
  auto r3 = display::newRect(a, 0, 0, 1, 1);
  EXPECT_EQ(a->indexOf(*r1), 0);
  r1->toFront();
  EXPECT_EQ(a->indexOf(*r1), 2);
  r3->toBack();
  EXPECT_EQ(a->indexOf(*r3), 0);
  b->insert(r2);
  // An object has one parent, so inserting r2 into b also takes it out of a, leaving two children
  // there.
  EXPECT_EQ(a->numChildren(), 2u);
  EXPECT_EQ(r2->parent(), b.get());
  // No cycles.
  b->insert(a);
  // a is already inside b, so this insert would close a loop and is ignored; b keeps the stage as
  // its parent.
  a->insert(b);
  EXPECT_EQ(b->parent(), &d.display().stage());
  // The overlay stays the top-most child of the stage.
  auto& stage = d.display().stage();
  auto late = display::newRect(nullptr, 0, 0, 1, 1);
  late->toFront();
  EXPECT_EQ(stage.children().back().get(), &d.display().overlay());
}

TEST(DisplayTree, TransformsAnchorsAndBounds) {
  test::Driver d;
  auto g = display::newGroup();
  g->setPosition(100, 200);
  g->setScale(2, 2);
  auto r = display::newRect(g, 10, 0, 20, 10);
  auto b = r->contentBounds();
  // A shape is centred on its position by default: 20 wide at x 10 spans 0 to 20 in the group,
  // which scale 2 and offset 100 turn into 100 to 140. Vertically, -5 to 5 becomes 190 to 210.
  EXPECT_DOUBLE_EQ(b.xMin, 100 + 2 * 0);
  EXPECT_DOUBLE_EQ(b.xMax, 100 + 2 * 20);
  EXPECT_DOUBLE_EQ(b.yMin, 200 - 10);
  // With the anchor at the top left, the position (10, 0) is the corner itself, so the bounds
  // start at 100 + 2 * 10 = 120 and 200.
  r->setAnchor(0, 0);
  b = r->contentBounds();
  EXPECT_DOUBLE_EQ(b.xMin, 120);
  EXPECT_DOUBLE_EQ(b.yMin, 200);
  g->setRotation(90);
  // The group scales, then turns, then moves: (10, 0) becomes (20, 0), a quarter turn makes it (0,
  // 20) since y points down, and the offset gives (100, 220). contentToLocal must undo all three.
  auto p = r->localToContent(0, 0);
  EXPECT_NEAR(p.x, 100, 1e-9);
  EXPECT_NEAR(p.y, 220, 1e-9);
  auto back = r->contentToLocal(p.x, p.y);
  EXPECT_NEAR(back.x, 0, 1e-9);
  EXPECT_NEAR(back.y, 0, 1e-9);
  EXPECT_DOUBLE_EQ(g->width(), 20);  // content of the group, before its own scale
}

TEST(DisplayTree, TextMeasuresWrapsAndUpdates) {
  test::Driver d;
  display::TextOptions o;
  o.text = "Hello";
  o.fontSize = 40;
  auto t = display::newText(o);
  const double w = t->width();
  EXPECT_GT(w, 40);
  EXPECT_GT(t->height(), 30);
  t->setText("Hello Hello");
  // Twice the word plus a space should be more than double; 1.8 leaves slack for how the font
  // spaces its glyphs.
  EXPECT_GT(t->width(), w * 1.8);
  o.text = "one two three four five six seven";
  // The options object is reused, so the wrap width of 200 and the font size of 40 also apply to
  // the empty and fallback texts below.
  o.width = 200;
  auto wrapped = display::newText(o);
  EXPECT_LE(wrapped->width(), 200);
  EXPECT_GT(wrapped->height(), t->height() * 2);
  o.text = "";
  auto empty = display::newText(o);
  EXPECT_EQ(empty->width(), 0);
  // Empty text has no width but keeps a height, so a layout that stacks texts does not collapse
  // around it.
  EXPECT_GT(empty->height(), 0);
  o.text = "missing font";
  o.font = "no/such/font.ttf";
  // A font file that cannot be found still gives text with a measurable width, not a null object.
  auto fallback = display::newText(o);
  EXPECT_GT(fallback->width(), 0);
  d.step();
}

TEST(Rendering, ScreenshotIsTheContentSizeAndDeterministic) {
  test::Driver d;
  auto bg = display::newRect(nullptr, 540, 960, 1081, 1920);
  bg->setFillColor(0.2, 0.4, 0.6);
  auto red = display::newRect(nullptr, 100, 100, 50, 50);
  red->setFillColor(1, 0, 0);
  auto c = display::newCircle(nullptr, 300, 300, 40);
  c->setFillColor(0, 1, 0);
  c->setStrokeWidth(4);
  c->setStrokeColor(0, 0, 0);
  auto l = display::newLine(nullptr, 0, 500, 1000, 500);
  l->setStrokeWidth(10);
  display::TextOptions o;
  o.text = "Pictorio";
  o.x = 500;
  o.y = 800;
  o.fontSize = 60;
  display::newText(o);
  auto shot = d.dataDir() / "shot.png";
  ASSERT_TRUE(d.screenshot(shot));
  int w = 0, h = 0;
  auto png = test::readPng(shot, w, h);
  // 1081 is the whole part of 1081.35, the width that contentSizeFor gives a 1080 x 1920 screen.
  EXPECT_EQ(w, 1081);
  EXPECT_EQ(h, 1920);
  EXPECT_EQ(d.pixel(100, 100), 0xFFFF0000u);
  EXPECT_EQ(d.pixel(300, 300), 0xFF00FF00u);
  // The point is 40 above the centre, exactly on the radius, and the stroke of 4 straddles it.
  EXPECT_EQ(d.pixel(300, 260), 0xFF000000u);  // the circle's stroke
  EXPECT_EQ(d.pixel(700, 500), 0xFFFFFFFFu);  // the line
  // The background's 0.2, 0.4 and 0.6 times 255 are 51, 102 and 153, or 33, 66 and 99 in hex.
  EXPECT_EQ(d.pixel(900, 1500), 0xFF336699u);
  auto a = d.display().readPixels();
  auto b = d.display().readPixels();
  EXPECT_EQ(a, b);
  // Hidden and transparent objects do not draw.
  red->setVisible(false);
  EXPECT_EQ(d.pixel(100, 100), 0xFF336699u);
  red->setVisible(true);
  red->setAlpha(0);
  EXPECT_EQ(d.pixel(100, 100), 0xFF336699u);
}

TEST(Rendering, ContainerClipsItsChildren) {
  test::Driver d;
  // The box spans 150 to 250 on both axes while its child spans 0 to 400. The probes at 260 and
  // 140 therefore lie on the child but outside the box, and must show the black background.
  auto box = display::newContainer(nullptr, 100, 100);
  box->setPosition(200, 200);
  auto big = display::newRect(box, 0, 0, 400, 400);
  big->setFillColor(1, 1, 0);
  EXPECT_EQ(d.pixel(200, 200), 0xFFFFFF00u);
  EXPECT_EQ(d.pixel(245, 245), 0xFFFFFF00u);
  EXPECT_EQ(d.pixel(260, 200), 0xFF000000u);
  EXPECT_EQ(d.pixel(200, 140), 0xFF000000u);
}

// Writes a w x h PNG of one colour per pixel from fn into the data dir.
std::string writePng(test::Driver& d, const std::string& name, int w, int h,
                     const std::function<std::uint32_t(int, int)>& fn) {
  // Pixels are stored row by row. The cast comes before the multiplication so that the size is
  // computed in size_t, not int.
  std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      px[static_cast<std::size_t>(y) * w + x] = fn(x, y);
  }
  auto path = (d.dataDir() / name).string();
  // An ASSERT cannot be used here because it returns no value and this function returns a string;
  // a failed write is recorded and the path is returned anyway.
  EXPECT_TRUE(test::writePng(path, w, h, px));
  return path;
}

TEST(Rendering, ImagesSheetsAndTrimmedFrames) {
  test::Driver d;
  // Left half red, right half blue.
  auto path = writePng(d, "sheet.png", 64, 32,
                       [](int x, int) { return x < 32 ? 0xFFFF0000u : 0xFF0000FFu; });
  auto img = display::newImage(nullptr, path);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->width(), 64);
  img->setPosition(100, 100);
  // Centred at 100, the 64 wide image spans 68 to 132, with the colours meeting at 100.
  EXPECT_EQ(d.pixel(80, 100), 0xFFFF0000u);
  EXPECT_EQ(d.pixel(120, 100), 0xFF0000FFu);
  img->removeSelf();

  std::vector<display::SheetFrame> frames = {
      {0, 0, 32, 32},
      // The blue half, trimmed out of a 64 x 32 frame whose left half was empty.
      {32, 0, 32, 32, 32, 0, 64, 32},
  };
  auto sheet = display::newImageSheet(path, frames);
  ASSERT_NE(sheet, nullptr);
  // The frame reports its untrimmed width, 64, although only 32 columns are stored in the sheet.
  EXPECT_EQ(sheet->frameWidth(1), 64);
  auto red = display::newImage(nullptr, sheet, 0);
  red->setPosition(300, 300);
  EXPECT_EQ(d.pixel(300, 300), 0xFFFF0000u);
  // Doubling the 64 x 32 frame makes it span 536 to 664. Its empty left half ends at 600, so 560
  // shows the background and 640 shows blue.
  auto trimmed = display::newImageRect(nullptr, sheet, 1, 128, 64);
  trimmed->setPosition(600, 600);
  EXPECT_EQ(trimmed->width(), 128);
  EXPECT_EQ(d.pixel(560, 600), 0xFF000000u);  // the trimmed-away left half draws nothing
  EXPECT_EQ(d.pixel(640, 600), 0xFF0000FFu);
  // The sheet has two frames, so index 7 yields null instead of an object.
  EXPECT_EQ(display::newImageRect(nullptr, sheet, 7, 10, 10), nullptr);
  EXPECT_EQ(display::newImage(nullptr, "missing.png"), nullptr);
  EXPECT_TRUE(d.runtime().console().contains("cannot load image"));
}

TEST(Rendering, LuminanceMaskHidesWhereTheMaskIsBlack) {
  test::Driver d;
  // Mask: white left half, black right half.
  auto mask = writePng(d, "mask.png", 100, 100,
                       [](int x, int) { return x < 50 ? 0xFFFFFFFFu : 0xFF000000u; });
  auto g = display::newGroup();
  g->setPosition(300, 300);
  auto r = display::newRect(g, 0, 0, 200, 200);
  r->setFillColor(1, 0, 0);
  // The mask is centred on the group and spans 250 to 350, white up to 300. The rectangle reaches
  // from 200 to 400, so the mask alone decides the probes.
  g->setMask(display::newMask(mask));
  EXPECT_EQ(d.pixel(280, 300), 0xFFFF0000u);
  EXPECT_EQ(d.pixel(320, 300), 0xFF000000u);
  EXPECT_EQ(d.pixel(200, 300), 0xFF000000u);  // outside the mask image: hidden
  // Scaled and moved masks.
  g->setMaskScaleX(2);
  // Doubled, the mask spans 200 to 400 and its white 200 to 300, which now takes in 220.
  EXPECT_EQ(d.pixel(220, 300), 0xFFFF0000u);
  // Moved right by 100, the white spans 300 to 400: 320 appears and 210 falls outside the mask.
  g->setMaskX(100);
  EXPECT_EQ(d.pixel(320, 300), 0xFFFF0000u);
  EXPECT_EQ(d.pixel(210, 300), 0xFF000000u);
}

// A line that lies wholly on the mask's white is drawn as it is; one that reaches past the white
// is cut where the mask turns black, whichever way the mask is turned or scaled.
TEST(Rendering, MaskedLineIsCutOnlyWhereItLeavesTheWhite) {
  test::Driver d;
  // Mask: a white bar 40 wide down the middle of a black square.
  auto file = writePng(d, "bar.png", 100, 100,
                       [](int x, int) { return x >= 30 && x < 70 ? 0xFFFFFFFFu : 0xFF000000u; });
  auto bar = display::newMask(file);
  struct Case {
    const char* what;
    double width, rotation, scaleX;
    std::vector<std::pair<double, double>> shown, hidden;  // offsets from the group's centre
  };
  const Case cases[] = {
      {"on the white", 30, 0, 1, {{0, 0}, {-13, 30}, {13, -30}}, {{-17, 0}, {17, 0}}},
      {"wider than the white", 60, 0, 1, {{-18, 0}, {18, 0}}, {{-23, 0}, {23, 0}}},
      {"a wider mask", 60, 0, 2, {{-28, 0}, {28, 0}}, {{-33, 0}}},
      {"the mask turned across the line", 30, 90, 1, {{0, 0}, {0, 18}}, {{0, 23}, {0, -23}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    auto g = display::newGroup();
    g->setPosition(300, 300);
    auto l = display::newLine(g, 0, -45, 0, 45);
    l->setStrokeWidth(k.width);
    l->setStrokeColor(1, 0, 0);
    g->setMask(bar);
    g->setMaskRotation(k.rotation);
    g->setMaskScaleX(k.scaleX);
    const auto px = d.display().readPixels();
    const int w = static_cast<int>(d.display().pixelWidth());
    auto at = [&](double x, double y) {
      return px[static_cast<std::size_t>(300 + y) * w + static_cast<std::size_t>(300 + x)];
    };
    for (auto [x, y] : k.shown)
      EXPECT_EQ(at(x, y), 0xFFFF0000u) << x << ", " << y;
    for (auto [x, y] : k.hidden)
      EXPECT_EQ(at(x, y), 0xFF000000u) << x << ", " << y;
    // The cases share one spot, so a group left behind would show through where the next case
    // expects black.
    g->removeSelf();
  }
}

TEST(Rendering, SaveWritesOneObjectCroppedToItsBounds) {
  test::Driver d;
  auto g = display::newGroup();
  auto r = display::newRect(g, 500, 500, 120, 80);
  r->setFillColor(0, 0, 1);
  auto file = d.dataDir() / "entireGroup1.png";
  ASSERT_TRUE(d.display().save(*g, file));
  int w = 0, h = 0;
  auto png = test::readPng(file, w, h);
  // The picture is the 120 x 80 shape plus a small margin; the tolerance accepts 120 to 124 by 80
  // to 84.
  EXPECT_NEAR(w, 122, 2);
  EXPECT_NEAR(h, 82, 2);
  EXPECT_EQ(png[static_cast<std::size_t>(h / 2) * w + w / 2], 0xFF0000FFu);
}

}  // namespace

namespace {

TEST(Rendering, AnchoredContainerPlacesItsBoxAndCentresItsChildren) {
  engine::test::Driver d;
  auto box = engine::display::newContainer(nullptr, 200, 100);
  box->setAnchor(0, 0);
  box->setPosition(100, 100);  // the box spans (100, 100) to (300, 200)
  auto dot = engine::display::newRect(box, 0, 0, 10, 10);
  dot->setFillColor(1, 0, 0);
  // The anchor moves the box, not the origin of its children, which stays at the box's centre:
  // (200, 150).
  auto p = dot->localToContent(0, 0);
  EXPECT_DOUBLE_EQ(p.x, 200);
  EXPECT_DOUBLE_EQ(p.y, 150);
  EXPECT_EQ(d.pixel(200, 150), 0xFFFF0000u);
  int hits = 0;
  dot->addTouchListener([&](const engine::input::TouchEvent&) { return ++hits, true; });
  d.tap(200, 150);
  // One tap produces two touch events, so the listener runs twice.
  EXPECT_EQ(hits, 2);
}

}  // namespace

namespace {

// Big groups are drawn from a picture of their unchanged children: what shows must not differ
// from drawing every child, and any change must show at once.
TEST(Rendering, BigGroupsLookTheSameFromTheirPicture) {
  engine::test::Driver d;
  auto canvas = engine::display::newContainer(nullptr, 800, 800);
  canvas->setPosition(540, 700);
  auto bg = engine::display::newRect(canvas, 0, 0, 3000, 3000);
  bg->setFillColor(0.988, 0.988, 0.988);
  std::vector<std::shared_ptr<engine::display::Group>> strokes;
  // Circles of radius 12 stand 20 apart, so neighbours overlap; being translucent, they would show
  // any change in drawing order or blending.
  for (int s = 0; s < 10; ++s) {
    auto stroke = engine::display::newGroup(canvas);
    for (int i = 0; i < 30; ++i) {
      auto c = engine::display::newCircle(stroke, -300 + i * 20, -300 + s * 60, 12);
      c->setFillColor(0.1 * s, 0.5, 1 - 0.1 * s, 0.7);
    }
    strokes.push_back(stroke);
  }
  const auto live = d.display().readPixels();
  const auto fromPicture = d.display().readPixels();
  const auto again = d.display().readPixels();
  EXPECT_EQ(live, fromPicture);
  EXPECT_EQ(live, again);
  // A change deep inside an early stroke shows at once.
  auto first = std::static_pointer_cast<engine::display::Circle>(strokes[0]->child(0));
  first->setFillColor(1, 0, 0);
  // The centre is at (540 - 300, 700 - 300) = (240, 400). It is kept as a plain point, so after
  // the canvas moves by 10 the same circle is sought at 250.
  const auto p = first->localToContent(0, 0);
  EXPECT_EQ(d.pixel(p.x, p.y), 0xFFFF0000u);
  // Undo of the last stroke and moving the canvas.
  const auto q = strokes.back()->child(0)->localToContent(0, 0);
  // 0.988 * 255 rounds to 252, or FC: the bare canvas colour, which must return once the stroke is
  // gone.
  EXPECT_NE(d.pixel(q.x, q.y), 0xFFFCFCFCu);
  strokes.back()->removeSelf();
  EXPECT_EQ(d.pixel(q.x, q.y), 0xFFFCFCFCu);
  canvas->translate(10, 0);
  // Draws once after the move, so the next probe checks a later drawing as well as the first.
  d.display().readPixels();
  EXPECT_EQ(d.pixel(p.x + 10, p.y), 0xFFFF0000u);
}

}  // namespace

namespace {

TEST(Rendering, StripesCutBandsOutOfFillsAndLines) {
  engine::test::Driver d;
  auto c = engine::display::newCircle(nullptr, 400, 400, 100);
  c->setFill(engine::display::Paint::stripes({1, 0, 0, 1}, {5, 1, 5, 1}, 0));
  // Bands across x in the circle's own space: [0,5) on, [5,6) off, [6,11) on, [11,12) off.
  EXPECT_EQ(d.pixel(402, 400), 0xFFFF0000u);
  EXPECT_EQ(d.pixel(405, 400), 0xFF000000u);
  EXPECT_EQ(d.pixel(408, 400), 0xFFFF0000u);
  EXPECT_EQ(d.pixel(411, 400), 0xFF000000u);
  // Bands on a line are counted from its start at x 100, so 105 is 5 along, in the gap. Counted
  // from x 0 it would be 105 mod 12 = 9, inside a band.
  auto l = engine::display::newLine(nullptr, 100, 800, 700, 800);
  l->setStrokeWidth(20);
  l->setStroke(engine::display::Paint::stripes({0, 0, 1, 1}, {5, 1, 5, 1}, 0));
  EXPECT_EQ(d.pixel(102, 800), 0xFF0000FFu);
  EXPECT_EQ(d.pixel(105, 800), 0xFF000000u);
}

}  // namespace
