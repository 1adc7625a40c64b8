#include "CustomConfig.hpp"

#include <engine/core/Platform.hpp>
#include <engine/core/Runtime.hpp>

#include "data/strings.hpp"
#include "libs/libs.hpp"
#include "scripts/paths.hpp"

namespace client {
namespace {

const RegisterModule kObjectModule("libs/others/ObjectBase",
                                   [] { return std::make_shared<Module>(); });

}  // namespace

CustomConfig::CustomConfig() {
  PATHS = {
      {"UTIL_PATH", "libs/others/UtilBase"},
      {"LOGGER", Logger::kPath},
      {"BASE_OBJECT", "libs/others/ObjectBase"},
      {"POMELO_CONFIG", "PomeloConfig"},
      {"CUSTOM_MAIN", "scripts/custom_main"},
      {"LIB_PATH", libs::kPath},
      {"SCRIPT_PATH", paths::kPath},
      {"STRINGS_PATH", strings::kPath},
  };
}

std::shared_ptr<Module> CustomConfig::getUtilClass() {
  return modules().require(PATHS.at("UTIL_PATH"));
}

Logger& CustomConfig::getLogger() {
  return *modules().require<Logger>(PATHS.at("LOGGER"));
}

std::shared_ptr<Module> CustomConfig::getObjectClass() {
  return modules().require(PATHS.at("BASE_OBJECT"));
}

std::shared_ptr<Module> CustomConfig::getPomeloConfig() {
  return modules().require(PATHS.at("POMELO_CONFIG"));
}

bool CustomConfig::isIOS() const {
  return engine::isIOS();
}

std::string CustomConfig::getPlatform() const {
  return isIOS() ? "i" : "a";
}

void CustomConfig::init() {
  // 1. The class system; its factory (newClass) is the C++ base-class construction, so loading
  // the object module is all the hook needs.
  getObjectClass();
  // 2. The global logging functions do nothing; this also installs the print hook.
  logger = getLogger().getLoggers(nlohmann::json{{Logger::DISABLE_ALL, true}});
  for (const auto& path : ModuleTable::global().duplicates())
    getLogger().echo("WARNING : module registered twice : ", path);
  // 3. Libraries, all of them before any service.
  auto libraries = modules().require<libs::LibsModule>(PATHS.at("LIB_PATH"));
  libraries->init();
  libs = libraries->files();
  // 4. Text, then the screen registry (published before the first service), then services.
  text = strings::table();
  auto scripts = modules().require<paths::PathsModule>(PATHS.at("SCRIPT_PATH"));
  ui = ScreenRegistry({paths::_UI.begin(), paths::_UI.end()});
  scripts->init(class_);
  // 5. The main start-up module; loading it runs it.
  modules().require(PATHS.at("CUSTOM_MAIN"));
}

CustomConfig* ConfigRef::get() const {
  AppState* state = AppState::currentOrNull();
  return state ? state->configObject.get() : nullptr;
}

// The loader is made first, so the configuration goes before the modules it holds.
AppState::AppState(engine::Runtime& rt) : runtime(rt), modules(rt.service<RunModules>().loader) {}

AppState::~AppState() {
  logger = LoggerFunctions{};  // its functions point into this run's logger
}

AppState& AppState::current() {
  return engine::Runtime::current().service<AppState>();
}

AppState* AppState::currentOrNull() {
  // Never creates the state: a runtime being torn down must not grow a new facility.
  auto* rt = engine::Runtime::currentOrNull();
  return rt ? rt->findService<AppState>() : nullptr;
}

CustomConfig& AppState::makeConfig() {
  configObject = std::make_shared<CustomConfig>();
  return *configObject;
}

}  // namespace client
