#pragma once

#include <engine/core/Liveness.hpp>
#include <engine/core/Timers.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "scripts/network/ListenerKeys.hpp"
#include "scripts/network/NetworkPorts.hpp"
#include "scripts/network/PushKeys.hpp"

class WaitingRoomBuilder;

// The push dispatcher: carries every server push to the screen that handles it. Between "ps"
// and the game scene's own dispatcher, pushes wait here: the scene change runs on a later pass,
// and the game's start may arrive before the scene exists.
class PushRouter : public PushKeys {
 public:
  PushRouter(NetworkPorts& ports, WaitingRoomBuilder& waitingRoom);
  ~PushRouter();
  PushRouter(const PushRouter&) = delete;
  PushRouter& operator=(const PushRouter&) = delete;

  // A dispatcher for the player signed in now (options: isInParty): its pushes and the room's
  // actor events, for the listener set the facade installs.
  NetListenerMap listeners(const nlohmann::json& options);
  // The pushes held since "ps" go to the newest dispatcher, once its set is installed.
  void releaseHeld();

 private:
  struct Dispatch;

  NetworkPorts& ports_;
  WaitingRoomBuilder& waitingRoom_;
  std::weak_ptr<Dispatch> latest_;
  bool holding_ = false;
  std::vector<nlohmann::json> held_;
  engine::TimerHandle holdTimer_;
  engine::Liveness liveness_;
};
