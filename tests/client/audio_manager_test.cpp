/*
 * Checks the sound manager against the engine's audio service: which channel a play takes, how its
 * record is kept and when it is dropped. Each test plays through the manager and then compares the
 * manager's records with the service's channels and list of plays. Time passes only through
 * rt.advance(), so durations and fades can be checked on either side of their end. The music calls
 * are covered too, though there is no music to play.
 */
#include <gtest/gtest.h>

#include <engine/audio/Audio.hpp>
#include <engine/core/Runtime.hpp>
#include <filesystem>
#include <set>

#include "libs/custom_libs/AudioManager.hpp"
#include "support/TestRuntime.hpp"

namespace {

class AudioManagerTest : public ::testing::Test {
 protected:
  // Static because it supplies the argument for rt while the fixture is still being built.
  static engine::RuntimeOptions options() {
    return testsupport::runtimeOptions(std::filesystem::temp_directory_path() /
                                       "pictorio-audio-manager-test");
  }
  AudioManagerTest() : rt(options()) {
    rt.console().setSink([](const std::string&) {});
  }

  engine::audio::Audio& audio() { return rt.service<engine::audio::Audio>(); }

  // Has to stay above am: members are built in order of declaration, and am takes this runtime.
  engine::Runtime rt;
  client::AudioManager am{rt};
};

TEST_F(AudioManagerTest, LoadsEveryListedSoundUnderItsKey) {
  ASSERT_EQ(client::AudioManager::sounds().size(), 31u);
  // A set drops duplicates, so 31 keys from 31 entries proves that no two sounds share a key.
  std::set<std::string> keys;
  for (const auto& e : client::AudioManager::sounds()) {
    keys.insert(e.key);
    EXPECT_TRUE(am.isLoaded(e.key)) << e.key << " from " << e.file;
  }
  EXPECT_EQ(keys.size(), 31u);
  EXPECT_STREQ(client::AudioManager::CLOSE_BTN, "CLOSE");
  EXPECT_STREQ(client::AudioManager::MAINMENU_THEME, "MAINMENU_THEME");
  EXPECT_EQ(audio().reservedChannels(), 6);
}

TEST_F(AudioManagerTest, IdsCountUpAndPlaysStartFromChannelThree) {
  auto first = am.playSound(client::AudioManager::ALL_BUTTON, {{"volume", 1}});
  auto second = am.playSound(client::AudioManager::ALL_BUTTON, {{"volume", 1}});
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, "1");
  EXPECT_EQ(*second, "2");
  auto rec = am.records();
  // Records map a sound's key to its play ids, and each id to its channel. Two overlapping plays
  // of one sound therefore hold two entries, on channels 3 and 4.
  EXPECT_EQ(rec["ALL_BUTTON"]["1"], 3);
  EXPECT_EQ(rec["ALL_BUTTON"]["2"], 4);
  ASSERT_GE(audio().plays().size(), 2u);
  for (const auto& p : audio().plays())
    EXPECT_GE(p.channel, 3);
}

TEST_F(AudioManagerTest, MutedPlaysNothingAndKeepsTheCounter) {
  am.playSound(client::AudioManager::CHAT_SEND);
  am.muteAll();
  // A refused play uses up no id, which is why the next one below gets "2" and not "3".
  EXPECT_FALSE(am.playSound(client::AudioManager::CHAT_SEND).has_value());
  EXPECT_TRUE(am.records().empty());
  // Muting stops what is already playing as well, so channel 3 is free for the play after
  // unmuting.
  EXPECT_FALSE(audio().isPlaying(3));
  am.unMuteAll();
  auto next = am.playSound(client::AudioManager::CHAT_SEND);
  ASSERT_TRUE(next);
  EXPECT_EQ(*next, "2");
  EXPECT_TRUE(audio().isPlaying(3));
}

TEST_F(AudioManagerTest, VolumeCarriesOverToTheNextPlayOnTheChannel) {
  am.playSound(client::AudioManager::ALL_TIMER, {{"volume", 0.5}});
  rt.advance(2000);  // the tick has ended; channel 3 is free again
  ASSERT_FALSE(audio().isPlaying(3));
  // Passes no volume, so the 0.5 set by the earlier sound stays on the channel. A caller that
  // needs full volume has to ask for it.
  am.playSound(client::AudioManager::ALL_BUTTON);
  EXPECT_EQ(audio().channel(3).volume, 0.5);
  EXPECT_EQ(audio().plays().back().channel, 3);
}

