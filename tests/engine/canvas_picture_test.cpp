// A drawing canvas kept in one picture must look like the same tree drawn shape by shape: after
// its strokes join the picture, after a replay shown over several loop frames, after moves and
// slides of the canvas or its parent, and after undos.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <engine/display/Display.hpp>
#include <memory>
#include <testing/Driver.hpp>
#include <vector>

namespace {

using namespace engine;

struct Canvas {
  std::shared_ptr<display::Group> parent;
  std::shared_ptr<display::Container> box;
  std::vector<std::shared_ptr<display::Group>> strokes;
};

// One stroke of 30 points as a drawing canvas makes it: masked dots and segment subgroups under a
// turned rectangle mask (s % 5 of 0 to 2), crayon-textured dots (3) or striped highlighter shapes
// (4), the s-th row from the top.
std::shared_ptr<display::Group> addStroke(const std::shared_ptr<display::Container>& box, int s) {
  auto circle = display::newMask("images/mask/mask1k.jpg");
  auto rect = display::newMask("images/mask/rectanglemask2.jpg");
  const int tool = s % 5 == 3 ? 1 : s % 5 == 4 ? 2 : 0;
  const double w = tool == 1 ? 60 : tool == 2 ? 40 : 20;
  const display::Color colour{0.1 * s, 0.4, 1 - 0.08 * s, 1};
  auto stroke = display::newGroup(box);
  auto dot = [&](double px, double py) {
    auto d = display::newCircle(stroke, px, py, w / 2);
    d->setFillColor(colour);
    if (tool == 1) {
      display::Paint p;
      p.type = display::Paint::Type::Image;
      p.file = "images/crayon/crayon.png";
      p.color = colour;
      d->setFill(p);
    } else if (tool == 2) {
      d->setFill(display::Paint::stripes(colour, {5, 1, 5, 1}, -45));
    } else {
      d->setMask(circle);
      d->setMaskScaleX(w / 2 / 300);
      d->setMaskScaleY(w / 2 / 300);
    }
  };
  double px = -450, py = -500 + s * 100;
  dot(px, py);
  for (int i = 1; i < 30; ++i) {
    const double nx = px + 29, ny = py + 25 * std::sin(i * 0.7 + s);
    if (tool == 2) {
      auto l = display::newLine(stroke, px, py, nx, ny);
      l->setStrokeWidth(w);
      l->setStroke(display::Paint::stripes(colour, {5, 1, 5, 1}, -45));
    } else if (tool == 0) {
      auto seg = display::newGroup(stroke);
      auto l = display::newLine(seg, px, py, nx, ny);
      l->setStrokeWidth(w);
      l->setStrokeColor(colour.r, colour.g, colour.b);
      seg->setMask(rect);
      seg->setMaskScaleX(w * 0.5 / 300);
      seg->setMaskScaleY(std::hypot(nx - px, ny - py) / 600);
      seg->setMaskRotation(std::atan2(py - ny, px - nx) * 180 / 3.14159265358979 + 90);
      seg->setMaskX(nx);
      seg->setMaskY(ny);
    }
    dot(nx, ny);
    px = nx;
    py = ny;
  }
  return stroke;
}

// A canvas of `strokes` strokes over a grey background in a clipping container.
Canvas buildCanvas(double x, double y, int strokes = 10) {
  Canvas c;
  c.parent = display::newGroup();
  c.box = display::newContainer(c.parent, 1080, 1200);
  c.box->setAnchor(0, 0);
  c.box->setPosition(x, y);
  display::newRect(c.box, 0, 0, 3240, 5760)->setFillColor(0.988, 0.988, 0.988);
  for (int s = 0; s < strokes; ++s)
    c.strokes.push_back(addStroke(c.box, s));
  return c;
}

// Share of pixels with no close match in the reference within one pixel around: a picture may
// place a shape up to half a pixel away from where drawing it directly would.
double differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& ref) {
  if (a.size() != ref.size() || a.empty()) return 1;
  const int w = static_cast<int>(display::current().pixelWidth());
  const int h = static_cast<int>(a.size() / static_cast<std::size_t>(w));
  auto close = [](std::uint32_t p, std::uint32_t q) {
    for (int shift : {0, 8, 16}) {
      const int d = static_cast<int>((p >> shift) & 255) - static_cast<int>((q >> shift) & 255);
      if (std::abs(d) > 40) return false;
    }
    return true;
  };
  std::size_t bad = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = a[static_cast<std::size_t>(y) * w + x];
      bool found = false;
      for (int oy = -1; oy <= 1 && !found; ++oy) {
        for (int ox = -1; ox <= 1 && !found; ++ox) {
          const int qx = x + ox, qy = y + oy;
          if (qx < 0 || qy < 0 || qx >= w || qy >= h) continue;
          found = close(p, ref[static_cast<std::size_t>(qy) * w + qx]);
        }
      }
      if (!found) ++bad;
    }
  }
  return static_cast<double>(bad) / static_cast<double>(a.size());
}

// The tree drawn shape by shape: a fresh runtime's first frame, before anything joined a picture.
std::vector<std::uint32_t> directly(double x, double y, int strokes = 10) {
  test::Driver d;
  auto c = buildCanvas(x, y, strokes);
  return d.display().readPixels();
}

