#pragma once

// What other modules need of the analytics wrapper, as one interface. The app wires
// AppAnalyticsPort (the run's wrapper, found at each use); tests start from NullAnalyticsPort.

#include <nlohmann/json.hpp>
#include <string>

namespace client {

class AnalyticsPort {
 public:
  virtual ~AnalyticsPort() = default;
  // value null: the event alone, without parameters.
  virtual void buttonPress(const std::string& event, const nlohmann::json& value) = 0;
};

// No wrapper: nothing is sent.
class NullAnalyticsPort : public AnalyticsPort {
 public:
  void buttonPress(const std::string&, const nlohmann::json&) override {}
};

class AppAnalyticsPort : public AnalyticsPort {
 public:
  void buttonPress(const std::string& event, const nlohmann::json& value) override;
};

}  // namespace client
