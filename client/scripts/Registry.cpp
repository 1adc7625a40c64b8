/*
 * Keeps loaded modules in an ordered list, and resolves screen keys through a table of paths to
 * modules that the run's loader supplies on demand. Both lookups scan from the front, so the first
 * matching row wins. For screens, require does the work and throws, find turns its exceptions into
 * a log line and null, and instance stays silent.
 */
#include "scripts/Registry.hpp"

#include <exception>

#include "libs/others/Logger.hpp"
#include "scripts/RunModules.hpp"

namespace client {

void Registry::put(const std::string& key, std::shared_ptr<Module> module) {
  for (auto& [k, m] : entries_) {
    if (k == key) {
      // Replaced in place, so a key stored again keeps its position in keys().
      m = std::move(module);
      return;
    }
  }
  entries_.emplace_back(key, std::move(module));
}

std::vector<std::string> Registry::keys() const {
  std::vector<std::string> out;
  for (const auto& [k, m] : entries_)
    out.push_back(k);
  return out;
}

std::shared_ptr<Module> Registry::get(const std::string& key) const {
  for (const auto& [k, m] : entries_) {
    if (k == key) return m;
  }
  return nullptr;
}

std::optional<std::string> ScreenRegistry::path(const std::string& key) const {
  for (const auto& e : entries_) {
    if (key == e.key) return std::string(e.path);
  }
  return std::nullopt;
}

ScreenModule& ScreenRegistry::require(const std::string& key) const {
  auto p = path(key);
  if (!p) throw RegistryError("screen " + key + " is not in the screen registry");
  return *modules().require<ScreenModule>(*p);
}

ScreenModule* ScreenRegistry::find(const std::string& key) const {
  try {
    return &require(key);
  } catch (const std::exception& e) {
    if (Logger* active = Logger::active()) {
      active->echo("WARNING : Class could not be loaded : ", key, e.what());
    }
    return nullptr;
  }
}

std::shared_ptr<Module> ScreenRegistry::instance(const std::string& key) const {
  // A screen whose module is not there has no live instance; that is no reason for a warning.
  auto p = path(key);
  if (!p) return nullptr;
  try {
    // A module of another kind casts to null, and the answer is then null as well.
    auto module = std::dynamic_pointer_cast<ScreenModule>(modules().require(*p));
    return module ? module->instance() : nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace client
