#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <engine/core/ErrorEvent.hpp>

namespace engine::display {
class Image;
}

namespace client {

// Process-wide values of the start-up chain and the screen flags the frame reads. The entry
// module sets them at load; each screen raises and lowers its own flag.
inline std::vector<std::string> launchArgs;
inline long long keyVerCode = 0;
inline bool mandateUpdate = false;
inline bool optionalUpdate = true;
inline bool developerMode = false;
inline std::optional<std::string> myToken;
// The splash image while it is shown; the loading scene removes it.
inline std::weak_ptr<engine::display::Image> splashScreen;
// Set by scripts/custom_main; 0 before it has run.
inline int APP_VERSION_CODE = 0;
inline std::function<bool(const engine::ErrorEvent&)> errorHandler;

inline bool canExitApp = false;     // the main-menu scene exists
inline bool toMainmenu = false;     // a bottom panel of the main menu is open
inline bool tofriendClass = false;  // the one-to-one chat is open over the friends list

// Back to the values of a fresh launch (the entry module calls this at load).
void resetGlobals();

}  // namespace client
