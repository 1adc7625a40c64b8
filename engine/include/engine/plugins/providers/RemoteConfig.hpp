#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Runtime;
}

namespace engine::providers {

// How the remote-config stand-in answers. Read from settings["providers"]["remoteConfig"] or
// set by a test.
struct RemoteConfigScript {
  bool absent = false;     // no plug-in on this build
  bool loadFails = false;  // the plug-in is there but does not start
  // "success" (the values become current), "error" (the cache stays), "never", "late".
  std::string outcome = "success";
  double delayMs = 0;
  double lateMs = 600000;
  nlohmann::json values = nlohmann::json::object();  // key -> text

  static RemoteConfigScript fromJson(const nlohmann::json& j, RemoteConfigScript base);
};

// The stand-in of the remote-config service: initialise, fetch with a completion callback, and
// read a value by key as text. Records what it was asked.
class RemoteConfig {
 public:
  explicit RemoteConfig(Runtime& runtime);
  ~RemoteConfig();
  RemoteConfig(const RemoteConfig&) = delete;
  RemoteConfig& operator=(const RemoteConfig&) = delete;

  RemoteConfigScript& script() { return script_; }
  // Whether the plug-in exists on this build.
  bool present() const { return !script_.absent; }
  // Starts the plug-in; false when it cannot start.
  bool initialize();
  bool initialized() const { return initialized_; }
  // Fetches and, on success, activates the values; `done(ok)` runs once on the loop (or never).
  void fetch(std::function<void(bool ok)> done);
  // The current value of a key, as text; none when it has no value.
  std::optional<std::string> getValue(const std::string& key);

  const std::vector<std::string>& calls() const { return calls_; }

 private:
  Runtime& runtime_;
  RemoteConfigScript script_;
  bool initialized_ = false;
  std::map<std::string, std::string> cache_;
  std::vector<std::string> calls_;
  std::vector<std::uint64_t> timers_;
};

}  // namespace engine::providers
