/*
 * Plays sounds on numbered channels through SDL_mixer or, when no device is open, keeps the same
 * records against the runtime's clock. A sound is loaded first, then play puts it on a channel and
 * logs the play. Channels count from 1 here and from 0 in the mixer, hence the ch - 1 in the mixer
 * calls. The natural end of a sound is noticed only when refresh runs, so isPlaying and channel
 * call it before they answer.
 */
#include "engine/audio/Audio.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/Runtime.hpp"
#include "engine/storage/Preferences.hpp"

namespace engine::audio {
namespace {

// The end time of a play that has no computed end: an endless loop, or a sound whose length came
// out as 0.
constexpr double kForever = std::numeric_limits<double>::infinity();

bool openMixer() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) == 0) return true;
  // Balances the init above, so the constructor's second call can start the subsystem again under
  // the dummy driver.
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return false;
}

// Length of a WAV file from its header, without opening any device.
double wavLengthMs(const std::filesystem::path& file) {
  SDL_AudioSpec spec;
  Uint8* buffer = nullptr;
  Uint32 length = 0;
  if (!SDL_LoadWAV(file.c_str(), &spec, &buffer, &length)) return 0;
  SDL_FreeWAV(buffer);
  // 16-bit stereo takes 4 bytes per frame, so 176400 bytes at 44100 Hz last 1000 ms.
  const double bytesPerFrame = (SDL_AUDIO_BITSIZE(spec.format) / 8.0) * spec.channels;
  if (bytesPerFrame <= 0 || spec.freq <= 0) return 0;
  return length / bytesPerFrame / spec.freq * 1000.0;
}

}  // namespace

// The mixer halts a channel that still plays a chunk being freed, and channels keep just the
// sound's name, so dropping the last handle cuts the sound off.
Sound::~Sound() {
  if (chunk) Mix_FreeChunk(static_cast<Mix_Chunk*>(chunk));
}

Audio::Audio(Runtime& runtime) : runtime_(runtime) {
  if (!runtime_.options().headless) {
    device_ = openMixer();
    if (!device_) {
      // No sound card: the dummy driver keeps the mixer working, silently.
      runtime_.console().print(std::string("WARNING : no audio device (") + SDL_GetError() +
                               "), using the dummy driver");
      SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
      device_ = openMixer();
    }
    if (!device_) runtime_.console().print("WARNING : audio unavailable, running silent");
    if (device_) Mix_AllocateChannels(kChannels);
  }
}

