#include "scripts/Lookup.hpp"

#include <exception>

#include "scripts/network/NamedScreens.hpp"

namespace client {

std::shared_ptr<Module> quietScreenModule(const char* key) {
  if (!config) return nullptr;
  auto path = config->ui.path(key);
  if (!path) return nullptr;
  try {
    return modules().require(*path);
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::shared_ptr<NetScreenModule> netScreenModule(const char* key) {
  std::shared_ptr<Module> loaded = quietScreenModule(key);
  if (!loaded) return nullptr;
  if (auto typed = std::dynamic_pointer_cast<NetScreenModule>(loaded)) return typed;
  return namedScreenModule(key, std::dynamic_pointer_cast<ScreenModule>(loaded));
}

}  // namespace client
