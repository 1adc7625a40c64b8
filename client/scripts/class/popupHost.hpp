#pragma once

#include "scripts/class/popupHostPorts.hpp"

namespace client {

// The host the app wires in: every neighbour found in the run's registries at each use.
PopupHost defaultPopupHost();

}  // namespace client