Audio::~Audio() {
  if (device_) {
    Mix_HaltChannel(-1);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

SoundHandle Audio::loadSound(const std::string& path) {
  std::filesystem::path file(path);
  if (!file.is_absolute()) file = storage::resourcePath(runtime_, path);
  if (file.empty()) return nullptr;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    // A missing file is tried again with its extension replaced: "hit.mp3" falls back to "hit.wav"
    // beside it.
    auto wav = file;
    wav.replace_extension(".wav");
    if (!std::filesystem::is_regular_file(wav, ec)) {
      runtime_.console().print("WARNING : sound not found: " + path);
      return nullptr;
    }
    file = wav;
  }
  auto sound = std::make_shared<Sound>();
  sound->name = path;
  if (device_) {
    Mix_Chunk* chunk = Mix_LoadWAV(file.c_str());
    if (!chunk) {
      runtime_.console().print("WARNING : cannot load sound " + path + ": " + Mix_GetError());
      return nullptr;
    }
    sound->chunk = chunk;
    int freq = 0, channels = 0;
    Uint16 format = 0;
    // The mixer converts a chunk to the device's format on loading, so its length follows from the
    // device's spec, not the file's.
    if (Mix_QuerySpec(&freq, &format, &channels) && freq > 0 && channels > 0) {
      const double bytesPerFrame = (SDL_AUDIO_BITSIZE(format) / 8.0) * channels;
      sound->lengthMs = chunk->alen / bytesPerFrame / freq * 1000.0;
    }
  } else {
    sound->lengthMs = wavLengthMs(file);
  }
  return sound;
}

// Reserved channels 1 to n are skipped when play picks a channel itself; a caller can still name
// one.
int Audio::reserveChannels(int n) {
  reserved_ = std::clamp(n, 0, kChannels);
  if (device_) Mix_ReserveChannels(reserved_);
  return reserved_;
}

void Audio::refresh(int ch) {
  auto& c = channels_[ch];
  if (!c.playing) return;
  if (device_) {
    c.playing = Mix_Playing(ch - 1) != 0;
  } else if (runtime_.now() >= c.untilMs) {
    c.playing = false;
  }
  if (!c.playing) c.fading = false;
}

bool Audio::isPlaying(int ch) {
  if (!valid(ch)) return false;
  refresh(ch);
  return channels_[ch].playing;
}

int Audio::findFreeChannel(int from) {
  for (int ch = std::max(from, 1); ch <= kChannels; ++ch) {
    if (!isPlaying(ch)) return ch;
  }
  return 0;
}

void Audio::setVolume(int ch, double volume) {
  if (!valid(ch)) return;
  volume = std::clamp(volume, 0.0, 1.0);
  channels_[ch].volume = volume;
  // A volume of 0.5 becomes 64 of the mixer's 128. It belongs to the channel and carries over to
  // later plays.
  if (device_) Mix_Volume(ch - 1, static_cast<int>(std::lround(volume * MIX_MAX_VOLUME)));
}

double Audio::getVolume(int ch) const {
  return valid(ch) ? channels_[ch].volume : 0;
}

int Audio::play(const SoundHandle& sound, const PlayOptions& options) {
  if (!sound) return 0;
  int ch = options.channel;
  if (ch == 0) ch = findFreeChannel(reserved_ + 1);
  if (!valid(ch)) return 0;
  const double now = runtime_.now();
  // With a 2000 ms sound, loops = 2 plays it three times and ends after 6000 ms; a durationMs of
  // 5000 brings that down to 5000. Negative loops leave only durationMs to end it.
  double until = kForever;
  if (options.loops >= 0 && sound->lengthMs > 0)
    until = now + sound->lengthMs * (options.loops + 1);
  if (options.durationMs) until = std::min(until, now + std::max(0.0, *options.durationMs));
  if (device_) {
    int ticks = options.durationMs ? static_cast<int>(std::max(0.0, *options.durationMs)) : -1;
    if (Mix_PlayChannelTimed(ch - 1, static_cast<Mix_Chunk*>(sound->chunk), options.loops, ticks) <
        0) {
      runtime_.console().print(std::string("WARNING : cannot play ") + sound->name + ": " +
                               Mix_GetError());
      return 0;
    }
  }
  // Reached only once the mixer has accepted the sound, so a failed play leaves the channel's
  // record and the log as they were.
  auto& c = channels_[ch];
  c.playing = true;
  c.fading = false;
  c.sound = sound->name;
  c.startedAtMs = now;
  c.untilMs = until;
  plays_.push_back({ch, sound->name, now, c.volume, options.durationMs});
  return ch;
}

void Audio::fadeOut(int ch, double ms) {
  if (!isPlaying(ch)) return;
  auto& c = channels_[ch];
  c.fading = true;
  // A fade can only bring the end nearer: with 300 ms left, a 1000 ms fade still ends after 300.
  c.untilMs = std::min(c.untilMs, runtime_.now() + std::max(0.0, ms));
  if (device_) Mix_FadeOutChannel(ch - 1, static_cast<int>(std::max(0.0, ms)));
}

void Audio::stop(int ch) {
  if (!valid(ch)) return;
  if (device_) Mix_HaltChannel(ch - 1);
  auto& c = channels_[ch];
  c.playing = false;
  c.fading = false;
  c.untilMs = std::min(c.untilMs, runtime_.now());
}

void Audio::stopAll() {
  for (int ch = 1; ch <= kChannels; ++ch)
    stop(ch);
}

ChannelState Audio::channel(int ch) {
  if (!valid(ch)) return {};
  refresh(ch);
  return channels_[ch];
}

}  // namespace engine::audio
