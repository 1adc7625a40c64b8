// A canvas with every tool and every colour pack, kept as a small golden picture so a person can
// look at each tool. Set PICTORIO_UPDATE_GOLDEN=1 to write the picture anew.
#include <cstdlib>
#include <filesystem>

#include "draw_fixture.hpp"

namespace {

using draw_test::DrawTest;
using nlohmann::json;

const std::filesystem::path kGolden =
    std::filesystem::path(PICTORIO_TESTS_DIR) / "client/golden/draw_tools.png";

// Items pass through the dispatch as the toolbar's would, while strokes call the canvas phases
// directly, so no touch is involved.
class DrawGolden : public DrawTest {
 protected:
  void item(const json& d) { dispatch.draw(own(d)); }
  void stroke(double y) {
    const double xs[] = {-440, -300, -160, -20, 120, 260, 400};
    canvas->drawBeganPhase(json{{"data", {{"x", xs[0]}, {"y", y}, {"b", true}}}});
    // Odd points lie 30 above y and even ones 30 below. The last move is at (400, y + 30), and the
    // stroke then ends at (400, y).
    for (std::size_t i = 1; i < std::size(xs); ++i)
      canvas->drawMovedPhase(
          json{{"data", {{"x", xs[i]}, {"y", y + (i % 2 ? -30 : 30)}, {"m", true}}}});
    canvas->drawEndedPhase(json{{"data", {{"x", xs[6]}, {"y", y}, {"e", true}}}});
  }
  // The canvas area of the frame, a quarter of the content size on both axes.
  std::vector<std::uint32_t> picture(int& w, int& h) {
    display().renderFrame();
    auto px = display().readPixels();
    const int pw = display().pixelWidth();
    const double s = display().contentScale();
    const int top = static_cast<int>(kTop * s), rows = static_cast<int>(0.63 * 1920 * s);
    // One pixel is taken from each step by step block, without averaging. At scale 0.5 the step is
    // 2 and 604 rows give h = 302; a scale below 0.25 would make the step 0 and the divisions
    // fail.
    const int step = static_cast<int>(4 * s);
    w = pw / step;
    h = rows / step;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        out[static_cast<std::size_t>(y) * w + x] =
            px[static_cast<std::size_t>(top + step * y) * pw + step * x];
    return out;
  }
};

TEST_F(DrawGolden, EveryToolAndColourPack) {
  item({{"bh", "D9"}});
  item({{"bh", "DE"}, {"c", 1}});
  canvas->drawBeganPhase(json{{"data", {{"b", true}}}});  // fill: peach
  struct Row {
    const char* tool;
    const char* pack;
    int c;
  };
  const Row rows[] = {{"D1", "DC", 2}, {"D2", "DC", 3}, {"D5", "DC", 4}, {"D3", "DD", 1},
                      {"D7", "DD", 2}, {"D6", "DD", 4}, {"D8", "DE", 3}, {"D4", "DE", 6}};
  double y = -520;
  for (const auto& r : rows) {
    // The tool goes before the colour: D9 is still current at the first row, and a colour sent
    // then would change the canvas as well.
    item({{"bh", r.tool}});
    item({{"bh", r.pack}, {"c", r.c}});
    stroke(y);
    y += 140;
  }
  item({{"ac", "DB"}, {"useFreeExtend", false}, {"c", 2}});  // eraser across the middle
  // The line at x = 0 crosses every row, since with their zigzag the rows reach from -550 to 490.
  canvas->drawBeganPhase(json{{"data", {{"x", 0}, {"y", -560}, {"b", true}}}});
  canvas->drawMovedPhase(json{{"data", {{"x", 0}, {"y", 560}, {"m", true}}}});
  canvas->drawEndedPhase(json{{"data", {{"x", 0}, {"y", 560}, {"e", true}}}});
  driver.step();
  int w = 0, h = 0;
  auto got = picture(w, h);
  // Any value counts, even an empty one. The skip returns before the comparison, so an update run
  // is not reported as a pass.
  if (std::getenv("PICTORIO_UPDATE_GOLDEN")) {
    ASSERT_TRUE(engine::test::writePng(kGolden, w, h, got));
    GTEST_SKIP() << "wrote " << kGolden;
  }
  int gw = 0, gh = 0;
  auto want = engine::test::readPng(kGolden, gw, gh);
  // These stop the test on a size mismatch, because the loop below indexes want by the size of
  // got.
  ASSERT_EQ(gw, w);
  ASSERT_EQ(gh, h);
  std::size_t differ = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    int worst = 0;
    for (int shift : {0, 8, 16}) {
      const int a = (got[i] >> shift) & 0xFF, b = (want[i] >> shift) & 0xFF;
      worst = std::max(worst, std::abs(a - b));
    }
    // A pixel counts when one of its three low bytes is off by more than 48; the top byte is
    // ignored.
    differ += worst > 48;
  }
  // Integer division: 10050 pixels allow 99 to differ. EXPECT lets the test go on and write the
  // actual picture.
  EXPECT_LT(differ, got.size() / 100) << "pixels that differ from " << kGolden;
  if (differ >= got.size() / 100) {
    auto out = std::filesystem::temp_directory_path() / "draw_tools.actual.png";
    engine::test::writePng(out, w, h, got);
    ADD_FAILURE() << "actual picture: " << out;
  }
}

}  // namespace
