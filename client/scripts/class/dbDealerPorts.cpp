/*
 * Reports on the console instead of changing scene; a restart takes the same path as an opening.
 */
#include "scripts/class/dbDealerPorts.hpp"

#include <engine/core/Console.hpp>

namespace client {

void NullDealerScenes::openLoadingScene() {
  engine::print("From dbDealer : no loading scene to return to");
}

void NullDealerScenes::restartLoadingScene() {
  openLoadingScene();
}

}  // namespace client
