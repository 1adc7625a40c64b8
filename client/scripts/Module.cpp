/*
 * Factories registered by path in one process-wide table become modules that a loader keeps for
 * its run. A load tries the kept modules first, then the overrides, then the global table. The
 * result is stored only after the factory has returned a non-null module.
 */
#include "scripts/Module.hpp"

#include <algorithm>

namespace client {

ModuleTable& ModuleTable::global() {
  // Built on first use, so static RegisterModule objects can add to it in whatever order they are
  // initialized.
  static ModuleTable table;
  return table;
}

void ModuleTable::add(const std::string& path, ModuleFactory factory) {
  if (factories_.count(path)) duplicates_.push_back(path);
  factories_[path] = std::move(factory);
}

const ModuleFactory* ModuleTable::find(const std::string& path) const {
  auto it = factories_.find(path);
  return it == factories_.end() ? nullptr : &it->second;
}

std::vector<std::string> ModuleTable::paths() const {
  std::vector<std::string> out;
  for (const auto& [path, f] : factories_)
    out.push_back(path);
  return out;
}

std::shared_ptr<Module> ModuleLoader::require(const std::string& path) {
  if (auto it = loaded_.find(path); it != loaded_.end()) return it->second;
  // A path still in loading_ was asked for by its own factory: A loading B loading A throws here
  // instead of recursing.
  if (std::find(loading_.begin(), loading_.end(), path) != loading_.end()) {
    throw std::runtime_error("loop or previous error loading module '" + path + "'");
  }
  const ModuleFactory* factory = nullptr;
  if (auto it = overrides_.find(path); it != overrides_.end()) {
    factory = &it->second;
  } else {
    factory = ModuleTable::global().find(path);
  }
  if (!factory || !*factory) throw ModuleNotFound(path);
  ModuleFactory make = *factory;  // the factory may add overrides or load other modules
  loading_.push_back(path);
  std::shared_ptr<Module> made;
  try {
    made = make();
  } catch (...) {
    loading_.pop_back();
    throw;
  }
  loading_.pop_back();
  if (!made) throw std::runtime_error("module '" + path + "' yielded nothing");
  loaded_[path] = made;
  return made;
}

std::shared_ptr<Module> ModuleLoader::loaded(const std::string& path) const {
  auto it = loaded_.find(path);
  return it == loaded_.end() ? nullptr : it->second;
}

void ModuleLoader::override(const std::string& path, ModuleFactory factory) {
  overrides_[path] = std::move(factory);
  // Without this, require would go on returning the module made earlier.
  loaded_.erase(path);
}

}  // namespace client
