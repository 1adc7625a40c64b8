/*
 * Forwards sound calls to the audio manager; when the lookup finds none, the call is silently
 * dropped.
 */
#include "scripts/SoundPort.hpp"

#include <nlohmann/json.hpp>

#include "libs/custom_libs/AudioManager.hpp"
#include "scripts/Lookup.hpp"

namespace client {

std::string audioKey(const std::string& name) {
  return name == "CLOSE_BTN" ? AudioManager::CLOSE_BTN : name;
}

void AppSoundPort::playSound(const std::string& key, double volume) {
  auto* audio = find<AudioManager>();
  if (!audio) return;
  // The key is mapped here, so callers pass the constant's name; the volume is passed on
  // unclamped.
  audio->playSound(audioKey(key), nlohmann::json{{"volume", volume}});
}

void AppSoundPort::muteAll() {
  if (auto* audio = find<AudioManager>()) audio->muteAll();
}

void AppSoundPort::unMuteAll() {
  if (auto* audio = find<AudioManager>()) audio->unMuteAll();
}

}  // namespace client
