/*
 * Forwards analytics calls to the run's Firebase module, looked up on each call and dropped when
 * there is none. A null value is passed on as no value at all.
 */
#include "scripts/AnalyticsPort.hpp"

#include "scripts/Firebase.hpp"
#include "scripts/Lookup.hpp"

namespace client {

void AppAnalyticsPort::buttonPress(const std::string& event, const nlohmann::json& value) {
  auto* analytics = find<Firebase>();
  if (!analytics) return;
  if (value.is_null()) {
    analytics->buttonPress(event);
  } else {
    analytics->buttonPress(event, value);
  }
}

void AppAnalyticsPort::setUserProperty(const std::string& name, const std::string& value) {
  if (!config) return;
  if (auto* analytics = find<Firebase>()) analytics->setUserProperty(name, value);
}

}  // namespace client
