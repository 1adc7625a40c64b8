#pragma once

#include <engine/core/Timers.hpp>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "scripts/Module.hpp"
#include "scripts/RegistryKey.hpp"

class PomeloNetworker;

// The message handler of an older real-time game that shares this link. Only its load runs in
// this app: nothing reads the registry entry, and no instance is ever made.
class NetworkFunctionClass {
 public:
  // What the module takes from the registries while it loads (absent entries stay null).
  struct LoadContext {
    std::shared_ptr<client::Module> encodeDecode;  // ENCODE_DECODE: no entry provides it
    std::shared_ptr<client::Module> playerClass;   // PLAYER_CLASS: no entry provides it
    std::shared_ptr<client::Module> pomeloClientClass;
    std::shared_ptr<client::Module> preference;
    std::function<PomeloNetworker*()> networker;
  };
  // Module state set up at load.
  struct ModuleState {
    LoadContext taken;
    int pingCount = 0;
    int sampleCount = 0;
    bool measuring = false;
    bool offsetReady = false;
    std::vector<nlohmann::json> pingSamples;
    std::vector<double> clockOffsets;
    std::map<std::string, std::vector<double>> rangeBuckets;
    engine::TimerHandle offsetTimer;
    nlohmann::json localPlayerId;
  };

  static constexpr const char* kClassName = "NetworkFunctionClass";
  static constexpr const char* kPath = "scripts/network/NetworkFunctionClass";
  static constexpr client::ServiceKey kKey{"NETWORK_CLASS"};
  static constexpr double kOffsetIntervalMs = 500;

  // Loads the module: takes its registry entries, sets up its state and its two global timer
  // functions, and answers the class itself (the registry holds the class, not an instance).
  static const NetworkFunctionClass* load(LoadContext context);
  static ModuleState& state();

  const char* name() const { return kClassName; }

 private:
  NetworkFunctionClass() = default;
};

// What the registry entry NETWORK_CLASS holds: the class itself.
class NetworkFunctionClassModule : public client::Module {
 public:
  explicit NetworkFunctionClassModule(const NetworkFunctionClass* cls) : theClass(cls) {}
  const NetworkFunctionClass* theClass;
};

// Would start and stop the 500 ms clock-offset pings of the real-time game; nothing calls them.
void startOffSetCal();
void stopOffSetCal();
