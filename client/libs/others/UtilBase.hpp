#pragma once

#include <cmath>
#include <concepts>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "scripts/Module.hpp"

namespace client {

// A logging level: usually a small whole number, but class-root callers also pass text, which
// only the catch-all level id lets through.
class LogLevel {
 public:
  LogLevel(int level) : value_(level) {}  // NOLINT(google-explicit-constructor)
  LogLevel(const char* level) : value_(std::string(level ? level : "")) {}  // NOLINT
  LogLevel(std::string level) : value_(std::move(level)) {}                 // NOLINT

  // A line passes when an id is set and it equals the level or is the catch-all 99.
  bool passes(std::optional<int> id) const;
  std::string text() const;

 private:
  std::variant<int, std::string> value_;
};

// The console form of one logged value; an absent value is "nil".
std::string toLogText(std::nullptr_t);
std::string toLogText(std::nullopt_t);
std::string toLogText(bool value);
std::string toLogText(const char* value);
std::string toLogText(std::string_view value);
std::string toLogText(const std::string& value);
std::string toLogText(double value);
std::string toLogText(const nlohmann::json& value);
template <std::integral T>
requires(!std::same_as<T, bool>) std::string toLogText(T value) {
  return std::to_string(value);
}
template <std::floating_point T>
requires(!std::same_as<T, double>) std::string toLogText(T value) {
  return toLogText(static_cast<double>(value));
}
template <class T>
std::string toLogText(const std::optional<T>& value) {
  return value ? toLogText(*value) : std::string("nil");
}

// The call stack of the caller, as text (for trace and error lines).
std::string callStack();

// Where every object's lines go: the run's logger implements it, so the root of the classes
// writes through it without knowing the logger's own class.
class LogSink {
 public:
  // The module of the run's logger.
  static constexpr const char* kPath = "libs/others/Logger";
  // The catch-all level id: every level passes.
  static constexpr int DEFAULT = 99;

  virtual ~LogSink() = default;

  // The run's logger once its module has loaded, else null.
  static LogSink* active();

  virtual void log(const LogLevel& level, const std::vector<std::string>& args) = 0;
  virtual void alert(const LogLevel& level, const std::vector<std::string>& args) = 0;
  virtual std::optional<std::string> inspect(const LogLevel& level, const nlohmann::json& value,
                                             const nlohmann::json& options,
                                             const std::optional<std::string>& title) = 0;
  virtual void trace(const LogLevel& level, const std::optional<std::string>& title) = 0;
  virtual void error(const LogLevel& level, const std::optional<std::string>& text) = 0;
};

// Root of the service classes: every object can write console lines that name its class, run a
// guarded call, test value types and read the clocks.
class UtilBase : public Module {
 public:
  static constexpr bool is_class = true;

  explicit UtilBase(std::string name = "<unnamed class>") : name_(std::move(name)) {}

  // The class name (`__name`).
  const std::string& className() const { return name_; }

  template <class... A>
  void log(const LogLevel& level, const A&... values) const {
    writeLog(level, {prefix(), toLogText(values)...}, false);
  }
  template <class... A>
  void alert(const LogLevel& level, const A&... values) const {
    writeLog(level, {prefix(), toLogText(values)...}, true);
  }
  std::optional<std::string> inspect(const LogLevel& level, const nlohmann::json& value,
                                     const nlohmann::json& options = nullptr) const;
  void trace(const LogLevel& level, const std::optional<std::string>& text = std::nullopt) const;
  void error(const LogLevel& level, const std::optional<std::string>& text = std::nullopt) const;

  // Runs fn under a guarded call: true when it ran without error. The error itself is dropped.
  bool call(const std::function<void()>& fn) const noexcept;

  // Wall-clock milliseconds with a fraction; nothing when no clock is available.
  std::optional<double> time() const;
  // Milliseconds since the app started.
  double getTimer() const;

  static bool isTable(const nlohmann::json& value) { return value.is_object() || value.is_array(); }
  static bool isString(const nlohmann::json& value) { return value.is_string(); }
  static bool isNumber(const nlohmann::json& value) { return value.is_number(); }

  // A new list with value first and every numbered entry moved up by one. A list given as a
  // record keeps its other entries (such as a count "n") unchanged; an absent list gives
  // [value].
  static nlohmann::json addToFirst(const nlohmann::json& list, const nlohmann::json& value);

  void exists() const {}

 private:
  std::string prefix() const { return "From " + name_ + " : "; }
  void writeLog(const LogLevel& level, std::vector<std::string> args, bool asAlert) const;

  std::string name_;
};

}  // namespace client
