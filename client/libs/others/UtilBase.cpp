/*
 * Gives service objects their logging, guarded calls and clocks, and turns logged values into
 * text. A line goes from a UtilBase method, which adds the class name, to the LogSink found
 * through the module loader; the level is checked there, not here. The sink is looked up on each
 * call, so an object built before the logger loads starts to print once it has, and earlier lines
 * are dropped.
 */
#include "libs/others/UtilBase.hpp"

#include <execinfo.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include <engine/core/Runtime.hpp>

#include "scripts/RunModules.hpp"

namespace client {
namespace {

const RegisterModule kModule("libs/others/UtilBase", [] { return std::make_shared<Module>(); });

}  // namespace

bool LogLevel::passes(std::optional<int> id) const {
  if (!id) return false;
  if (*id == LogSink::DEFAULT) return true;
  // Text levels fail here whatever they hold: with id 1, level 1 passes, level 2 and "1" do not.
  const int* level = std::get_if<int>(&value_);
  return level && *level == *id;
}

std::string LogLevel::text() const {
  if (const int* level = std::get_if<int>(&value_)) return std::to_string(*level);
  return std::get<std::string>(value_);
}

std::string toLogText(std::nullptr_t) {
  return "nil";
}
std::string toLogText(std::nullopt_t) {
  return "nil";
}
std::string toLogText(bool value) {
  return value ? "true" : "false";
}
// Without this overload a string literal would convert to bool and print "true".
std::string toLogText(const char* value) {
  return value ? std::string(value) : std::string("nil");
}
std::string toLogText(std::string_view value) {
  return std::string(value);
}
std::string toLogText(const std::string& value) {
  return value;
}
std::string toLogText(double value) {
  // Not left to snprintf, whose spelling of NaN and infinity varies between platforms.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buf[32];
  // Fourteen digits hide binary rounding: 0.1 + 0.2 gives "0.3" and 12.0 gives "12".
  std::snprintf(buf, sizeof buf, "%.14g", value);
  return buf;
}
std::string toLogText(const nlohmann::json& value) {
  if (value.is_null()) return "nil";
  if (value.is_string()) return value.get<std::string>();
  // Top level only: 1.0 gives "1", while [1.0] is dumped as "[1.0]".
  if (value.is_number_float()) return toLogText(value.get<double>());
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

LogSink* LogSink::active() {
  ModuleLoader* loader = modulesOrNull();
  return loader ? dynamic_cast<LogSink*>(loader->loaded(kPath).get()) : nullptr;
}

std::string callStack() {
  void* frames[48];
  int n = ::backtrace(frames, 48);
  std::string out = "stack traceback:";
  // backtrace_symbols returns one block that holds the strings too, so a single free releases
  // everything; on failure it is null and each frame shows "?".
  std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, n), &std::free);
  // Frame 0 is this function.
  for (int i = 1; i < n; ++i) {
    out += "\n\t";
    out += symbols ? symbols.get()[i] : "?";
  }
  return out;
}

void UtilBase::writeLog(const LogLevel& level, std::vector<std::string> args, bool asAlert) const {
  LogSink* active = LogSink::active();
  if (!active) return;
  if (asAlert) {
    active->alert(level, args);
  } else {
    active->log(level, args);
  }
}

std::optional<std::string> UtilBase::inspect(const LogLevel& level, const nlohmann::json& value,
                                             const nlohmann::json& options) const {
  LogSink* active = LogSink::active();
  if (!active) return std::nullopt;
  return active->inspect(level, value, options, "From " + name_);
}

void UtilBase::trace(const LogLevel& level, const std::optional<std::string>& text) const {
  if (LogSink* active = LogSink::active()) active->trace(level, prefix() + text.value_or(""));
}

void UtilBase::error(const LogLevel& level, const std::optional<std::string>& text) const {
  if (LogSink* active = LogSink::active()) active->error(level, prefix() + text.value_or(""));
}

bool UtilBase::call(const std::function<void()>& fn) const noexcept {
  if (!fn) return false;
  try {
    fn();
    return true;
  } catch (...) {
    return false;
  }
}

std::optional<double> UtilBase::time() const {
  if (auto* rt = engine::Runtime::currentOrNull()) return rt->epochSeconds() * 1000.0;
  using namespace std::chrono;
  return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

double UtilBase::getTimer() const {
  auto* rt = engine::Runtime::currentOrNull();
  return rt ? rt->now() : 0.0;
}

nlohmann::json UtilBase::addToFirst(const nlohmann::json& list, const nlohmann::json& value) {
  if (list.is_array()) {
    // array() keeps a value that is itself a list as one entry: [1] before [2] gives [[1],2].
    nlohmann::json out = nlohmann::json::array({value});
    for (const auto& v : list)
      out.push_back(v);
    return out;
  }
  if (list.is_object()) {
    // Numbered entries are keyed "1", "2", ...; anything else is copied as it is.
    nlohmann::json out = nlohmann::json::object();
    out["1"] = value;
    for (const auto& [k, v] : list.items()) {
      char* end = nullptr;
      long index = std::strtol(k.c_str(), &end, 10);
      // The whole key must be a number of at least 1. {"1":"a","n":1} with "x" in front gives
      // {"1":"x","2":"a","n":1}; writing to a fresh object keeps moved entries from overwriting
      // unread ones.
      if (!k.empty() && end && *end == '\0' && index >= 1) {
        out[std::to_string(index + 1)] = v;
      } else {
        out[k] = v;
      }
    }
    return out;
  }
  return nlohmann::json::array({value});
}

}  // namespace client
