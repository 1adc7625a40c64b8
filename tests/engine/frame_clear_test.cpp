// A frame leaves unclear only what its first object paints opaque (a screen's background):
// everything else starts from the background colour, never from the previous frame.
#include <gtest/gtest.h>

#include <engine/display/Display.hpp>
#include <functional>
#include <memory>
#include <testing/Driver.hpp>
#include <vector>

namespace {

using namespace engine;

TEST(FrameClear, OnlyWhatTheFirstObjectCoversKeepsNoClear) {
  struct Case {
    const char* what;
    std::function<void(display::Group&)> build;  // the frame's first object, into the layer
    int x, y;                                    // a pixel it must not reach or must show
    std::uint32_t expected;
  };
  const Case cases[] = {
      {"an opaque band: beside it the background",
       [](display::Group& g) { display::newRect(g, 540, 960, 1080, 400)->setFillColor(0, 1, 0); },
       540, 300, 0xFF000080u},
      {"an opaque band: on it the band",
       [](display::Group& g) { display::newRect(g, 540, 960, 1080, 400)->setFillColor(0, 1, 0); },
       540, 960, 0xFF00FF00u},
      {"a translucent screen: blended over the background",
       [](display::Group& g) {
         // Half green over a blue of 0.5 gives green 0.5 and blue 0.25, hence 80 and 40 in hex.
         // Red left from the previous frame would show in the red byte.
         auto r = display::newRect(g, 540, 960, 1080, 1920);
         r->setFillColor(0, 1, 0);
         r->setAlpha(0.5);
       },
       540, 960, 0xFF008040u},
      {"a screen clipped by a small box: outside the box the background",
       [](display::Group& g) {
         // The clip spans 860 to 1060 in y, so y 300 is outside it although the rectangle inside
         // is as large as the screen.
         auto box = display::newContainer(g, 200, 200);
         box->setPosition(540, 960);
         display::newRect(box, 0, 0, 1080, 1920)->setFillColor(0, 1, 0);
       },
       540, 300, 0xFF000080u},
      {"a rounded screen: its corner shows the background",
       [](display::Group& g) {
         display::newRoundedRect(g, 540, 960, 1080, 1920, 200)->setFillColor(0, 1, 0);
       },
       2, 2, 0xFF000080u},
      {"a turned screen: its corner shows the background",
       [](display::Group& g) {
         // Turned by 10 degrees, the point (2, 2) lies about 696 from the centre along the
         // rectangle's own width, beyond its half width of 540.
         auto r = display::newRect(g, 540, 960, 1080, 1920);
         r->setFillColor(0, 1, 0);
         r->setRotation(10);
       },
       2, 2, 0xFF000080u},
  };
  for (const auto& k : cases) {
    test::Driver d;
    auto& display = d.display();
    display.setRenderEveryPass(true);
    display.setBackground({0, 0, 0.5, 1});
    // The previous frame: red all over, drawn last.
    auto layer = display::newGroup();
    auto red = display::newRect(nullptr, 540, 960, 1080, 1920);
    red->setFillColor(1, 0, 0);
    d.step();
    // Red goes and the case is built before the next step, so the second frame holds the case
    // alone, and any red in it comes from the frame before.
    red->removeSelf();
    k.build(*layer);
    d.step();
    const auto px = display.presentedPixels();
    const auto got = px[static_cast<std::size_t>(k.y) * display.pixelWidth() + k.x];
    // Compares blue, green and red in turn and leaves alpha out. A channel of 0.5 falls between
    // 127 and 128, so a difference of up to 2 is accepted.
    for (int shift : {0, 8, 16}) {
      const int diff =
          static_cast<int>((got >> shift) & 255) - static_cast<int>((k.expected >> shift) & 255);
      EXPECT_LE(std::abs(diff), 2) << k.what << std::hex << ": got " << got;
    }
  }
}

}  // namespace
