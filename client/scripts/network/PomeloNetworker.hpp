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
#include "scripts/class/NetRequester.hpp"
#include "scripts/network/ListenerKeys.hpp"
#include "scripts/network/NetworkPorts.hpp"
#include "scripts/network/PhotonCallbackHelper.hpp"

// The one network object of the app: owns the client binding and the listener table, applies the
// drop rule to everything sent, keeps one listener set current, drops and renews the link.
class PomeloNetworker : public client::Module, public NetRequester, public ListenerKeys {
 public:
  using Reply = NetBinding::Reply;
  using Status = std::function<void(const std::string&)>;

  // Push keys: relay kinds in `msgType` and the fields that select a handler.
  static constexpr const char* MESSAGE = "m";
  static constexpr const char* UNFRIEND = "uf";
  static constexpr const char* PARTY_MESSAGE = "pm";
  static constexpr const char* FRND_RQST = "fr";
  static constexpr const char* ACPT_FRND = "af";
  static constexpr const char* PARTY_INVITE = "pi";
  static constexpr const char* ENDGAME_MESSAGE = "em";
  static constexpr const char* FRND_DETAILS = "fd";
  static constexpr const char* TAKE_TO_Lobby = "tl";
  static constexpr const char* PRE_GAME_START = "ps";
  static constexpr const char* COUNTDOWN = "t";
  static constexpr const char* NOT_ENOUGH_PARTY_PLAYERS = "al";
  static constexpr const char* KICK = "k";
  static constexpr const char* SWAP_WORD = "ct";
  static constexpr const char* ENDGAMETIMER = "et";
  static constexpr const char* GAME_START = "s";
  static constexpr const char* TURNSTART = "st";
  static constexpr const char* TURNEND = "te";
  static constexpr const char* GUESS = "g";
  static constexpr const char* ENDGAME = "e";
  static constexpr const char* GAMETIMER = "gt";
  static constexpr const char* ANIMATION = "am";
  static constexpr const char* DRAW = "d";
  static constexpr const char* WORD_SELECT = "w";
  static constexpr const char* INTERSCORE_APPRECIATION = "ia";

  // How long the reconnect request may stay unanswered before the loop tries again.
  static constexpr double kReconnectReplyTimeoutMs = 20000;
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
  bool isConnected() const;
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
                        std::function<void()> onLoss, Status status);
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
  void dropLink();
  // The waiting-room builder, on a join reply or a "tl" push.
  void buildWaitingRoom(const nlohmann::json& reply);

  NetworkPorts& ports() { return ports_; }

 private:
  friend struct PushDispatch;
  struct RetrySlot {
    engine::TimerHandle timer;
  };
  engine::TimerHandle after(double ms, std::function<void()> fn);
  void cancel(engine::TimerHandle h);
  void restartReconnectTimer();
  void onReconnectReply(const nlohmann::json& reply, std::uint64_t generation);
  void reloadSucceeded(std::uint64_t generation);
  void finishGoToMenu(std::uint64_t generation);

  NetworkPorts ports_;
  PhotonCallbackHelper table_;
  std::unique_ptr<NetBinding> binding_;
  NetListenerSet previous_;
  std::shared_ptr<RetrySlot> lastRetrySlot_;
  engine::Liveness liveness_;
  std::uint64_t reloadGeneration_ = 0;
  engine::TimerHandle reconnectReplyTimer_;
  // Between "ps" and the game scene's own listener set, pushes wait here: the scene change
  // runs on a later pass, and the game's start may arrive before the scene exists.
  bool holdingForGameScene_ = false;
  std::vector<nlohmann::json> heldForGameScene_;
  engine::TimerHandle holdTimer_;
};
