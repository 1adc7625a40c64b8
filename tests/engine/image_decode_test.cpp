// Textures decoded off the loop thread: loading answers at once with the image's size, and what
// is drawn is what a texture loaded on the spot draws, whether its pixels are still on their way
// when the frame needs them or arrived between passes.
#include <gtest/gtest.h>

#include <chrono>
#include <engine/core/Runtime.hpp>
#include <engine/display/Display.hpp>
#include <fstream>
#include <string>
#include <testing/Driver.hpp>
#include <vector>

#include "support/TempDir.hpp"

namespace {

using namespace engine;

// Atlases big enough that decoding one takes a while.
const char* const kAtlases[] = {"images/mainmenuAssets.png", "images/loginassets.png",
                                "images/shop/shopAssests/shopassets.png"};

// The frame with the file drawn over the whole content area, by a texture loaded on the spot.
std::vector<std::uint32_t> drawnAtOnce(const std::string& file) {
  test::Driver d;
  auto& display = d.display();
  auto image =
      display::newImageRect(nullptr, file, display.contentWidth(), display.contentHeight());
  EXPECT_TRUE(image);
  if (!image) return {};
  image->setPosition(display.contentWidth() / 2, display.contentHeight() / 2);
  return display.readPixels();
}

std::shared_ptr<display::Image> cover(display::Display& display,
                                      const std::shared_ptr<display::Texture>& texture) {
  auto image = std::make_shared<display::Image>(
      texture,
      display::Image::Frame{0, 0, static_cast<double>(texture->width()),
                            static_cast<double>(texture->height())},
      display.contentWidth(), display.contentHeight());
  display.stage().insert(image);
  image->setPosition(display.contentWidth() / 2, display.contentHeight() / 2);
  return image;
}

TEST(DecodeOffLoop, ATextureRequestedWhileDecodingIsReadyWhenFirstDrawn) {
  std::vector<std::vector<std::uint32_t>> expected;
  for (const char* file : kAtlases)
    expected.push_back(drawnAtOnce(file));

  test::Driver d;
  auto& display = d.display();
  std::vector<std::shared_ptr<display::Texture>> textures;
  {
    display::DecodeOffLoop offLoop(display);
    for (const char* file : kAtlases)
      textures.push_back(display.loadTexture(file));
  }
  // The sizes are there at once, from the files' headers.
  ASSERT_EQ(textures.size(), 3u);
  EXPECT_EQ(textures[0]->width(), 4021);
  EXPECT_EQ(textures[0]->height(), 1922);
  // Drawn last first: with one worker the last is likely still queued (the frame decodes it
  // itself) while the others are being decoded (the frame waits for them). Either way, the frame
  // shows the whole picture.
  for (std::size_t i = textures.size(); i-- > 0;) {
    auto image = cover(display, textures[i]);
    EXPECT_EQ(display.readPixels(), expected[i]) << kAtlases[i];
    image->removeSelf();
  }
  EXPECT_EQ(display.texturesDecoding(), 0u);
}

TEST(DecodeOffLoop, PixelsDecodedAheadArriveBetweenPassesAndAreLoadedOnce) {
  const auto expected = drawnAtOnce(kAtlases[0]);
  test::Driver d;
  auto& display = d.display();
  display.decodeAhead(kAtlases[0]);
  display.decodeAhead(kAtlases[0]);  // asked twice: decoded once
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (display.texturesDecoding() > 0 && std::chrono::steady_clock::now() < until)
    d.step();
  ASSERT_EQ(display.texturesDecoding(), 0u) << "the pixels never arrived";
  // The screen that loads it now gets the texture decoded ahead, already on the renderer.
  auto texture = display.loadTexture(kAtlases[0]);
  ASSERT_TRUE(texture);
  EXPECT_EQ(display.texturesDecoding(), 0u);
  auto image = cover(display, texture);
  EXPECT_EQ(display.readPixels(), expected);
}

// Steps until the condition holds, within a generous real-time ceiling (decoding takes real time).
template <class F>
bool stepUntil(test::Driver& d, F&& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done() && std::chrono::steady_clock::now() < until)
    d.step();
  return done();
}

TEST(DecodeOffLoop, RowsGoInABandPerPass_ATextureDrawnMidwayIsWholeAndSoIsOneBuiltOfBands) {
  const auto expectedFirst = drawnAtOnce(kAtlases[0]);
  const auto expectedSecond = drawnAtOnce(kAtlases[1]);
  test::Driver d;
  auto& display = d.display();
  display.setUploadShareMs(0);  // one band per pass: the steps can be counted
  std::shared_ptr<display::Texture> first, second;
  {
    display::DecodeOffLoop offLoop(display);
    first = display.loadTexture(kAtlases[0]);
    second = display.loadTexture(kAtlases[1]);
  }
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(stepUntil(d, [&] { return display.texturesUploading() == 1; })) << "no upload began";
  d.step();
  d.step();
  // A large atlas takes many passes: the first is still partly on the renderer.
  EXPECT_EQ(display.texturesUploading(), 1u);
  EXPECT_EQ(display.texturesDecoding(), 2u);
  // A frame that needs it now finishes it and shows the whole picture.
  auto image = cover(display, first);
  EXPECT_EQ(display.readPixels(), expectedFirst);
  image->removeSelf();
  EXPECT_EQ(display.texturesDecoding(), 1u);
  // The other goes in band by band over the passes, and draws what a whole upload draws.
  int bandPasses = 0;
  ASSERT_TRUE(stepUntil(d, [&] {
    if (display.texturesUploading() > 0) ++bandPasses;
    return display.texturesDecoding() == 0;
  })) << "the second atlas never went in";
  EXPECT_GT(bandPasses, 10);
  image = cover(display, second);
  EXPECT_EQ(display.readPixels(), expectedSecond);
}

TEST(DecodeOffLoop, ABrokenImageDrawsNothingAndSaysSo_DroppedOnesAreLetGo) {
  testsupport::TempDir dir("decode-broken");
  // A sound header with nothing decodable behind it.
  {
    std::ofstream out(dir / "broken.png", std::ios::binary);
    const unsigned char head[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13,
                                  'I',  'H', 'D', 'R', 0,    0,    0,    64,   0, 0, 0, 32};
    out.write(reinterpret_cast<const char*>(head), sizeof head);
    out << std::string(200, '\x5a');
  }
  test::Driver d;
  auto& display = d.display();
  std::string console;
  d.runtime().console().setSink([&](const std::string& line) { console += line + "\n"; });
  const auto blank = display.readPixels();
  std::shared_ptr<display::Texture> broken;
  {
    display::DecodeOffLoop offLoop(display);
    broken = display.loadTexture((dir / "broken.png").string());
    // Dropped at once, while queued or being decoded: nothing is kept of them.
    for (const char* file : kAtlases)
      display.loadTexture(file);
  }
  ASSERT_TRUE(broken);
  EXPECT_EQ(broken->width(), 64);
  auto image = cover(display, broken);
  EXPECT_EQ(display.readPixels(), blank);
  EXPECT_NE(console.find("WARNING : cannot load image"), std::string::npos) << console;
  EXPECT_NE(console.find("broken.png"), std::string::npos) << console;
  // A file that is no PNG at all is loaded on the spot, as before: refused with its line.
  console.clear();
  {
    std::ofstream(dir / "text.png") << "not an image";
    display::DecodeOffLoop offLoop(display);
    EXPECT_FALSE(display.loadTexture((dir / "text.png").string()));
  }
  EXPECT_NE(console.find("WARNING : cannot load image"), std::string::npos) << console;
}

}  // namespace
