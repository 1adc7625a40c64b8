#pragma once

namespace engine {
class Runtime;
}

namespace client {

// The game's entry module: runs once the runtime exists, before its loop starts.
void runEntryModule(engine::Runtime& runtime);

}  // namespace client
