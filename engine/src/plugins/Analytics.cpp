/*
 * Collects analytics events in memory and, if the settings name a log file, also appends each one
 * to it as a line of JSON. Events logged before init are counted as dropped and not kept for
 * later.
 */
#include "engine/plugins/Analytics.hpp"

#include <fstream>

#include "engine/core/Runtime.hpp"

namespace engine::plugins {

Analytics::Analytics(Runtime& runtime) : runtime_(runtime) {}

void Analytics::init(const std::string& apiKey, bool crashReporting) {
  apiKey_ = apiKey;
  crashReporting_ = crashReporting;
  initialized_ = true;
  ++initCount_;
}

void Analytics::logEvent(const std::string& name, const nlohmann::json& params) {
  if (!initialized_) {
    ++dropped_;
    return;
  }
  // Params that are not an object are stored as an empty object, so memory and log have the same
  // shape.
  AnalyticsEvent event{name, params.is_object() ? params : nlohmann::json::object(),
                       runtime_.epochSeconds()};
  events_.push_back(event);
  append(event);
}

std::vector<AnalyticsEvent> Analytics::eventsNamed(const std::string& name) const {
  std::vector<AnalyticsEvent> out;
  for (const auto& e : events_) {
    if (e.name == name) out.push_back(e);
  }
  return out;
}

void Analytics::append(const AnalyticsEvent& event) {
  const auto& settings = runtime_.options().settings;
  auto it = settings.find("analyticsLogFile");
  if (it == settings.end() || !it->is_string()) return;
  // A plain file name inside the data dir, nothing that points elsewhere.
  std::filesystem::path name(it->get<std::string>());
  // A name such as "logs/a.txt" has a parent path and is refused with a warning; the event itself
  // is already in events_.
  if (name.empty() || name.has_parent_path() || name == "." || name == "..") {
    runtime_.console().print("WARNING : analytics log file must be a plain file name");
    return;
  }
  nlohmann::json line = {
      {"time", event.epochSeconds}, {"event", event.name}, {"params", event.params}};
  std::ofstream out(runtime_.dataDir() / name, std::ios::app);
  // The indent of -1 keeps each record on one line, and the replace handler substitutes invalid
  // UTF-8 where dump would otherwise throw.
  out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  if (!out) runtime_.console().print("WARNING : cannot append to the analytics log");
}

}  // namespace engine::plugins
