#pragma once

#include <array>

#include "scripts/Registry.hpp"

namespace client::libs {

inline constexpr const char* kPath = "libs/libs";
inline constexpr const char* kLibFolder = "libs/custom_libs/";

// Library key -> library name; the module is kLibFolder + name.
inline constexpr std::array<RegistryEntry, 6> NAMES = {{
    {"TEXTURE_MANAGER", "textureManager"},
    {"AUDIO_MANAGER", "AudioManager"},
    {"PROGRESS_BAR", "progress_bar"},
    {"PREFERENCE", "preference"},
    {"PEX_IMPORT", "Pex"},
    {"QUEUE_CLASS", "QueueClass"},
}};

// The module libs/libs: its init loads every library; a failure leaves that key absent.
class LibsModule : public Module {
 public:
  void init();
  // The loaded library under key, or null.
  std::shared_ptr<Module> getLib(const std::string& key) const { return _files.get(key); }
  const Registry& files() const { return _files; }

 private:
  Registry _files{"library"};
};

}  // namespace client::libs
