/*
 * Hands the engine's entry call straight on to runMainModule, adding nothing.
 */
#include "AppEntry.hpp"

#include <engine/core/Runtime.hpp>

#include "MainModule.hpp"

namespace client {

void runEntryModule(engine::Runtime& runtime) {
  runMainModule(runtime);
}

}  // namespace client
