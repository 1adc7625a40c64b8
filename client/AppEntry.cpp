#include "AppEntry.hpp"

#include <engine/core/Runtime.hpp>

namespace client {

void runEntryModule(engine::Runtime& runtime) {
  (void)runtime;
}

}  // namespace client
