#pragma once

// What other modules need of the analytics wrapper, as one interface for every screen and the
// data dealer. The app wires AppAnalyticsPort (the run's wrapper, found at each use); tests start
// from NullAnalyticsPort.

#include <nlohmann/json.hpp>
#include <string>

namespace client {

class AnalyticsPort {
 public:
  virtual ~AnalyticsPort() = default;
  // value null: the event alone, without parameters.
  virtual void buttonPress(const std::string& event, const nlohmann::json& value = nullptr) = 0;
  virtual void setUserProperty(const std::string& name, const std::string& value) = 0;
};

// No wrapper: nothing is sent.
class NullAnalyticsPort : public AnalyticsPort {
 public:
  void buttonPress(const std::string&, const nlohmann::json&) override {}
  void setUserProperty(const std::string&, const std::string&) override {}
};

class AppAnalyticsPort : public AnalyticsPort {
 public:
  void buttonPress(const std::string& event, const nlohmann::json& value) override;
  // Outside a run (no config yet) nothing is set.
  void setUserProperty(const std::string& name, const std::string& value) override;
};

}  // namespace client
