#include "scripts/SoundPort.hpp"

#include <nlohmann/json.hpp>

#include "libs/custom_libs/AudioManager.hpp"
#include "scripts/Lookup.hpp"

namespace client {

void AppSoundPort::playSound(const std::string& key, double volume) {
  auto* audio = find<AudioManager>();
  if (!audio) return;
  audio->playSound(key == "CLOSE_BTN" ? AudioManager::CLOSE_BTN : key,
                   nlohmann::json{{"volume", volume}});
}

void AppSoundPort::muteAll() {
  if (auto* audio = find<AudioManager>()) audio->muteAll();
}

void AppSoundPort::unMuteAll() {
  if (auto* audio = find<AudioManager>()) audio->unMuteAll();
}

}  // namespace client
