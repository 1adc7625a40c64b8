/*
 * Keeps the latest lines in memory and passes each to the sink or, without one, to stderr; print
 * lets a hook step in first.
 */
#include "engine/core/Console.hpp"

#include <cstdio>

#include "engine/core/Runtime.hpp"

namespace engine {

void Console::write(const std::string& line) {
  lines_.push_back(line);
  if (lines_.size() > kKeptLines) lines_.pop_front();
  if (sink_) {
    sink_(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

void Console::print(const std::string& line) {
  if (hook_) {
    auto hook = hook_;  // the hook may replace itself
    // The hook decides what gets written: it may drop, change or add lines, and its writer
    // bypasses the hook.
    hook(line, [this](const std::string& l) { write(l); });
  } else {
    write(line);
  }
}

bool Console::contains(const std::string& fragment) const {
  for (const auto& l : lines_) {
    if (l.find(fragment) != std::string::npos) return true;
  }
  return false;
}

void print(const std::string& line) {
  if (auto* rt = Runtime::currentOrNull()) {
    rt->console().print(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

}  // namespace engine
