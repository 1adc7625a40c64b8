/*
 * Finds the run's record in the live runtime, creating it on first use, or falls back to one
 * process-wide scratch record.
 */
#include "Globals.hpp"

#include <engine/core/Runtime.hpp>
#include <engine/display/Display.hpp>

namespace client {

RunState& run() {
  if (auto* rt = engine::Runtime::currentOrNull()) {
    if (auto* state = rt->findService<RunState>()) return *state;
    return rt->service<RunState>();
  }
  static RunState scratch;
  return scratch;
}

}  // namespace client
