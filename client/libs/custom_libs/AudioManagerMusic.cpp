/*
 * Plays music on the single channel kMusicChannel. playMusic resolves a name through musicList,
 * loads the sound, and records it in music_ and its volume in musicVolume_; the pause, stop and
 * unmute methods work from that state. The list here is empty, so a lookup misses and playMusic
 * returns false before it touches the channel.
 */
#include <engine/core/Runtime.hpp>
#include <random>

#include "libs/custom_libs/AudioManager.hpp"

namespace client {
namespace {

// Music names the app would pick; none is defined, so they name nothing in the list.
const std::string kThemeMusic;
const std::string kTutorialMusic;
const std::string kGameMusic[2];

}  // namespace

const std::map<std::string, std::string>& AudioManager::musicList() {
  static const std::map<std::string, std::string> list;
  return list;
}

bool AudioManager::playMusic(const std::string& name, MusicOptions options) {
  auto it = musicList().find(name);
  if (it == musicList().end() || MUTE) return false;
  auto sound = audio_.loadSound(it->second);
  if (!sound) return false;
  // The old track is stopped only after the new sound has loaded, so an unknown name, MUTE or a
  // failed load leaves the current music alone.
  audio_.stop(kMusicChannel);
  music_ = sound;
  musicVolume_ = options.volume;
  // The volume is set before play so that a fade-in starts silent; the wanted volume follows once
  // play has returned a positive channel.
  audio_.setVolume(kMusicChannel, options.fadeIn ? 0 : options.volume);
  engine::audio::PlayOptions play;
  play.channel = kMusicChannel;
  play.loops = options.loops;
  if (audio_.play(sound, play) <= 0) return false;
  if (options.fadeIn) audio_.setVolume(kMusicChannel, options.volume);
  return true;
}

bool AudioManager::playMusicWithFadeIn(const std::string& name, MusicOptions options) {
  options.fadeIn = true;
  return playMusic(name, options);
}

void AudioManager::pauseMusic() {
  if (music_) audio_.stop(kMusicChannel);
}

void AudioManager::stopMusic() {
  if (!music_) return;
  audio_.stop(kMusicChannel);
  // The stream goes a moment later, once the channel has let go of it.
  runtime_.timers().performWithDelay(1, [this](const engine::TimerEvent&) { music_.reset(); });
}

void AudioManager::stopMusicWithFadeOut() {
  if (!music_) return;
  audio_.fadeOut(kMusicChannel, kMusicFadeMs);
  runtime_.timers().performWithDelay(kMusicFadeMs,
                                     [this](const engine::TimerEvent&) { music_.reset(); });
}

void AudioManager::muteMusic() {
  audio_.setVolume(kMusicChannel, 0);
}

void AudioManager::unmuteMusic() {
  // Restores the volume recorded by the last playMusic call that got as far as loading its sound.
  audio_.setVolume(kMusicChannel, musicVolume_);
}

bool AudioManager::playThemeMusic() {
  return playMusic(kThemeMusic);
}

bool AudioManager::playGameMusic() {
  static std::minstd_rand pick{std::random_device{}()};
  return playMusic(kGameMusic[pick() % 2]);
}

bool AudioManager::playTutorialMusic() {
  return playMusic(kTutorialMusic);
}

void AudioManager::clean() {
  stopAllLoopingSounds();
  if (music_) audio_.stop(kMusicChannel);
  music_.reset();
  loaded_.clear();
}

}  // namespace client
