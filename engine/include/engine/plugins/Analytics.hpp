#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace engine {
class Runtime;
}

namespace engine::plugins {

struct AnalyticsEvent {
  std::string name;
  nlohmann::json params;  // an object of text values
  double epochSeconds = 0;
};

// The stand-in of the analytics service: started with an API key and crash reporting, then
// sent named events with parameters. Events are recorded for tests and, when the setting
// "analyticsLogFile" names a file, appended to it in the data dir as JSON lines. Events sent
// before init() reach nothing, like the real service.
class Analytics {
 public:
  explicit Analytics(Runtime& runtime);

  // Every call starts the service again.
  void init(const std::string& apiKey, bool crashReporting);
  bool initialized() const { return initialized_; }
  const std::string& apiKey() const { return apiKey_; }
  bool crashReporting() const { return crashReporting_; }
  int initCount() const { return initCount_; }

  void logEvent(const std::string& name, const nlohmann::json& params = nlohmann::json::object());

  const std::vector<AnalyticsEvent>& events() const { return events_; }
  // Events of one name, in order.
  std::vector<AnalyticsEvent> eventsNamed(const std::string& name) const;
  int droppedBeforeInit() const { return dropped_; }
  void clear() { events_.clear(); }

 private:
  void append(const AnalyticsEvent& event);

  Runtime& runtime_;
  bool initialized_ = false;
  bool crashReporting_ = false;
  int initCount_ = 0;
  int dropped_ = 0;
  std::string apiKey_;
  std::vector<AnalyticsEvent> events_;
};

}  // namespace engine::plugins
