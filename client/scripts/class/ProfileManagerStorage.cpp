/*
 * Backs the profile store with two engine stores: ordinary entries go to Preferences, secrets to
 * ProtectedStore, and each call hands the store's result straight back.
 */
#include <engine/core/Runtime.hpp>
#include <engine/storage/Preferences.hpp>

#include "scripts/class/ProfileManager.hpp"

// Storage on the engine's stores

std::shared_ptr<EngineProfileStorage> EngineProfileStorage::forRuntime(engine::Runtime& runtime) {
  return std::make_shared<EngineProfileStorage>(runtime.service<engine::storage::Preferences>(),
                                                runtime.service<engine::storage::ProtectedStore>());
}

std::optional<std::string> EngineProfileStorage::getEntry(const std::string& name) {
  return prefs_.get(name);
}
bool EngineProfileStorage::setEntry(const std::string& name, const std::string& text) {
  return prefs_.set(name, text);
}
// A false result matters to removeFriendEntry: it then reads the entry back and, if it is still
// there, overwrites it with "null".
bool EngineProfileStorage::removeEntry(const std::string& name) {
  return prefs_.remove(name);
}
// An empty optional, unlike an empty list, sends storedElements to probe its numbers one at a
// time.
std::optional<std::vector<std::pair<std::string, std::string>>>
EngineProfileStorage::entriesWithPrefix(const std::string& prefix) {
  return prefs_.withPrefix(prefix);
}
std::optional<std::string> EngineProfileStorage::getSecret(const std::string& name) {
  return protected_.get(name);
}
bool EngineProfileStorage::setSecret(const std::string& name, const std::string& value) {
  return protected_.set(name, value);
}
bool EngineProfileStorage::removeSecret(const std::string& name) {
  return protected_.remove(name);
}
