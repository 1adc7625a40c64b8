#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include <engine/core/Lifetime.hpp>

namespace client {

// Everything a registry holds. Callers reach a module through the typed interfaces it
// implements (scripts/Lookup.hpp), never by an operation's name.
class Module {
 public:
  virtual ~Module() = default;
};

// A screen module: its live instance (null when none is live). Its teardowns and builders are
// those of the typed interfaces the module implements.
class ScreenModule : public Module {
 public:
  using InstanceGetter = std::function<std::shared_ptr<Module>()>;
  explicit ScreenModule(InstanceGetter getter = {}) : getter_(std::move(getter)) {}

  std::shared_ptr<Module> instance() const { return getter_ ? getter_() : nullptr; }
  template <class T>
  std::shared_ptr<T> instanceAs() const {
    return std::dynamic_pointer_cast<T>(instance());
  }

 private:
  InstanceGetter getter_;
};

// A plain object of the game held as a module, for classes that do not derive from Module.
template <class T>
class Held : public Module {
 public:
  explicit Held(std::shared_ptr<T> held) : object(std::move(held)) {}
  std::shared_ptr<T> object;
};

template <class T>
std::shared_ptr<Module> hold(std::shared_ptr<T> object) {
  return std::make_shared<Held<T>>(std::move(object));
}

// The module as a T: a module of that kind, or the object a Held<T> carries; else null.
template <class T>
std::shared_ptr<T> moduleAs(const std::shared_ptr<Module>& module) {
  if constexpr (std::is_base_of_v<Module, T>) {
    return std::dynamic_pointer_cast<T>(module);
  } else {
    auto held = std::dynamic_pointer_cast<Held<T>>(module);
    return held ? held->object : nullptr;
  }
}

using ModuleFactory = std::function<std::shared_ptr<Module>()>;

// Every module of the game by path ("scripts/class/gameClass" -> factory). Each module's .cpp
// fills it through a static RegisterModule, so the registries need no edit when a module lands.
class ModuleTable {
 public:
  static ModuleTable& global();
  void add(const std::string& path, ModuleFactory factory);
  const ModuleFactory* find(const std::string& path) const;
  std::vector<std::string> paths() const;
  // Paths that more than one module registered (the last registration is kept).
  const std::vector<std::string>& duplicates() const { return duplicates_; }

 private:
  std::map<std::string, ModuleFactory> factories_;
  std::vector<std::string> duplicates_;
};

struct RegisterModule {
  RegisterModule(const char* path, ModuleFactory factory) {
    ModuleTable::global().add(path, std::move(factory));
  }
};

class ModuleNotFound : public std::runtime_error {
 public:
  explicit ModuleNotFound(const std::string& path)
      : std::runtime_error("module '" + path + "' not found") {}
};

// Loads modules by path for one run and keeps what each yields, so a second load gives the same
// object. A failed load is not kept: the next load tries again.
class ModuleLoader {
 public:
  // Throws ModuleNotFound, or whatever the module's factory throws.
  std::shared_ptr<Module> require(const std::string& path);
  std::shared_ptr<Module> loaded(const std::string& path) const;
  template <class T>
  std::shared_ptr<T> require(const std::string& path) {
    auto m = moduleAs<T>(require(path));
    if (!m) throw std::runtime_error("module '" + path + "' is not of the expected kind");
    return m;
  }

  // Tests put a factory of their own in front of the module table.
  void override(const std::string& path, ModuleFactory factory);

 private:
  std::map<std::string, std::shared_ptr<Module>> loaded_;
  std::map<std::string, ModuleFactory> overrides_;
  std::vector<std::string> loading_;
};

}  // namespace client
