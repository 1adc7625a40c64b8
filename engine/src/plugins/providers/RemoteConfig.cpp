/*
 * Simulates a remote configuration service whose behaviour comes from the "remoteConfig" entry of
 * the provider settings. initialize() must succeed before fetch() can; a successful fetch fills
 * the cache from a timer, and getValue() reads only that cache, so it finds nothing until then.
 */
#include "engine/plugins/providers/RemoteConfig.hpp"

#include "engine/core/Runtime.hpp"
#include "engine/core/Timers.hpp"

namespace engine::providers {

// Overlays j on base: a field that is missing or of the wrong type keeps the value base had.
RemoteConfigScript RemoteConfigScript::fromJson(const nlohmann::json& j, RemoteConfigScript base) {
  if (!j.is_object()) return base;
  if (auto it = j.find("absent"); it != j.end() && it->is_boolean()) base.absent = *it;
  if (auto it = j.find("loadFails"); it != j.end() && it->is_boolean()) base.loadFails = *it;
  if (auto it = j.find("outcome"); it != j.end() && it->is_string()) base.outcome = *it;
  if (auto it = j.find("delayMs"); it != j.end() && it->is_number()) base.delayMs = *it;
  if (auto it = j.find("lateMs"); it != j.end() && it->is_number()) base.lateMs = *it;
  if (auto it = j.find("values"); it != j.end() && it->is_object()) base.values = *it;
  return base;
}

RemoteConfig::RemoteConfig(Runtime& runtime) : runtime_(runtime) {
  const auto& settings = runtime.options().settings;
  if (settings.is_object() && settings.contains("providers") && settings["providers"].is_object()) {
    script_ = RemoteConfigScript::fromJson(
        settings["providers"].value("remoteConfig", nlohmann::json()), RemoteConfigScript{});
  }
}

RemoteConfig::~RemoteConfig() {
  // The timer callbacks hold a bare this, so they must not fire once the object is gone.
  for (auto id : timers_)
    runtime_.timers().cancel(TimerHandle{id});
}

bool RemoteConfig::initialize() {
  calls_.push_back("init");
  if (script_.absent || script_.loadFails) return false;
  initialized_ = true;
  return true;
}

void RemoteConfig::fetch(std::function<void(bool ok)> done) {
  calls_.push_back("fetch");
  if (!initialized_) {
    if (done) done(false);
    return;
  }
  const std::string outcome = script_.outcome;
  // With "never" the callback is not called at all, not even with false.
  if (outcome == "never") return;
  const bool ok = outcome == "success" || outcome == "late";
  const double delay = outcome == "late" ? script_.lateMs : script_.delayMs;
  // The values are copied when the fetch starts, so a later change to the script does not alter a
  // fetch under way.
  nlohmann::json values = script_.values;
  auto handle = runtime_.timers().performWithDelay(delay, [this, ok, values, done](const auto&) {
    if (ok) {
      // A successful fetch replaces the whole cache, so keys gone from the script disappear.
      // Strings are stored as they are, nulls are skipped and other values become JSON text: 5 is
      // stored as "5". A failed fetch leaves the old cache in place.
      cache_.clear();
      for (auto it = values.begin(); it != values.end(); ++it) {
        if (it->is_string())
          cache_[it.key()] = it->get<std::string>();
        else if (!it->is_null())
          cache_[it.key()] = it->dump();
      }
    }
    if (done) done(ok);
  });
  timers_.push_back(handle.id);
}

std::optional<std::string> RemoteConfig::getValue(const std::string& key) {
  calls_.push_back("getValue:" + key);
  auto it = cache_.find(key);
  if (it == cache_.end()) return std::nullopt;
  return it->second;
}

}  // namespace engine::providers
