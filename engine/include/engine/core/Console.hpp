#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>

namespace engine {

// The process's console: every diagnostic line of the game goes through print(), which a hook may
// wrap (the game's logger forwards some lines to analytics). Lines are also kept for tests.
class Console {
 public:
  using Sink = std::function<void(const std::string& line)>;
  // A hook receives the line and the previous sink; it decides whether and how to pass it on.
  using Hook = std::function<void(const std::string& line, const Sink& next)>;

  void print(const std::string& line);
  void setHook(Hook hook) { hook_ = std::move(hook); }
  void clearHook() { hook_ = nullptr; }
  // The raw sink (stderr by default) bypasses the hook.
  void write(const std::string& line);
  void setSink(Sink sink) { sink_ = std::move(sink); }

  // The most recent lines, at most kKeptLines of them (a long run must not grow without end).
  static constexpr std::size_t kKeptLines = 20000;
  const std::deque<std::string>& lines() const { return lines_; }
  void clearLines() { lines_.clear(); }
  bool contains(const std::string& fragment) const;

 private:
  Hook hook_;
  Sink sink_;
  std::deque<std::string> lines_;
};

// Prints through the current runtime's console, or to stderr when no runtime exists.
void print(const std::string& line);

}  // namespace engine
