#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "scripts/Module.hpp"
#include "scripts/RegistryKey.hpp"

// A listener set: listener key -> function of one argument. Sets are shared, never copied nor
// changed once made, so re-installing a set brings back that very map.
using NetListener = std::function<void(const nlohmann::json&)>;
using NetListenerMap = std::map<std::string, NetListener>;
using NetListenerSet = std::shared_ptr<const NetListenerMap>;

inline NetListenerSet makeListenerSet(NetListenerMap entries = {}) {
  return std::make_shared<NetListenerMap>(std::move(entries));
}

// The facade's listener table: exactly one set is current.
class PhotonCallbackHelper {
 public:
  PhotonCallbackHelper() : current_(makeListenerSet()) {}

  void setListeners(NetListenerSet map) { current_ = map ? std::move(map) : makeListenerSet(); }
  const NetListenerSet& getListeners() const { return current_; }
  void clearListeners() { current_ = makeListenerSet(); }

  // Calls the current set's function for `key`, if it has one.
  void call(const std::string& key, const nlohmann::json& data) const;

 private:
  NetListenerSet current_;
};

// What loading "scripts/network/PhotonCallbackHelper" yields: the listener-table class, which the
// facade instantiates once.
class PhotonCallbackHelperClass : public client::Module {
 public:
  static constexpr const char* kPath = "scripts/network/PhotonCallbackHelper";
  static constexpr client::ServiceKey kKey{"POMELO_CALLBACK_HELPER"};
  std::unique_ptr<PhotonCallbackHelper> new_() const {
    return std::make_unique<PhotonCallbackHelper>();
  }
};
