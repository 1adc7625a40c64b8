#pragma once

#include <memory>

#include "scripts/network/NetworkPorts.hpp"

// Screens as the facade's helpers reach them: through the ports' screen registry, by type.

// The screen's registry module, typed; null when the registry has none.
template <class Module>
std::shared_ptr<Module> screenModuleOf(NetworkPorts& ports) {
  return std::dynamic_pointer_cast<Module>(ports.screenRegistry->screenModule(Module::kKey.name));
}

// The live screen; null when it is not open.
template <class Screen>
std::shared_ptr<Screen> liveScreen(NetworkPorts& ports) {
  auto module = screenModuleOf<typename ScreenOf<Screen>::Module>(ports);
  return module ? ScreenOf<Screen>::live(*module) : nullptr;
}
