/*
 * Loads the listed services one after another into the caller's map, also keeping each under its
 * path. A module that throws is logged and passed over, so the rest still load, but later modules
 * then find no entry for it from this run.
 */
#include "scripts/paths.hpp"

#include <exception>

#include "libs/others/Logger.hpp"
#include "scripts/RunModules.hpp"

namespace client::paths {
namespace {

const RegisterModule kModule(kPath, [] { return std::make_shared<PathsModule>(); });

template <class... A>
void echo(const A&... values) {
  if (Logger* active = Logger::active()) active->echo(values...);
}

}  // namespace

void PathsModule::init(Registry& classes) {
  for (const auto& entry : _CLASS) {
    try {
      auto module = modules().require(entry.path);
      _files.put(entry.path, module);
      // Stored at once, so the next module sees exactly the entries before it.
      classes.put(entry.key, module);
      echo("Loaded class: ", entry.path);
    } catch (const std::exception& e) {
      echo("WARNING : Class could not be loaded : ", entry.key, e.what());
    } catch (...) {
      echo("WARNING : Class could not be loaded : ", entry.key, "unknown error");
    }
  }
}

}  // namespace client::paths
