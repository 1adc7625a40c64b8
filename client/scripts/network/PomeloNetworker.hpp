#pragma once

#include <engine/core/Liveness.hpp>
#include <engine/core/Timers.hpp>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "scripts/Module.hpp"
#include "scripts/RegistryKey.hpp"
#include "scripts/ServerPort.hpp"
#include "scripts/network/ListenerKeys.hpp"
#include "scripts/network/NetworkPorts.hpp"
#include "scripts/network/PhotonCallbackHelper.hpp"
#include "scripts/network/PushKeys.hpp"
#include "scripts/network/PushRouter.hpp"
#include "scripts/network/ReconnectLink.hpp"
#include "scripts/network/ReloadFlow.hpp"
#include "scripts/network/UpdateNotice.hpp"
#include "scripts/network/WaitingRoomBuilder.hpp"

// The one network object of the app: owns the client binding and the listener table, applies the
// drop rule to everything sent, keeps one listener set current, drops and renews the link. Push
// routing, the reload flow, the waiting room and the update notice are its helpers.
class PomeloNetworker : public client::Module,
                        public client::ServerPort,
                        public ListenerKeys,
                        public PushKeys,
                        public ReconnectLink,
                        private ReloadLink {
 public:
  using Reply = NetBinding::Reply;
  using Status = std::function<void(const std::string&)>;

  // How long the reconnect request may stay unanswered before the loop tries again.
  static constexpr double kReconnectReplyTimeoutMs = ReloadFlow::kReconnectReplyTimeoutMs;
  static constexpr const char* kPath = "scripts/network/PomeloNetworker";
  static constexpr client::ServiceKey kKey{"POMELO_NETWORKER"};

  explicit PomeloNetworker(NetworkPorts ports);
  ~PomeloNetworker() override;
  PomeloNetworker(const PomeloNetworker&) = delete;
  PomeloNetworker& operator=(const PomeloNetworker&) = delete;

  // ---- Sending, under the drop rule.
  void request(const std::string& route, const nlohmann::json& msg, Reply cb = nullptr) override;
  void notify(const std::string& route, const nlohmann::json& msg);
  void updateUID(const nlohmann::json& newUid, Reply cb);
  void createRoom(const nlohmann::json& options, Reply cb);
  void joinRoom(const nlohmann::json& rid, const nlohmann::json& options, Reply cb);
  void leaveRoom();
  void joinRandomRoom(nlohmann::json options, Reply cb, std::function<void()> errorback);
  void callJoinRoomFunction();
  void replace();

  // ---- The binding.
  bool isConnected() const override;
  void connect();
  void disconnect();
  void clean();
  void reset();
  NetBinding& binding() { return *binding_; }

  // ---- Listener sets.
  void setCallbacks(NetListenerSet set);
  void loadPrevCallback();
  void setEmptyCallbacks() override;
  void clearCallbacks();
  const NetListenerSet& currentCallbacks() const { return table_.getListeners(); }
  void defaultCallbacks(bool connectNow, std::function<void(const nlohmann::json&)> onJoin,
                        std::function<void()> onLoss, Status status) override;
  void setGameCallBack(const nlohmann::json& options = nullptr);

  // ---- Dropping the link and getting it back.
  void justDisconnect() override;
  void reload();
  // A lost link while the current listener set waits on an outside activity (a provider
  // sign-in), which reload() leaves alone: reconnect without the connection-lost notice, then
  // give that set back, with the set saved before it, and raise its ON_JOIN_LOBBY.
  void rejoinKeepingListeners();
  void showAppUpdateAvailable(const nlohmann::json& params,
                              std::function<void()> whenClosedOffline = nullptr);
  void showMaintenance();
  void showDisconnection();
  bool isShowingDisconnection() const { return false; }
  void networkConnection(std::function<void()> callback, std::function<void()> errorback);

  // ---- The "app" preference group of the binding.
  void setUID(const nlohmann::json& v) { binding_->setUID(v); }
  nlohmann::json getUID() { return binding_->getUID(); }
  void setSID(const nlohmann::json& v) { binding_->setSID(v); }
  void setRID(const nlohmann::json& v) { binding_->setRID(v); }
  void setTime(const nlohmann::json& v) { binding_->setTime(v); }

  // The four steps of a drop, without stopping a running reconnection loop (the loop's own use).
  void dropLink() override;
  // The waiting-room builder, on a join reply or a "tl" push.
  void buildWaitingRoom(const nlohmann::json& reply);

  NetworkPorts& ports() { return ports_; }

 private:
  struct RetrySlot {
    engine::TimerHandle timer;
  };
  engine::TimerHandle after(double ms, std::function<void()> fn);
  void restartReconnectTimer();

  // What the reload flow reaches of the link.
  void requestPastDropRule(const std::string& route, const nlohmann::json& msg, Reply cb) override;
  void installPushDispatcher() override { setGameCallBack(nlohmann::json::object()); }
  NetListenerSet currentListeners() const override { return table_.getListeners(); }
  NetListenerSet savedListeners() const override { return previous_; }
  void restoreListeners(NetListenerSet current, NetListenerSet saved) override;
  void raise(const std::string& key, const nlohmann::json& data) override;

  NetworkPorts ports_;
  PhotonCallbackHelper table_;
  std::unique_ptr<NetBinding> binding_;
  NetListenerSet previous_;
  std::shared_ptr<RetrySlot> lastRetrySlot_;
  engine::Liveness liveness_;
  WaitingRoomBuilder waitingRoom_{ports_};
  PushRouter push_{ports_, waitingRoom_};
  ReloadFlow reload_{ports_, *this};
  UpdateNotice updateNotice_{ports_, [this] { return isConnected(); }};
};
