#pragma once

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "libs/others/Logger.hpp"
#include "scripts/Module.hpp"
#include "scripts/Registry.hpp"
#include "scripts/RunModules.hpp"

namespace engine {
class Runtime;
}

namespace client {

// The one configuration object of a run: registries of services (`class`), screens (`ui`) and
// libraries (`libs`), the text table, the logger and the platform tests.
class CustomConfig : public Module {
 public:
  static constexpr const char* kPath = "CustomConfig";

  CustomConfig();

  std::map<std::string, std::string> PATHS;
  int gameCount = 0;
  Registry libs{"library"};
  Registry class_{"service"};  // `class`
  ScreenRegistry ui;
  nlohmann::json text = nlohmann::json::object();

  std::shared_ptr<Module> getUtilClass();
  Logger& getLogger();
  // Loading the object module makes the class factory available.
  std::shared_ptr<Module> getObjectClass();
  std::shared_ptr<Module> getPomeloConfig();

  bool isIOS() const;
  // "i" on iOS, "a" on every other platform.
  std::string getPlatform() const;

  // Class factory, logger, libraries, text/screens/services, then scripts/custom_main.
  void init();
};

// The global `config`: the configuration object of the live run, owned by its AppState; null
// until the entry module makes it (2000 ms after launch) and once the run is being torn down.
class ConfigRef {
 public:
  CustomConfig* get() const;
  CustomConfig* operator->() const { return get(); }
  CustomConfig& operator*() const { return *get(); }
  operator CustomConfig*() const { return get(); }  // NOLINT: reads as the pointer it was
};
inline constexpr ConfigRef config{};

// What one run owns beyond the engine: its configuration object, beside the modules it has loaded.
// It lives as a facility of the engine runtime, so each runtime (each test) starts clean.
class AppState {
 public:
  explicit AppState(engine::Runtime& rt);
  ~AppState();
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // The state of the live runtime; throws when no runtime is live.
  static AppState& current();
  static AppState* currentOrNull();

  // Makes the run's configuration object, which `config` then answers.
  CustomConfig& makeConfig();

  engine::Runtime& runtime;
  ModuleLoader& modules;  // the run's module loader (RunModules)
  std::shared_ptr<CustomConfig> configObject;
};

}  // namespace client
