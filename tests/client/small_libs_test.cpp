/*
 * Exercises three small helpers on real input: the PNG header reader on files written to a scratch
 * folder, the double-ended queue, and the particle emitter parser on an inline XML text. The last
 * test checks that a window module without a base window still hands out windows, but only logs
 * when asked to show one. The tests share a fixture that writes the input files and turns a thrown
 * error into its message, so that failures can be compared as strings.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "PngLib.hpp"
#include "frame_fixture.hpp"
#include "libs/custom_libs/Pex.hpp"
#include "libs/custom_libs/QueueClass.hpp"

namespace {

using frame_test::FrameTest;

class SmallLibs : public FrameTest {
 protected:
  // Returns the folder, not the file, because the reader takes name and folder separately. The
  // stream is a temporary, so the file is closed before the return, and binary mode keeps the
  // signature's \r\n unchanged.
  std::filesystem::path write(const std::string& name, const std::string& bytes) {
    auto dir = rt.dataDir() / "libs";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return dir;
  }
  // Catches std::runtime_error only; another exception type leaves the helper and fails the test.
  std::string errorOf(const std::string& name, const std::filesystem::path& dir) {
    try {
      client::PngLib::getPngInfo(name, dir);
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "no error";
  }
};

// The explicit lengths keep the embedded zero bytes, at which a plain literal would be cut. Sizes
// are big-endian: 0x0280 is 2 * 256 + 128 = 640, and 0x01e0 is 256 + 224 = 480.
TEST_F(SmallLibs, PngHeaderIsRead) {
  // Signature, IHDR length, "IHDR", 640 x 480, depth 8, colour type 6, compression, filter,
  // interlace 1.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\x0d", 4) +
                          "IHDR" + std::string("\0\0\x02\x80\0\0\x01\xe0\x08\x06\0\0\x01", 13);
  auto dir = write("a.png", png);
  auto info = client::PngLib::getPngInfo("a.png", dir);
  EXPECT_EQ(info.width, 640u);
  EXPECT_EQ(info.height, 480u);
  EXPECT_EQ(info.bitDepth, 8);
  EXPECT_EQ(info.colorType, 6);
  EXPECT_EQ(info.filterMethod, 0);
  EXPECT_EQ(info.interlaceMethod, 1);

  write("t.txt", "just some text here");
  EXPECT_EQ(errorOf("t.txt", dir), "pngLib only works on PNG files");
  // The signature is right but no IHDR follows, so the reader gets past the first check and runs
  // to the end.
  write("noihdr.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(16, 'x'));
  EXPECT_EQ(errorOf("noihdr.png", dir), "Reached EOF without finding PNG IHDR chunk");
  EXPECT_EQ(errorOf("missing.png", dir), "cannot open missing.png");
  // The sub folder is not created here, yet the error is the refusal and not "cannot open".
  EXPECT_EQ(errorOf("../a.png", dir / "sub"), "refused file name '../a.png'");
  EXPECT_EQ(errorOf("/etc/passwd", dir), "refused file name '/etc/passwd'");
}

TEST_F(SmallLibs, QueueTakesFromBothEnds) {
  auto q = client::QueueClass::new_();
  // An empty queue has last one below first.
  EXPECT_EQ(q.first, 0);
  EXPECT_EQ(q.last, -1);
  client::QueueClass::pushright(q, "a");
  client::QueueClass::pushright(q, "b");
  client::QueueClass::pushleft(q, "c");
  // From the left the queue now reads c, a, b, so these three pops empty it.
  EXPECT_EQ(client::QueueClass::popleft(q), "c");
  EXPECT_EQ(client::QueueClass::popleft(q), "a");
  EXPECT_EQ(client::QueueClass::popright(q), "b");
  try {
    client::QueueClass::popleft(q);
    ADD_FAILURE() << "popped from an empty queue";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "queue is empty");
  }
  EXPECT_THROW(client::QueueClass::popright(q), std::out_of_range);
}

TEST_F(SmallLibs, ParticleEmitterFile) {
  const std::string pex = R"(<?xml version="1.0"?>
<particleEmitterConfig>
  <texture name="spark.png"/>
  <sourcePosition x="160.00" y="-240.5"/>
  <particleLifeSpan value="0"/>
  <maxParticles value="500"/>
  <startColor red="1.00" green="0.31" blue="0.00" alpha="0.62"/>
  <blendFuncSource value="abc"/>
</particleEmitterConfig>)";
  auto p = client::Pex::parse(pex);
  EXPECT_EQ(p["textureName"], "spark.png");
  EXPECT_EQ(p["textureFileName"], "spark.png");
  EXPECT_EQ(p["sourcePositionx"], 160.0);
  EXPECT_EQ(p["sourcePositiony"], -240.5);
  // The 0 in the file comes out as 1, under both spellings of the key.
  EXPECT_EQ(p["particleLifeSpan"], 1);
  EXPECT_EQ(p["particleLifespan"], 1);
  EXPECT_EQ(p["maxParticles"], 500);
  EXPECT_EQ(p["startColorGreen"], 0.31);
  // A value that is not a number leaves no key, and neither does the root element.
  EXPECT_FALSE(p.contains("blendFuncSource"));
  EXPECT_FALSE(p.contains("particleEmitterConfig"));
  EXPECT_EQ(client::Pex::parse(pex, "other.png")["textureFileName"], "other.png");

  try {
    client::Pex::load("nope.pex");
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "nope.pex not found");
  }
}

}  // namespace

#include "scripts/class/skipLevelPopup.hpp"

namespace {

TEST_F(SmallLibs, WindowModulesMakeEmptyWindowsWithoutABaseToShowThem) {
  client::skipLevelPopup skip;
  auto window = skip.newWindow({{"level", 3}});
  ASSERT_TRUE(window);
  EXPECT_EQ(window->params, (nlohmann::json{{"level", 3}}));
  skip.showWindow(window);
  skip.destroyWindow(window);
  EXPECT_FALSE(window->shown);
  EXPECT_TRUE(rt.console().contains("skipLevelPopup: no base window to show this window with"));
  auto base = client::makeWindowbaseUiClass();
  EXPECT_TRUE(base->newWindow()->params.empty());
  base->showWindow(nullptr);
}

}  // namespace