TEST_F(AudioManagerTest, DurationCutsTheSoundAndFinishedRecordsArePruned) {
  am.playSound(client::AudioManager::TREASURE_SCROLL, {{"duration", 4500}});
  EXPECT_TRUE(audio().isPlaying(3));
  // The cut comes at 4500 ms: still playing at 4400, stopped at 4600.
  rt.advance(4400);
  EXPECT_TRUE(audio().isPlaying(3));
  rt.advance(200);
  EXPECT_FALSE(audio().isPlaying(3));
  // Another sound now takes channel 3; stopping everything must not rely on the old record.
  am.playSound(client::AudioManager::ALL_BUTTON);
  auto rec = am.records();
  EXPECT_EQ(rec.count("TREASURE_SCROLL"), 0u);
  // The id counts on from the first play, while the channel number is used again.
  EXPECT_EQ(rec["ALL_BUTTON"]["2"], 3);
}

TEST_F(AudioManagerTest, StopLoopingSoundFadesThenStops) {
  auto id = am.playSound(client::AudioManager::MAINMENU_THEME);
  ASSERT_TRUE(id);
  // The stop is not immediate: the channel fades first and is free within 250 ms.
  am.stopLoopingSounds(client::AudioManager::MAINMENU_THEME, *id);
  EXPECT_TRUE(audio().channel(3).fading);
  rt.advance(250);
  EXPECT_FALSE(audio().isPlaying(3));
  EXPECT_TRUE(am.records().empty());
  // A stop of an unknown record, or after muteAll emptied them, does nothing.
  am.stopLoopingSounds(client::AudioManager::MAINMENU_THEME, "99");
  auto again = am.playSound(client::AudioManager::MAINMENU_THEME);
  am.stopLoopingSounds(client::AudioManager::MAINMENU_THEME, *again);
  // Empties the records while the fade is still running, so the end of the fade must cope with a
  // record that is gone.
  am.muteAll();
  rt.advance(250);
  EXPECT_TRUE(am.records().empty());
}

TEST_F(AudioManagerTest, NoFreeChannelSkipsThePlayWithALogLine) {
  // Fill every channel from 3 up with the long theme.
  for (int c = 3; c <= engine::audio::Audio::kChannels; ++c)
    ASSERT_TRUE(am.playSound(client::AudioManager::MAINMENU_THEME));
  std::size_t plays = audio().plays().size();
  EXPECT_FALSE(am.playSound(client::AudioManager::ALL_BUTTON).has_value());
  // The refused play must not reach the audio service either, so the number of plays stays the
  // same.
  EXPECT_EQ(audio().plays().size(), plays);
  EXPECT_TRUE(rt.console().contains("no free channel"));
}

TEST_F(AudioManagerTest, NewReturnsTheSameObject) {
  EXPECT_EQ(&am.new_(), &am);
}

TEST_F(AudioManagerTest, MusicInterfaceHasNothingToPlayAndCleanForgetsTheSounds) {
  EXPECT_TRUE(client::AudioManager::musicList().empty());
  EXPECT_FALSE(am.playMusic("theme"));
  EXPECT_FALSE(am.playMusicWithFadeIn("theme"));
  EXPECT_FALSE(am.playThemeMusic());
  EXPECT_FALSE(am.playGameMusic());
  EXPECT_FALSE(am.playTutorialMusic());
  am.pauseMusic();
  am.stopMusic();
  am.stopMusicWithFadeOut();
  am.muteMusic();
  am.unmuteMusic();
  am.muteAll();
  am.unMuteAll();
  EXPECT_FALSE(audio().isPlaying(client::AudioManager::kMusicChannel));
  EXPECT_TRUE(audio().plays().empty());
  ASSERT_TRUE(am.isLoaded(client::AudioManager::MAINMENU_PLAY));
  am.clean();
  EXPECT_FALSE(am.isLoaded(client::AudioManager::MAINMENU_PLAY));
  // With its sound forgotten, a play is dropped without reaching the audio service.
  am.playSound(client::AudioManager::MAINMENU_PLAY);
  EXPECT_TRUE(audio().plays().empty());
}

}  // namespace
