/*
 * Answers platform questions from the live runtime's options; without a live runtime it reports
 * Android and no simulator, and any name but "ios" means Android.
 */
#include "engine/core/Platform.hpp"

#include "engine/core/Runtime.hpp"

namespace engine {

Platform platformNamed(std::string_view name) {
  return name == "ios" ? Platform::IOS : Platform::Android;
}

Platform platform() {
  const Runtime* rt = Runtime::currentOrNull();
  return rt ? platformNamed(rt->options().platform) : Platform::Android;
}

bool isSimulator() {
  const Runtime* rt = Runtime::currentOrNull();
  return rt && rt->options().environment == "simulator";
}

}  // namespace engine
