#include "Globals.hpp"

#include "scripts/class/popUpDecider.hpp"

namespace client {

void resetGlobals() {
  launchArgs.clear();
  keyVerCode = 0;
  mandateUpdate = false;
  optionalUpdate = true;
  developerMode = false;
  myToken.reset();
  APP_VERSION_CODE = 0;
  errorHandler = nullptr;
  canExitApp = false;
  toMainmenu = false;
  tofriendClass = false;
  popIsActive = false;
}

}  // namespace client
