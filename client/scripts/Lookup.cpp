/*
 * Resolves a screen key to its path through config and loads it, giving null for a missing config,
 * unknown path or std::exception.
 */
#include "scripts/Lookup.hpp"

#include <exception>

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
  return std::dynamic_pointer_cast<NetScreenModule>(quietScreenModule(key));
}

}  // namespace client
