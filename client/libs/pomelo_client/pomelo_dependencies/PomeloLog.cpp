/*
 * Sends diagnostics through engine::print, and so the hook, but errors straight to the console, or
 * to stderr while no runtime exists.
 */
#include "libs/pomelo_client/pomelo_dependencies/PomeloLog.hpp"

#include <cstdio>
#include <engine/core/Console.hpp>
#include <engine/core/Runtime.hpp>

namespace pomelo {

void consoleLine(const std::string& line) {
  engine::print(line);
}

void errorLine(const std::string& text) {
  const std::string line = "Error : " + text;
  if (auto* rt = engine::Runtime::currentOrNull()) {
    rt->console().write(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

}  // namespace pomelo
