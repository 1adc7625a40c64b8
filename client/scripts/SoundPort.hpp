#pragma once

// What other modules need of the sound manager, as one interface for every screen and the network
// facade. The app wires AppSoundPort (the run's AudioManager, found at each use); tests start
// from NullSoundPort.

#include <string>

namespace client {

class SoundPort {
 public:
  virtual ~SoundPort() = default;
  // volume 0..1, set on the channel before the sound starts.
  virtual void playSound(const std::string& key, double volume = 1) = 0;
  virtual void muteAll() = 0;
  virtual void unMuteAll() = 0;
};

// No sound manager: nothing plays.
class NullSoundPort : public SoundPort {
 public:
  void playSound(const std::string&, double) override {}
  void muteAll() override {}
  void unMuteAll() override {}
};

// The audio manager's key for a sound named by its constant: "CLOSE_BTN" holds "CLOSE"; other
// constants hold their own names.
std::string audioKey(const std::string& name);

class AppSoundPort : public SoundPort {
 public:
  // "CLOSE_BTN" plays the close sound (whose key is "CLOSE"); other keys are their own names.
  void playSound(const std::string& key, double volume) override;
  void muteAll() override;
  void unMuteAll() override;
};

}  // namespace client
