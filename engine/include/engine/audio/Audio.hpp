#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Runtime;
}

namespace engine::audio {

// A sound decoded whole into memory.
struct Sound {
  std::string name;       // the path it was loaded from, as given
  double lengthMs = 0;    // 0 when the length is unknown
  void* chunk = nullptr;  // the mixer's sample data (window mode only)
  ~Sound();
};
using SoundHandle = std::shared_ptr<const Sound>;

struct PlayOptions {
  int channel = 0;                   // 0: the first free channel above the reserved ones
  std::optional<double> durationMs;  // cut the playback after this time
  int loops = 0;                     // extra repetitions; -1 forever
};

// What one channel does, kept exactly in both back-ends.
struct ChannelState {
  bool playing = false;
  std::string sound;       // name of the sound playing (or last played)
  double startedAtMs = 0;  // runtime clock
  double untilMs = 0;      // when it ends by itself; infinity when it never does
  double volume = 1;
  bool fading = false;
};

struct PlayRecord {
  int channel = 0;
  std::string sound;
  double atMs = 0;
  double volume = 1;
  std::optional<double> durationMs;
};

// Sound effects on numbered channels (1..kChannels). In window mode it plays through
// SDL_mixer (falling back to the mixer's dummy driver, and then to silence, when no device
// opens); headless and in tests it is a silent back-end that keeps the same channel state on
// the runtime's clock.
class Audio {
 public:
  static constexpr int kChannels = 32;

  explicit Audio(Runtime& runtime);
  ~Audio();
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  // A path inside the resource dir (or absolute). A missing file is also looked for with the
  // ".wav" extension, the form the desktop build ships. Null when it cannot be loaded.
  SoundHandle loadSound(const std::string& path);

  // Keeps channels 1..n out of the automatic choice of play(); returns n.
  int reserveChannels(int n);
  int reservedChannels() const { return reserved_; }
  // The first channel at or above `from` that plays nothing; 0 when there is none.
  int findFreeChannel(int from = 1);
  void setVolume(int channel, double volume);  // 0..1
  double getVolume(int channel) const;
  // Returns the channel used, or 0 when nothing could be played.
  int play(const SoundHandle& sound, const PlayOptions& options = {});
  void fadeOut(int channel, double ms);
  void stop(int channel);
  void stopAll();
  bool isPlaying(int channel);

  ChannelState channel(int channel);
  const std::vector<PlayRecord>& plays() const { return plays_; }
  bool silent() const { return !device_; }

 private:
  void refresh(int channel);
  bool valid(int channel) const { return channel >= 1 && channel <= kChannels; }

  Runtime& runtime_;
  bool device_ = false;
  int reserved_ = 0;
  std::array<ChannelState, kChannels + 1> channels_{};
  std::vector<PlayRecord> plays_;
};

}  // namespace engine::audio
