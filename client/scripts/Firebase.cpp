/*
 * Sends analytics events through a table of slots, each a function taking an event name and its
 * parameters. initFlurryanalytics fills one slot, from an injected starter or from the engine's
 * analytics service; until then events go nowhere. Values are shaped by eventParams before
 * sending, and text taken from them passes through redaction. Error lines from the print hook
 * arrive by the same route once the module is initialized.
 */
#include "scripts/Firebase.hpp"

#include <engine/core/Platform.hpp>
#include <engine/core/Runtime.hpp>
#include <engine/plugins/Analytics.hpp>

#include "CustomConfig.hpp"
#include "libs/others/Logger.hpp"
#include "libs/others/Secrets.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/Settings.hpp"

namespace client {
namespace {

const RegisterModule kModule(Firebase::kPath, [] { return newClass<Firebase>(); });

// Error lines of the print hook reach the run's analytics once it has started.
void forwardPrintError(const std::string& message, const std::string& stackTrace) {
  // The hook is installed during static initialization, so it can fire before a run exists; the
  // config test comes before the module lookup for that reason.
  if (!config) return;
  auto* analytics = find<Firebase>();
  if (!analytics || !analytics->isInitialized()) return;
  analytics->buttonPress(kPrintErrorEvent, nlohmann::json{{"name", "qlx_websockets"},
                                                          {"errorMessage", message},
                                                          {"stackTrace", stackTrace}});
}

// The comma expression makes the installation a side effect of initializing this constant.
[[maybe_unused]] const bool kForwardInstalled = (setPrintErrorForward(&forwardPrintError), true);

constexpr const char* kErrorNames[] = {"unhandledError", "qlx_websockets", "imagesheetData_Error"};

std::string textForm(const nlohmann::json& value) {
  return secrets::redact(toLogText(value));
}

// The per-platform key is a build setting (runtime settings "analyticsApiKey": {ios, android}).
std::string platformApiKey() {
  const nlohmann::json* keys = client::settings::value("analyticsApiKey");
  const char* platform = engine::isIOS() ? "ios" : "android";
  // A missing key, or one that is not a string, falls through to the empty result.
  if (keys && keys->is_object() && keys->contains(platform) && (*keys)[platform].is_string())
    return (*keys)[platform].get<std::string>();
  return {};
}

}  // namespace

Firebase::Firebase(const Params& params) : BASE_CLASS("Firebase", params) {
  apiKey_ = platformApiKey();
}

void Firebase::initFlurryanalytics() {
  if (starter_) {
    // The starter returns the function that becomes the slot, so the engine service is not touched
    // on this path.
    slots_[kFlurrySlot] = starter_(apiKey_, true);
  } else {
    // The platform's analytics service; its start listener's result is not read.
    auto& service = engine::Runtime::current().service<engine::plugins::Analytics>();
    service.init(apiKey_, true);
    // The service is captured by reference and must outlive the slot.
    slots_[kFlurrySlot] = [&service](const std::string& event, const nlohmann::json& params) {
      service.logEvent(event, params);
    };
  }
  initFlurry = true;
}

nlohmann::json Firebase::eventParams(const std::optional<nlohmann::json>& value) {
  nlohmann::json params = nlohmann::json::object();
  // Null and false count as no value, while 0 and an empty string do not and are sent as param.
  if (!value || value->is_null() || *value == false) return params;
  if (value->is_object() && value->contains("name") && (*value)["name"].is_string()) {
    const std::string name = (*value)["name"];
    for (const char* errorName : kErrorNames) {
      // Only a listed error name keeps separate fields: {"name": "unhandledError", "errorMessage":
      // "x"} stays split, with absent or null fields left out. An object with another name is sent
      // whole, as text under param.
      if (name != errorName) continue;
      params["name"] = name;
      for (const char* field : {"errorMessage", "stackTrace"}) {
        if (value->contains(field) && !(*value)[field].is_null()) {
          params[field] = textForm((*value)[field]);
        }
      }
      return params;
    }
  }
  params["param"] = textForm(*value);
  return params;
}

void Firebase::buttonPress(const std::string& event, const std::optional<nlohmann::json>& value) {
  const nlohmann::json params = eventParams(value);
  for (const auto& slot : slots_) {
    // Empty slots are skipped, because calling an empty std::function throws.
    if (slot) slot(event, params);
  }
}

void Firebase::setUserProperty(const std::string& name, const nlohmann::json& value) {
  // Only the Firebase Analytics slot takes user properties; it is never filled.
  (void)name;
  (void)value;
}

void Firebase::registered() {
  for (const auto& slot : slots_) {
    if (slot) slot("registered", nlohmann::json::object());
  }
}

void Firebase::logFacebookInvite() {
  log("fb_invite");
}

}  // namespace client
