#pragma once

// How a module reaches another one of this run: by its type, never by spelling its key.
//
//   auto* profile = find<ProfileManager>();       // service or library: T*, null when absent
//   dbDealer& db = require<dbDealer>();           // throws RegistryError into the error guard
//   auto menu = find<MainMenuUiScreen>();         // the live screen: shared_ptr, null if none
//   auto lobby = find<LobbyModule>();             // the screen's module, typed
//   auto* login = find<loginClassModule>();       // a screen module of the game's own kind
//   auto keep = findShared<unlockManager>();      // a service or library, to keep
//
// A type names its key once: `static constexpr client::ServiceKey kKey{"PROFILE_MANAGER"};`
// (LibraryKey for `config.libs`, ScreenKey for `config.ui`). Keys, paths and the registries'
// order are those of CustomConfig; before `config` exists every find answers null.

#include <memory>
#include <string>
#include <type_traits>

#include "CustomConfig.hpp"
#include "scripts/RegistryKey.hpp"
#include "scripts/network/NetScreenModule.hpp"

namespace client {

// The module under a screen key, loaded quietly: null when it is absent or fails to load.
std::shared_ptr<Module> quietScreenModule(const char* key);

// The screen module under key as the typed interface it implements; null when it cannot be
// loaded or implements none (a screen that is not there is simply not open).
std::shared_ptr<NetScreenModule> netScreenModule(const char* key);

namespace lookup_detail {

template <class T>
using KeyOf = std::decay_t<decltype(T::kKey)>;

template <class T, class = void>
struct IsScreenInterface : std::false_type {};
template <class T>
struct IsScreenInterface<T, std::void_t<typename ScreenOf<T>::Module>> : std::true_type {};

template <class T>
[[noreturn]] void missing(const char* what, const char* key) {
  throw RegistryError(std::string(what) + " " + key + " is not loaded");
}

}  // namespace lookup_detail

template <class T>
auto find() {
  if constexpr (lookup_detail::IsScreenInterface<T>::value) {
    using M = typename ScreenOf<T>::Module;
    auto module = std::dynamic_pointer_cast<M>(netScreenModule(M::kKey));
    return module ? ScreenOf<T>::live(*module) : std::shared_ptr<T>();
  } else {
    using K = lookup_detail::KeyOf<T>;
    if constexpr (std::is_same_v<K, ServiceKey>) {
      return config ? config->class_.find<T>(T::kKey.name) : static_cast<T*>(nullptr);
    } else if constexpr (std::is_same_v<K, LibraryKey>) {
      return config ? config->libs.find<T>(T::kKey.name) : static_cast<T*>(nullptr);
    } else {
      static_assert(std::is_same_v<K, ScreenKey>, "find<T>: T names no registry key");
      if constexpr (std::is_base_of_v<NetScreenModule, T>) {
        return std::dynamic_pointer_cast<T>(netScreenModule(T::kKey));
      } else {
        return dynamic_cast<T*>(config ? config->ui.find(T::kKey.name) : nullptr);
      }
    }
  }
}

// A service or library as find<T>() gives it, shared, for a module that keeps it.
template <class T>
std::shared_ptr<T> findShared() {
  using K = lookup_detail::KeyOf<T>;
  static_assert(std::is_same_v<K, ServiceKey> || std::is_same_v<K, LibraryKey>,
                "findShared<T>: T is no service or library");
  if (!config) return nullptr;
  const Registry& registry = std::is_same_v<K, ServiceKey> ? config->class_ : config->libs;
  return registry.template getAs<T>(T::kKey.name);
}

// As find<T>(), but an absent entry (or no live screen) throws RegistryError.
template <class T>
decltype(auto) require() {
  if constexpr (lookup_detail::IsScreenInterface<T>::value) {
    auto live = find<T>();
    if (!live) lookup_detail::missing<T>("screen", ScreenOf<T>::Module::kKey);
    return live;
  } else {
    using K = lookup_detail::KeyOf<T>;
    if constexpr (std::is_same_v<K, ServiceKey> || std::is_same_v<K, LibraryKey>) {
      if (!config) lookup_detail::missing<T>("registry for", T::kKey);
      Registry& registry = std::is_same_v<K, ServiceKey> ? config->class_ : config->libs;
      return registry.require<T>(T::kKey.name);
    } else if constexpr (std::is_base_of_v<NetScreenModule, T>) {
      auto module = find<T>();
      if (!module) lookup_detail::missing<T>("screen", T::kKey);
      return module;
    } else {
      if (!config) lookup_detail::missing<T>("registry for", T::kKey);
      T* module = dynamic_cast<T*>(&config->ui.require(T::kKey.name));
      if (!module)
        throw RegistryError(std::string("screen ") + T::kKey.name + " is not of the expected kind");
      return *module;
    }
  }
}

}  // namespace client
