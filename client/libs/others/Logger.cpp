/*
 * Prints levelled lines, framed blocks and call stacks, and takes over the console's print hook so
 * that plain prints end in the same place. getLoggers comes first: it installs the hook and sets
 * levelId_, without which every level check fails and the logging methods print nothing. Each
 * logging method checks the level before it builds text, then writes through rawPrint, where
 * secrets are masked. Hooked prints skip the level check, reach rawPrint through hooked, and may
 * then pass an error line to gForward.
 */
#include "libs/others/Logger.hpp"

#include <cstdio>

#include <engine/core/Runtime.hpp>

#include "libs/others/Secrets.hpp"

namespace client {
namespace {

const RegisterModule kModule(Logger::kPath, [] { return newClass<Logger>(); });

constexpr const char* kAlertBegin =
    "B~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~ALERT~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~B";
constexpr const char* kAlertEnd =
    "E~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~E";
constexpr const char* kInspectDash = "----------------------";
constexpr const char* kInspectBegin = "B-------------------------INSPECT------------------------B";
constexpr const char* kInspectEnd = "E---------------------------------------------------------E";
constexpr const char* kTraceColons = "::::::::::::::::::::::::::";
constexpr const char* kTraceBegin = "B::::::::::::::::::::::::::TRACE::::::::::::::::::::::::::B";
constexpr const char* kTraceEnd = "E:::::::::::::::::::::::::::::::::::::::::::::::::::::::::E";
constexpr const char* kErrorBegin =
    "+++++++++++++++++++++++++++++ERROR+++++++++++++++++++++++++++++";
constexpr const char* kErrorEnd = "+++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++";

// Every value brings its own leading space, so a line starts with one: "From Shop : " and "5" give
// " From Shop :  5".
std::string joinLine(const std::vector<std::string>& args) {
  std::string line;
  for (const auto& a : args) {
    line += ' ';
    line += a;
  }
  return line;
}

// Pretty form of a value; below `depth` levels nested records show as {...} / [...].
nlohmann::json cutAtDepth(const nlohmann::json& value, int depth) {
  if (!value.is_structured()) return value;
  // Scalars have already returned, so only containers are cut: {"a":{"b":1},"c":2} at depth 1
  // becomes {"a":"{...}","c":2}, and depth 0 or less cuts the outermost value too.
  if (depth <= 0) return value.is_object() ? "{...}" : "[...]";
  nlohmann::json out = value.is_object() ? nlohmann::json::object() : nlohmann::json::array();
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (value.is_object()) {
      out[it.key()] = cutAtDepth(*it, depth - 1);
    } else {
      out.push_back(cutAtDepth(*it, depth - 1));
    }
  }
  return out;
}

std::string pretty(const nlohmann::json& value, const nlohmann::json& options) {
  nlohmann::json shown = value;
  if (options.is_object() && options.contains("depth") && options["depth"].is_number_integer()) {
    shown = cutAtDepth(value, options["depth"].get<int>());
  }
  // With the replace handler, invalid UTF-8 yields a substitute character; the default handler
  // would throw out of a log call.
  return shown.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

PrintErrorForward gForward = nullptr;
bool gForwarding = false;

// The hook's work: print the values, then forward an error line to analytics once it started.
void hooked(const std::string& a, const std::optional<std::string>& b,
            const std::optional<std::string>& c) {
  std::string second = b.value_or("");
  std::string line = a;
  // An empty second value leaves no gap, so a and c alone are parted by one tab, while a given but
  // empty c still adds its tab.
  if (!second.empty()) line += "\t" + second;
  if (c) line += "\t" + *c;
  rawPrint(line);
  if (gForwarding || a.find("Error") == std::string::npos || !gForward) return;
  gForwarding = true;  // whatever analytics prints must not come back here
  try {
    gForward(a, second);
  } catch (...) {
    // Clear the flag before rethrowing, or no later error line would be forwarded.
    gForwarding = false;
    throw;
  }
  gForwarding = false;
}

}  // namespace

void rawPrint(const std::string& line) {
  std::string safe = secrets::redact(line);
  if (auto* rt = engine::Runtime::currentOrNull()) {
    // write() goes straight to the sink; engine::print here could call the hook, and so this
    // function, again.
    rt->console().write(safe);
  } else {
    std::fprintf(stderr, "%s\n", safe.c_str());
  }
}

void print(const std::string& a, const std::optional<std::string>& b,
           const std::optional<std::string>& c) {
  hooked(a, b, c);
}

void setPrintErrorForward(PrintErrorForward forward) {
  gForward = forward;
}

Logger* Logger::active() {
  return dynamic_cast<Logger*>(LogSink::active());
}

LoggerFunctions Logger::getLoggers(const std::optional<nlohmann::json>& options) {
  if (auto* rt = engine::Runtime::currentOrNull()) {
    rt->console().setHook(
        [](const std::string& line, const engine::Console::Sink&) { hooked(line, {}, {}); });
  }
  const nlohmann::json opts =
      options && options->is_object()
          ? *options
          : nlohmann::json{{USE_LOG_ID, ID1}};  // no options at all: only level 1 prints
  auto flag = [&](const char* key) {
    // contains() must come first, because operator[] on a const json requires the key to exist.
    // Zero counts as set: only null, false or a missing key give false.
    return opts.contains(key) && !opts[key].is_null() && opts[key] != false;
  };
  if (opts.contains(USE_LOG_ID) && opts[USE_LOG_ID].is_number_integer()) {
    levelId_ = opts[USE_LOG_ID].get<int>();
  } else {
    // An object without a whole-number id opens every level, whereas missing options leave only
    // level 1: {} gives 99, nullopt gives 1.
    levelId_ = DEFAULT;
  }
  // Without the key, the setting of an earlier call stays.
  if (opts.contains(INSPECT_TRACE)) inspectTrace_ = flag(INSPECT_TRACE);

  // Unlike the single switches, this one takes nothing but true: 1 does not disable all.
  const bool all = opts.contains(DISABLE_ALL) && opts[DISABLE_ALL] == true;
  LoggerFunctions out;
  if (!all && !flag(DISABLE_LOG)) {
    // These functions capture this, so they may be called only while the Logger lives.
    out.log_ = [this](const LogLevel& l, const std::vector<std::string>& a) { log(l, a); };
  }
  if (!all && !flag(DISABLE_ALERT)) {
    out.alert_ = [this](const LogLevel& l, const std::vector<std::string>& a) { alert(l, a); };
  }
  if (!all && !flag(DISABLE_INSPECT)) {
    out.inspect_ = [this](const LogLevel& l, const nlohmann::json& v, const nlohmann::json& o,
                          const std::optional<std::string>& t) { return inspect(l, v, o, t); };
  }
  if (!all && !flag(DISABLE_TRACE)) {
    out.trace_ = [this](const LogLevel& l, const std::optional<std::string>& t) { trace(l, t); };
  }
  if (!all && !flag(DISABLE_ERROR)) {
    out.error_ = [this](const LogLevel& l, const std::optional<std::string>& t) { error(l, t); };
  }
  return out;
}

void Logger::log(const LogLevel& level, const std::vector<std::string>& args) {
  if (!level.passes(levelId_)) return;
  rawPrint(joinLine(args));
}

void Logger::alert(const LogLevel& level, const std::vector<std::string>& args) {
  if (!level.passes(levelId_)) return;
  rawPrint("");
  rawPrint(kAlertBegin);
  rawPrint(joinLine(args));
  rawPrint(kAlertEnd);
}

std::optional<std::string> Logger::inspect(const LogLevel& level, const nlohmann::json& value,
                                           const nlohmann::json& options,
                                           const std::optional<std::string>& title) {
  if (!level.passes(levelId_)) return std::nullopt;
  std::string text = pretty(value, options);
  rawPrint("");
  rawPrint(title ? std::string("B") + kInspectDash + *title + kInspectDash + "B" : kInspectBegin);
  // The stack is printed but not returned: the caller gets the bare text.
  rawPrint(inspectTrace_ ? text + "\n" + callStack() : text);
  rawPrint(kInspectEnd);
  return text;
}

void Logger::trace(const LogLevel& level, const std::optional<std::string>& title) {
  if (!level.passes(levelId_)) return;
  rawPrint("");
  rawPrint(title ? std::string("B") + kTraceColons + *title + kTraceColons + "B" : kTraceBegin);
  rawPrint(callStack());
  rawPrint(kTraceEnd);
}

void Logger::error(const LogLevel& level, const std::optional<std::string>& text) {
  if (!level.passes(levelId_)) return;
  std::string dump = callStack();
  // Drop the logger's own frame: what follows the first "error" and one more character.
  if (auto at = dump.find("error"); at != std::string::npos) {
    // substr throws past the end, hence the test: with "error" at 10, a dump of 16 characters
    // leaves "" through substr and one of 15 takes the other branch.
    dump = at + 6 <= dump.size() ? dump.substr(at + 6) : std::string();
  }
  rawPrint("");
  rawPrint(kErrorBegin);
  rawPrint("Error : " + text.value_or(" "));
  rawPrint("TraceBack : " + dump);
  rawPrint(kErrorEnd);
}

}  // namespace client
