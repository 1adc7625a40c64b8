/*
 * Checks the audio service's channel bookkeeping: loading sounds, choosing a channel, playing,
 * timed endings, volume, fading and stopping. Most tests share a fixture with a virtual clock and
 * a silent back end, so a sound ends when the test advances the runtime and not when real time
 * passes. The last test repeats the basic steps in window mode through the mixer. Channels count
 * from 1, and 0 is the answer when nothing could be played or found.
 */
#include <gtest/gtest.h>

#include <engine/audio/Audio.hpp>
#include <engine/core/Runtime.hpp>
#include <fstream>

#include "support/TempDir.hpp"

namespace {

using engine::audio::Audio;
using engine::audio::PlayOptions;

// A 16-bit mono WAV of the given length.
std::filesystem::path writeWav(const std::filesystem::path& dir, const std::string& name, int ms) {
  std::filesystem::create_directories(dir);
  const std::uint32_t rate = 8000;
  // Two bytes per sample: 1000 ms gives 8000 * 2 * 1000 / 1000 = 16000 bytes. Multiplying first
  // keeps short lengths exact, and the product fits 32 bits up to about 268 seconds.
  const std::uint32_t bytes = rate * 2 * static_cast<std::uint32_t>(ms) / 1000;
  auto file = dir / name;
  std::ofstream os(file, std::ios::binary);
  // The number is written in the machine's own byte order, which matches the WAV format only on a
  // little-endian host.
  auto u32 = [&](std::uint32_t v) { os.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { os.write(reinterpret_cast<const char*>(&v), 2); };
  os.write("RIFF", 4);
  // The RIFF size leaves out its own first eight bytes, so the 44-byte header counts as 36.
  u32(36 + bytes);
  os.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  os.write("data", 4);
  u32(bytes);
  os << std::string(bytes, '\0');
  return file;
}

PlayOptions on(int channel) {
  PlayOptions o;
  o.channel = channel;
  return o;
}

struct AudioFixture : ::testing::Test {
  testsupport::TempDir tmp{"audio"};
  std::filesystem::path res = tmp / "res";
  // The sounds are written inside the initialiser, so they exist before the runtime is built. It
  // reads tmp and res, which must therefore be declared above it.
  engine::Runtime rt{[&] {
    engine::RuntimeOptions o;
    o.virtualClock = true;
    o.dataDir = tmp / "data";
    o.resourceDir = res;
    writeWav(res / "data/audio", "beep.wav", 1000);
    writeWav(res / "data/audio", "long.wav", 10000);
    return o;
  }()};
  Audio& audio = rt.service<Audio>();
};

TEST_F(AudioFixture, SilentBackEndKeepsExactChannelStateOnTheRuntimeClock) {
  ASSERT_TRUE(audio.silent());
  auto beep = audio.loadSound("data/audio/beep.mp3");  // shipped as .wav beside its name
  ASSERT_TRUE(beep);
  EXPECT_NEAR(beep->lengthMs, 1000, 1);
  EXPECT_EQ(audio.reserveChannels(6), 6);

  // The search starts at the given channel and includes it, so it moves on to 4 only once 3 is
  // busy.
  EXPECT_EQ(audio.findFreeChannel(3), 3);
  EXPECT_EQ(audio.play(beep, on(3)), 3);
  EXPECT_EQ(audio.findFreeChannel(3), 4);
  EXPECT_EQ(audio.play(beep, on(4)), 4);
  EXPECT_EQ(audio.play(beep), 7);  // automatic choice skips the reserved channels
  auto state = audio.channel(3);
  EXPECT_TRUE(state.playing);
  EXPECT_EQ(state.sound, "data/audio/beep.mp3");
  EXPECT_NEAR(state.untilMs, rt.now() + 1000, 1);

  // One millisecond before the end the sound still plays, and one after it the channel is free
  // again without any call to stop.
  rt.advance(999);
  EXPECT_TRUE(audio.isPlaying(3));
  rt.advance(2);
  EXPECT_FALSE(audio.isPlaying(3));
  EXPECT_EQ(audio.findFreeChannel(3), 3);
}

TEST_F(AudioFixture, DurationFadeStopAndVolume) {
  auto longSound = audio.loadSound("data/audio/long.wav");
  ASSERT_TRUE(longSound);
  audio.reserveChannels(6);

  // A duration cuts a longer sound.
  PlayOptions cut = on(3);
  cut.durationMs = 4500;
  audio.play(longSound, cut);
  rt.advance(4400);
  EXPECT_TRUE(audio.isPlaying(3));
  rt.advance(200);
  EXPECT_FALSE(audio.isPlaying(3));

  // The volume stays with the channel for later plays.
  audio.setVolume(4, 0.5);
  audio.play(longSound, on(4));
  EXPECT_DOUBLE_EQ(audio.plays().back().volume, 0.5);
  // A volume above the range is clamped to 1.0.
  audio.setVolume(4, 7);
  EXPECT_DOUBLE_EQ(audio.getVolume(4), 1.0);

  audio.fadeOut(4, 200);
  EXPECT_TRUE(audio.channel(4).fading);
  rt.advance(250);
  EXPECT_FALSE(audio.isPlaying(4));

  audio.play(longSound, on(5));
  audio.play(longSound, on(6));
  audio.stop(5);
  EXPECT_FALSE(audio.isPlaying(5));
  EXPECT_TRUE(audio.isPlaying(6));
  audio.stopAll();
  EXPECT_EQ(audio.findFreeChannel(1), 1);
}

TEST_F(AudioFixture, BadInputPlaysNothingAndNeverCrashes) {
  EXPECT_FALSE(audio.loadSound("data/audio/missing.mp3"));
  EXPECT_FALSE(audio.loadSound("../outside.wav"));
  EXPECT_EQ(audio.play(nullptr, on(3)), 0);
  auto beep = audio.loadSound("data/audio/beep.wav");
  EXPECT_EQ(audio.play(beep, on(40)), 0);
  EXPECT_FALSE(audio.isPlaying(-1));
  // These two calls have no result to check; they only have to return without harm for channel
  // numbers outside the range.
  audio.setVolume(99, 0.3);
  audio.stop(0);
  // Every channel busy: the search answers that there is none.
  PlayOptions forever;
  // With endless loops no channel can free itself while the rest are being filled.
  forever.loops = -1;
  for (int ch = 1; ch <= Audio::kChannels; ++ch) {
    forever.channel = ch;
    audio.play(beep, forever);
  }
  EXPECT_EQ(audio.findFreeChannel(3), 0);
  EXPECT_EQ(audio.play(beep), 0);
}

// Window mode goes through SDL_mixer; with no sound card it falls back to the dummy driver.
TEST(AudioMixer, PlaysThroughTheMixerWithTheSameChannelState) {
  testsupport::TempDir tmp("audio-mixer");
  auto res = tmp.path();
  writeWav(res, "beep.wav", 300);
  engine::RuntimeOptions o;
  o.headless = false;
  o.dataDir = res / "data";
  o.resourceDir = res;
  engine::Runtime rt(o);
  auto& audio = rt.service<Audio>();
  // A machine without any audio driver skips the test instead of failing it.
  if (audio.silent()) GTEST_SKIP() << "no audio driver at all on this machine";
  auto beep = audio.loadSound("beep.wav");
  ASSERT_TRUE(beep);
  EXPECT_NEAR(beep->lengthMs, 300, 5);
  audio.reserveChannels(6);
  audio.setVolume(3, 0.25);
  EXPECT_EQ(audio.play(beep, on(3)), 3);
  EXPECT_TRUE(audio.isPlaying(3));
  EXPECT_EQ(audio.findFreeChannel(3), 4);
  audio.stop(3);
  EXPECT_FALSE(audio.isPlaying(3));
}

}  // namespace
