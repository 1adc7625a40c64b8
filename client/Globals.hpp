#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <engine/core/ErrorEvent.hpp>

namespace engine {
class Runtime;
namespace display {
class Image;
}
}  // namespace engine

namespace client {

// The values of one run: the start-up chain's and the screen flags the frame reads. The entry
// module sets them at load; each screen raises and lowers its own flag. One object per runtime
// (made with the app's state), so every runtime, and every test, starts from a fresh launch.
struct RunState {
  explicit RunState(engine::Runtime& /*runtime*/) {}
  RunState() = default;

  std::vector<std::string> launchArgs;
  long long keyVerCode = 0;
  bool mandateUpdate = false;
  bool optionalUpdate = true;
  bool developerMode = false;
  std::optional<std::string> myToken;
  // The splash image while it is shown; the loading scene removes it.
  std::weak_ptr<engine::display::Image> splashScreen;
  // Set by scripts/custom_main; 0 before it has run.
  int APP_VERSION_CODE = 0;
  std::function<bool(const engine::ErrorEvent&)> errorHandler;

  bool canExitApp = false;     // the main-menu scene exists
  bool toMainmenu = false;     // a bottom panel of the main menu is open
  bool tofriendClass = false;  // the one-to-one chat is open over the friends list
  bool popIsActive = false;    // a promotional image is up
};

// The state of the live run. Outside any runtime (a late teardown), a scratch object that
// nothing reads back.
RunState& run();

// A flag of the run under the system's own name: `toMainmenu = true;`, `if (canExitApp)`.
template <bool RunState::*Field>
class RunFlag {
 public:
  operator bool() const { return run().*Field; }  // NOLINT: reads as the flag itself
  RunFlag& operator=(bool on) {
    run().*Field = on;
    return *this;
  }
  RunFlag& operator=(const RunFlag& other) { return *this = static_cast<bool>(other); }
};

inline RunFlag<&RunState::mandateUpdate> mandateUpdate;
inline RunFlag<&RunState::optionalUpdate> optionalUpdate;
inline RunFlag<&RunState::developerMode> developerMode;
inline RunFlag<&RunState::canExitApp> canExitApp;
inline RunFlag<&RunState::toMainmenu> toMainmenu;
inline RunFlag<&RunState::tofriendClass> tofriendClass;
inline RunFlag<&RunState::popIsActive> popIsActive;

}  // namespace client
