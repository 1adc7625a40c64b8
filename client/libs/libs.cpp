/*
 * Registers the libs module under its path and, on init, requires each library of NAMES in table
 * order, files it under its key and logs the outcome.
 */
#include "libs/libs.hpp"

#include <exception>

#include "libs/others/Logger.hpp"
#include "scripts/RunModules.hpp"

namespace client::libs {
namespace {

const RegisterModule kModule(kPath, [] { return std::make_shared<LibsModule>(); });

template <class... A>
void echo(const A&... values) {
  if (Logger* active = Logger::active()) active->echo(values...);
}

}  // namespace

void LibsModule::init() {
  for (const auto& entry : NAMES) {
    // The try sits inside the loop, so a library that throws is logged and the ones after it still
    // load.
    try {
      _files.put(entry.key, modules().require(std::string(kLibFolder) + entry.path));
      echo("Loaded lib : ", entry.path);
    } catch (const std::exception& e) {
      echo("WARNING : Lib could not be loaded : ", entry.path, e.what());
    } catch (...) {
      echo("WARNING : Lib could not be loaded : ", entry.path, "unknown error");
    }
  }
}

}  // namespace client::libs
