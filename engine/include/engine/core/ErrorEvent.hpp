#pragma once

#include <string>

namespace engine {

// What the unhandled-error listener receives when a callback lets an exception escape.
struct ErrorEvent {
  std::string name = "unhandledError";
  std::string errorMessage;
  std::string stackTrace;
};

}  // namespace engine
