// The loop draws a frame only when something changed; opaque pictures replace what is below
// them, translucent ones still blend.
#include <gtest/gtest.h>

#include <engine/display/Display.hpp>
#include <testing/Driver.hpp>
#include <vector>

namespace {

using namespace engine;

TEST(IdleFrame, APassWithoutChangesKeepsTheLastFrame) {
  test::Driver d;
  auto& display = d.display();
  // What the last frame shows at a content point (headless: one pixel per unit).
  auto shown = [&](int x, int y) {
    // Pixels lie row by row as 0xAARRGGBB, so the point (300, 300) is at index 300 * pixelWidth +
    // 300.
    return display.presentedPixels()[static_cast<std::size_t>(y) * display.pixelWidth() + x];
  };
  display.setRenderEveryPass(true);
  auto r = display::newRect(nullptr, 300, 300, 200, 200);
  r->setFillColor(1, 0, 0);
  d.step();
  // Read after the first step, so the frame that draws the new rectangle does not count against
  // the idle passes.
  const auto drawn = display.framesRendered();
  for (int i = 0; i < 5; ++i)
    d.step();
  EXPECT_EQ(display.framesRendered(), drawn) << "nothing changed";
  EXPECT_EQ(shown(300, 300), 0xFFFF0000u) << "the last frame stays";
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  // Kept outside the table because one case creates the object and the next removes it, so the
  // cases must run in the listed order.
  std::shared_ptr<display::Rect> added;
  const Case cases[] = {
      {"a colour", [&] { r->setFillColor(0, 1, 0); }},
      {"a move", [&] { r->translate(10, 0); }},
      {"a new object", [&] { added = display::newRect(nullptr, 700, 700, 50, 50); }},
      {"a removed object", [&] { added->removeSelf(); }},
      {"the background",
       [&] {
         display.setBackground({0, 0, 1, 1});
       }},
      {"a hidden object", [&] { r->setVisible(false); }},
  };
  for (const auto& c : cases) {
    const auto before = display.framesRendered();
    c.change();
    // The first step must draw exactly one frame for the change; the second shows that the change
    // does not go on causing frames.
    d.step();
    EXPECT_EQ(display.framesRendered(), before + 1) << c.what;
    d.step();
    EXPECT_EQ(display.framesRendered(), before + 1) << c.what << ", then nothing";
  }
  // The rectangle is hidden by now, so the blue background shows here.
  EXPECT_EQ(shown(300, 300), 0xFF0000FFu);
}

TEST(IdleFrame, OpaqueImagesReplaceAndTranslucentOnesBlend) {
  test::Driver d;
  const auto file = (d.dataDir() / "opaque.png").string();
  ASSERT_TRUE(test::writePng(file, 4, 4, std::vector<std::uint32_t>(16, 0xFF00FF00u)));
  display::newRect(nullptr, 540, 960, 1080, 1920)->setFillColor(1, 0, 0);
  auto img = display::newImageRect(nullptr, file, 100, 100);
  ASSERT_TRUE(img);
  img->setPosition(200, 200);
  EXPECT_EQ(d.pixel(200, 200), 0xFF00FF00u);
  img->setAlpha(0.5);
  const std::uint32_t half = d.pixel(200, 200);
  // Half green over red leaves about 0.5 * 255 = 127.5 in both channels, hence 128 with a
  // tolerance of 2.
  EXPECT_NEAR(static_cast<int>((half >> 16) & 255), 128, 2);
  EXPECT_NEAR(static_cast<int>((half >> 8) & 255), 128, 2);
  img->setAlpha(1);
  img->setFillColor(1, 1, 1, 0.5);  // a translucent tint blends too
  // The picture has no red of its own, so a red of about 128 must come from the rectangle below.
  EXPECT_NEAR(static_cast<int>((d.pixel(200, 200) >> 16) & 255), 128, 2);
}

}  // namespace
