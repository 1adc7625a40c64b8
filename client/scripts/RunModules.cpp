/*
 * Reaches the module loader through the live engine runtime; the constructor asks for the run
 * state and the socket context first, so both exist before any module loads.
 */
#include "scripts/RunModules.hpp"

#include <engine/core/Runtime.hpp>
#include <engine/net/IoService.hpp>

#include "Globals.hpp"

namespace client {

RunModules::RunModules(engine::Runtime& rt) {
  rt.service<RunState>();
  rt.service<engine::net::IoService>();
}

ModuleLoader& modules() {
  return engine::Runtime::current().service<RunModules>().loader;
}

ModuleLoader* modulesOrNull() {
  auto* rt = engine::Runtime::currentOrNull();
  auto* run = rt ? rt->findService<RunModules>() : nullptr;
  return run ? &run->loader : nullptr;
}

}  // namespace client
