#pragma once

#include <engine/core/Runtime.hpp>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <utility>

namespace testsupport {

// The options a test's runtime starts from: headless, on the virtual clock, its documents and
// preferences in `dataDir`, the stand-ins scripted by `settings`; the engine's defaults for the
// rest. A test that needs another platform, a real clock or a window builds its own.
inline engine::RuntimeOptions runtimeOptions(std::filesystem::path dataDir,
                                             nlohmann::json settings = nlohmann::json::object()) {
  engine::RuntimeOptions o;
  o.virtualClock = true;
  o.dataDir = std::move(dataDir);
  o.settings = std::move(settings);
  return o;
}

}  // namespace testsupport
