#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "scripts/Module.hpp"

namespace client {

// One row of a registry list: the key callers use and the path of the module behind it.
struct RegistryEntry {
  const char* key;
  const char* path;
};

class RegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Loaded modules by key, in the order they were stored (the service and library registries).
// "find" answers null for an absent key; "require" throws.
class Registry {
 public:
  explicit Registry(std::string what = "service") : what_(std::move(what)) {}

  void put(const std::string& key, std::shared_ptr<Module> module);
  bool has(const std::string& key) const { return find(key) != nullptr; }
  std::size_t size() const { return entries_.size(); }
  std::vector<std::string> keys() const;

  std::shared_ptr<Module> get(const std::string& key) const;
  Module* find(const std::string& key) const { return get(key).get(); }
  // Null as well when the entry is of another kind than T (see moduleAs).
  template <class T>
  T* find(const std::string& key) const {
    return moduleAs<T>(get(key)).get();
  }
  template <class T>
  std::shared_ptr<T> getAs(const std::string& key) const {
    return moduleAs<T>(get(key));
  }
  template <class T = Module>
  T& require(const std::string& key) const {
    auto m = get(key);
    if (!m) throw RegistryError(what_ + " " + key + " is not loaded");
    T* t = moduleAs<T>(m).get();
    if (!t) throw RegistryError(what_ + " " + key + " is not of the expected kind");
    return *t;
  }

 private:
  std::string what_;
  std::vector<std::pair<std::string, std::shared_ptr<Module>>> entries_;
};

// The screen registry: every screen key with its module path. A screen module is loaded from
// its path when a caller needs it ("find" logs and answers null when it cannot be loaded,
// "require" throws).
class ScreenRegistry {
 public:
  ScreenRegistry() = default;
  explicit ScreenRegistry(std::vector<RegistryEntry> entries) : entries_(std::move(entries)) {}

  std::optional<std::string> path(const std::string& key) const;
  bool has(const std::string& key) const { return path(key).has_value(); }
  std::size_t size() const { return entries_.size(); }
  const std::vector<RegistryEntry>& entries() const { return entries_; }

  ScreenModule* find(const std::string& key) const;
  ScreenModule& require(const std::string& key) const;
  // The live instance of the screen under key, or null (also when its module is missing).
  std::shared_ptr<Module> instance(const std::string& key) const;
  template <class T>
  std::shared_ptr<T> instanceAs(const std::string& key) const {
    return std::dynamic_pointer_cast<T>(instance(key));
  }

 private:
  std::vector<RegistryEntry> entries_;
};

}  // namespace client
