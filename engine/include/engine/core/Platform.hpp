#pragma once

#include <string_view>

namespace engine {

// The platform the game believes it runs on (a setting of the runtime; "android" by default).
enum class Platform { Android, IOS };

// "ios" is iOS; every other name is Android.
Platform platformNamed(std::string_view name);
// Of the live runtime; Android when none is live.
Platform platform();
inline bool isIOS() {
  return platform() == Platform::IOS;
}
// The environment setting is "simulator" (false when no runtime is live).
bool isSimulator();

}  // namespace engine