constexpr double kTolerance = 0.002;

TEST(CanvasPicture, JoinedMovedAndSlidCanvasLooksLikeItsShapes) {
  test::Driver d;
  auto c = buildCanvas(0, 300);
  const auto first = d.display().readPixels();
  EXPECT_LT(differing(first, directly(0, 300)), kTolerance);
  // The strokes join the picture over the next frames: nothing may shift or go missing.
  for (int i = 0; i < 3; ++i) {
    EXPECT_LT(differing(d.display().readPixels(), first), kTolerance) << "frame " << i;
  }
  struct Case {
    const char* what;
    double dx, dy;  // the container's own move
    double px;      // the parent's move
  };
  const Case cases[] = {
      {"whole pixels", 7, -3, 0},
      {"half pixels", 7.5, -2.5, 0},
      {"with the parent, partly off the screen", 7.5, -2.5, -400},
      {"back on the screen", 7.5, -2.5, 0},
  };
  for (const auto& k : cases) {
    c.box->setPosition(k.dx, 300 + k.dy);
    c.parent->setX(k.px);
    const auto moved = d.display().readPixels();
    EXPECT_LT(differing(moved, directly(k.px + k.dx, 300 + k.dy)), kTolerance) << k.what;
  }
}

TEST(CanvasPicture, UndoneStrokesLeaveThePicture) {
  test::Driver d;
  auto c = buildCanvas(0, 300);
  for (int i = 0; i < 3; ++i)
    d.display().readPixels();
  // The last stroke hidden (as the canvas's undo does), then two more removed, then a new stroke
  // drawn on top.
  c.strokes[9]->setVisible(false);
  EXPECT_LT(differing(d.display().readPixels(), directly(0, 300, 9)), kTolerance);
  c.strokes[8]->removeSelf();
  c.strokes[7]->removeSelf();
  EXPECT_LT(differing(d.display().readPixels(), directly(0, 300, 7)), kTolerance);
  d.display().readPixels();
  addStroke(c.box, 7);
  EXPECT_LT(differing(d.display().readPixels(), directly(0, 300, 8)), kTolerance);
  EXPECT_LT(differing(d.display().readPixels(), directly(0, 300, 8)), kTolerance);
}

TEST(CanvasPicture, ReplayShownByTheLoopEndsAsItsShapes) {
  test::Driver d;
  d.display().setRenderEveryPass(true);
  d.step();
  auto c = buildCanvas(0, 300);
  // The loop's frames may show a burst of strokes over several frames; once a pass draws no
  // frame, nothing is left to show. (Two equal frames in a row prove nothing: a loaded frame may
  // reach its deadline at the same place twice.)
  for (int i = 0; i < 300; ++i) {
    const auto drawn = d.display().framesRendered();
    d.step();
    if (d.display().framesRendered() == drawn) break;
  }
  EXPECT_LT(differing(d.display().presentedPixels(), directly(0, 300)), kTolerance);
}

// A long, wide, half-transparent highlighter stroke: more striped lines than a frame's budget
// joins, so it joins its picture over several frames. Drawn twice anywhere, it shows darker.
void addStripedLine(display::Group& stroke, int i) {
  const int column = i % 30, row = i / 30;  // thirty lines to a row
  const double x = -480 + column * 32.0, y = -300 + row * 150.0;
  auto l = display::newLine(stroke, x, y, x + 32, y + 20 * ((i % 2) ? 1 : -1));
  l->setStrokeWidth(110);
  l->setStroke(display::Paint::stripes({0.9, 0.2, 0.5, 0.5}, {5, 1, 5, 1}, -45));
}

// Drawn first, just above the background, so it begins to join on the loop's second frame.
std::shared_ptr<display::Group> longStroke(display::Group& box, int lines) {
  auto stroke = display::newGroup();
  box.insert(1, stroke);
  for (int i = 0; i < lines; ++i)
    addStripedLine(*stroke, i);
  return stroke;
}

std::vector<std::uint32_t> directlyWithLong(int lines) {
  test::Driver d;
  auto c = buildCanvas(0, 300, 4);
  if (lines > 0) longStroke(*c.box, lines);
  return d.display().readPixels();
}

TEST(CanvasPicture, LongStrokeJoinsOverFramesAndStillChanges) {
  struct Case {
    const char* what;
    int change;  // 0 none, 1 undone, 2 drawn on
    int lines;   // what the canvas shows at the end
  };
  const Case cases[] = {
      {"left alone", 0, 120},
      {"undone while it joins", 1, 0},
      {"drawn on while it joins", 2, 121},
  };
  for (const auto& k : cases) {
    test::Driver d;
    d.display().setRenderEveryPass(true);
    d.step();
    auto c = buildCanvas(0, 300, 4);
    auto stroke = longStroke(*c.box, 120);
    d.step();
    d.step();  // the loop's second frame: the stroke has begun to join
    if (k.change == 1) stroke->removeSelf();
    if (k.change == 2) addStripedLine(*stroke, 120);
    for (int i = 0; i < 2; ++i)
      d.step();
    // A frame outside the loop finishes every join at once.
    EXPECT_LT(differing(d.display().readPixels(), directlyWithLong(k.lines)), kTolerance) << k.what;
  }
}

}  // namespace
