#pragma once

#include "scripts/Module.hpp"

namespace engine {
class Runtime;
}

namespace client {

// The modules one run has loaded. It is a facility of the engine runtime, so each runtime (each
// test) loads its modules afresh. It is made after the run's state and its socket context, so
// both outlive every module: links still close on that context when the run ends.
struct RunModules {
  explicit RunModules(engine::Runtime& rt);
  ModuleLoader loader;
};

// The module loader of the live run (made on first use); throws when no runtime is live.
ModuleLoader& modules();
// The same, or null when no runtime is live or it has loaded nothing yet; never makes one, so a
// runtime being torn down does not grow it again.
ModuleLoader* modulesOrNull();

}  // namespace client
