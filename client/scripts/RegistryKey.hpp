#pragma once

namespace client {

// The key a type is stored under in one of the run's registries. A type names its key once,
// as `static constexpr ServiceKey kKey{"PROFILE_MANAGER"};`, and callers look it up by type
// (scripts/Lookup.hpp); the registry it lives in follows from the kind of key.
template <class Tag>
struct RegistryKey {
  const char* name;
  constexpr operator const char*() const { return name; }  // NOLINT: a key reads as its name
};

struct ServiceTag {};
struct LibraryTag {};
struct ScreenTag {};

using ServiceKey = RegistryKey<ServiceTag>;  // `config.class`
using LibraryKey = RegistryKey<LibraryTag>;  // `config.libs`
using ScreenKey = RegistryKey<ScreenTag>;    // `config.ui`

}  // namespace client
