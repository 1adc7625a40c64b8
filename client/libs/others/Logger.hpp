#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "libs/others/ObjectBase.hpp"

namespace client {

// The five process-wide logging functions that getLoggers hands out. A function left empty does
// nothing; building the arguments is then all a call costs.
class LoggerFunctions {
 public:
  using LineFn = std::function<void(const LogLevel&, const std::vector<std::string>&)>;
  using InspectFn = std::function<std::optional<std::string>(const LogLevel&, const nlohmann::json&,
                                                             const nlohmann::json&,
                                                             const std::optional<std::string>&)>;
  using TextFn = std::function<void(const LogLevel&, const std::optional<std::string>&)>;

  template <class... A>
  void log(const LogLevel& level, const A&... values) const {
    if (log_) log_(level, {toLogText(values)...});
  }
  template <class... A>
  void alert(const LogLevel& level, const A&... values) const {
    if (alert_) alert_(level, {toLogText(values)...});
  }
  std::optional<std::string> inspect(const LogLevel& level, const nlohmann::json& value,
                                     const nlohmann::json& options = nullptr,
                                     const std::optional<std::string>& title = {}) const {
    return inspect_ ? inspect_(level, value, options, title) : std::nullopt;
  }
  void trace(const LogLevel& level, const std::optional<std::string>& title = {}) const {
    if (trace_) trace_(level, title);
  }
  void error(const LogLevel& level, const std::optional<std::string>& text = {}) const {
    if (error_) error_(level, text);
  }

  bool logEnabled() const { return static_cast<bool>(log_); }
  bool alertEnabled() const { return static_cast<bool>(alert_); }
  bool inspectEnabled() const { return static_cast<bool>(inspect_); }
  bool traceEnabled() const { return static_cast<bool>(trace_); }
  bool errorEnabled() const { return static_cast<bool>(error_); }

  LineFn log_, alert_;
  InspectFn inspect_;
  TextFn trace_, error_;
};

// The global `logger`: set at start-up with every function disabled.
inline LoggerFunctions logger;

// The one logger of the run (module libs/others/Logger, its `kPath`). Lines print when the level
// passes the level id (`DEFAULT`, 99, lets all through); all output goes to the console's own
// sink, never through the print hook.
class Logger : public ObjectBase, public LogSink {
 public:
  static constexpr int ID1 = 1, ID2 = 2, ID3 = 3, ID4 = 4, ID5 = 5, ID6 = 6, ID7 = 7, ID9 = 9,
                       ID10 = 10;

  // Option keys of getLoggers.
  static constexpr const char* USE_LOG_ID = "ul";
  static constexpr const char* INSPECT_TRACE = "dalt";
  static constexpr const char* DISABLE_LOG = "disL";
  static constexpr const char* DISABLE_ALERT = "da";
  static constexpr const char* DISABLE_INSPECT = "di";
  static constexpr const char* DISABLE_TRACE = "dt";
  static constexpr const char* DISABLE_ERROR = "de";
  static constexpr const char* DISABLE_ALL = "dall";

  explicit Logger(const Params& params = Params::object()) : BASE_CLASS("Logger", params) {}

  // The run's instance once its module has loaded, else null.
  static Logger* active();

  // Installs the print hook, sets the level id (absent options: ID1; else the USE_LOG_ID option
  // or DEFAULT) and answers the five functions, each disabled by its option or DISABLE_ALL.
  LoggerFunctions getLoggers(const std::optional<nlohmann::json>& options = std::nullopt);

  void log(const LogLevel& level, const std::vector<std::string>& args) override;
  void alert(const LogLevel& level, const std::vector<std::string>& args) override;
  std::optional<std::string> inspect(const LogLevel& level, const nlohmann::json& value,
                                     const nlohmann::json& options = nullptr,
                                     const std::optional<std::string>& title = {}) override;
  void trace(const LogLevel& level, const std::optional<std::string>& title = {}) override;
  void error(const LogLevel& level, const std::optional<std::string>& text = {}) override;

  // A log line at the instance's own level id: prints whenever an id is set.
  template <class... A>
  void echo(const A&... values) {
    if (levelId_) log(*levelId_, {toLogText(values)...});
  }

  std::optional<int> levelId() const { return levelId_; }
  bool inspectTrace() const { return inspectTrace_; }

 private:
  std::optional<int> levelId_;
  bool inspectTrace_ = false;
};

// The platform's own print, bypassing the hook; secrets are masked.
void rawPrint(const std::string& line);

// The process-wide print of up to three values, as the hook sees it: the values are printed, and
// a first value containing "Error" goes to analytics once analytics has started.
void print(const std::string& a, const std::optional<std::string>& b = std::nullopt,
           const std::optional<std::string>& c = std::nullopt);

// Error lines forwarded by the print hook go to analytics under this event.
inline constexpr const char* kPrintErrorEvent = "qlx_websocket_errors";

// Where the print hook hands a line containing "Error" (its first value and its second, or
// ""). Analytics installs it at start-up; without one such lines are only printed. A line the
// forward itself prints is not forwarded again.
using PrintErrorForward = void (*)(const std::string& message, const std::string& stackTrace);
void setPrintErrorForward(PrintErrorForward forward);

}  // namespace client
