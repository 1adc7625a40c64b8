#pragma once

#include <array>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "libs/others/ObjectBase.hpp"
#include "scripts/RegistryKey.hpp"

namespace client {

// The analytics wrapper (service FIREBASE_ANALYTICS): every analytics event goes through
// buttonPress, which turns the optional value into the event's parameters.
class Firebase : public ObjectBase {
 public:
  static constexpr const char* kPath = "scripts/Firebase";
  static constexpr ServiceKey kKey{"FIREBASE_ANALYTICS"};

  // A filled provider slot: sends one event with its parameters.
  using Slot = std::function<void(const std::string& event, const nlohmann::json& params)>;
  // Starts the analytics service with the platform's API key and crash reporting on.
  using Starter = std::function<Slot(const std::string& apiKey, bool crashReporting)>;

  explicit Firebase(const Params& params = Params::object());

  void initFireBaseanalytics() { initFirebase = true; }
  void initFaceBookanalytics() { initFacebook = true; }
  // Every call starts the service again.
  void initFlurryanalytics();
  bool isInitialized() const { return initFirebase && initFlurry && initFacebook; }

  void buttonPress(const std::string& event, const std::optional<nlohmann::json>& value = {});
  // Only the Firebase Analytics slot would take a user property, and it is never filled.
  void setUserProperty(const std::string& name, const nlohmann::json& value);
  void registered();
  void logFacebookInvite();

  // The event parameters for a value: empty, the error form, or `param`.
  static nlohmann::json eventParams(const std::optional<nlohmann::json>& value);

  const std::string& apiKey() const { return apiKey_; }
  // How the Flurry slot is filled (the engine's analytics stand-in unless replaced).
  void setStarter(Starter starter) { starter_ = std::move(starter); }

  bool initFirebase = false;
  bool initFlurry = false;
  bool initFacebook = false;

 private:
  enum SlotIndex { kFirebaseSlot, kFlurrySlot, kFacebookSlot };
  std::array<Slot, 3> slots_;
  std::string apiKey_;
  Starter starter_;
};

}  // namespace client
