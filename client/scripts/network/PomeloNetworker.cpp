/*
 * Sends the app's requests through a replaceable binding, routes that binding's events to one
 * current listener set, and drops and renews the link. Each binding is given forwarders that look
 * up the listener in the table when an event arrives, so changing sets never touches the binding.
 * Sends made while the link is down are dropped, except for the reload flow's own path. A drop
 * empties the listeners before it destroys the binding and makes the next one, so late events of
 * the old link find no listener.
 */
#include "scripts/network/PomeloNetworker.hpp"

#include <engine/core/Console.hpp>
#include <engine/core/Runtime.hpp>

#include "scripts/SpinnerPort.hpp"
#include "scripts/network/LinkTimers.hpp"
#include "scripts/network/ReconnectionClass.hpp"

using nlohmann::json;

PomeloNetworker::PomeloNetworker(NetworkPorts ports) : ports_(std::move(ports)) {
  // The first reset has no old binding to release. It throws when none can be made, so a
  // constructed object holds a binding and connect() or clean() need no test.
  reset();
}

PomeloNetworker::~PomeloNetworker() = default;

engine::TimerHandle PomeloNetworker::after(double ms, std::function<void()> fn) {
  return link_timers::after(liveness_, ms, std::move(fn));
}

// ---- Sending

void PomeloNetworker::request(const std::string& route, const json& msg, Reply cb) {
  // An offline request vanishes without calling cb, so a caller must not wait on the reply alone.
  if (!isConnected()) return;
  binding_->request(route, msg, std::move(cb));
}

void PomeloNetworker::notify(const std::string& route, const json& msg) {
  if (!isConnected()) return;
  binding_->notify(route, msg);
}

void PomeloNetworker::updateUID(const json& newUid, Reply cb) {
  if (!isConnected()) return;
  binding_->request("connector.entryHandler.updateUID",
                    json{{"newUID", newUid}, {"VCode", ports_.build->versionCode()}},
                    std::move(cb));
}

void PomeloNetworker::createRoom(const json& options, Reply cb) {
  if (!isConnected()) return;
  binding_->createRoom(options, std::move(cb));
}

void PomeloNetworker::joinRoom(const json& rid, const json& options, Reply cb) {
  if (!isConnected()) return;
  binding_->joinRoom(rid, options, std::move(cb));
}

void PomeloNetworker::leaveRoom() {
  if (!isConnected()) return;
  // Emptied before the leave goes out, so events about the departure find no listener. The
  // replaced set stays in previous_ for loadPrevCallback.
  setEmptyCallbacks();
  binding_->leaveRoom();
}

void PomeloNetworker::joinRandomRoom(json options, Reply cb, std::function<void()> errorback) {
  if (!isConnected()) {
    // Unlike the other sends, this one reports being offline; cb is then not called.
    if (errorback) errorback();
    return;
  }
  if (!options.is_object()) options = json::object();
  binding_->joinRandomRoom(options, std::move(cb));
}

void PomeloNetworker::callJoinRoomFunction() {
  json options = json::object();
  if (ports_.profile) {
    if (auto name = ports_.profile->getUserName()) options["username"] = *name;
  }
  // The reply goes straight to the waiting-room builder. When offline, the empty errorback makes
  // the call a no-op.
  joinRandomRoom(
      options, [this](const json& reply) { waitingRoom_.build(reply); }, [] {});
}

void PomeloNetworker::replace() {
  notify("connector.entryHandler.replaceData", json::object());
}

// ---- The binding

bool PomeloNetworker::isConnected() const {
  return binding_ && binding_->isConnected();
}
void PomeloNetworker::connect() {
  binding_->connect();
}
void PomeloNetworker::disconnect() {
  binding_->destroy();
}
void PomeloNetworker::clean() {
  binding_->clean();
}

void PomeloNetworker::reset() {
  NetListenerMap forwarders;
  for (const char* key : kListenerKeys) {
    // The key's literal, not a copy: a forwarder of a pointer and a literal is held without an
    // allocation of its own.
    forwarders[key] = [this, key](const json& data) { table_.call(key, data); };
  }
  auto fresh = ports_.makeBinding ? ports_.makeBinding(std::move(forwarders)) : nullptr;
  // Thrown before binding_ is touched, so a failed reset keeps the old binding.
  if (!fresh) throw std::logic_error("PomeloNetworker: no client binding to make");
  // The old binding may be the one whose callback is running now: release it after the pass.
  if (binding_) {
    // Made shared because the deferred function captures it by copy, which a unique_ptr forbids.
    // With no current runtime the old binding dies at the end of this block.
    std::shared_ptr<NetBinding> old(std::move(binding_));
    if (auto* rt = engine::Runtime::currentOrNull()) rt->defer([old] {});
  }
  binding_ = std::move(fresh);
}

// ---- Listener sets

void PomeloNetworker::setCallbacks(NetListenerSet set) {
  // One step of history: going from set A to B to C leaves B to return to, and A is forgotten.
  previous_ = table_.getListeners();
  table_.setListeners(std::move(set));
}

void PomeloNetworker::loadPrevCallback() {
  if (previous_) table_.setListeners(previous_);
}

void PomeloNetworker::setEmptyCallbacks() {
  setCallbacks(makeListenerSet());
}

void PomeloNetworker::clearCallbacks() {
  // Leaves previous_ alone, unlike setEmptyCallbacks, so the set saved earlier can still be
  // restored.
  table_.clearListeners();
}

void PomeloNetworker::restartReconnectTimer() {
  auto slot = lastRetrySlot_;
  if (!slot) return;
  link_timers::cancel(slot->timer);
  std::weak_ptr<RetrySlot> weak = slot;
  // Fires once and does not rearm itself. The slot is held weakly, so the timer does not keep it
  // alive; the connection check runs even when the slot is gone.
  slot->timer = after(6000, [this, weak] {
    if (auto s = weak.lock()) s->timer = {};
    if (!isConnected()) connect();
  });
}

void PomeloNetworker::defaultCallbacks(bool connectNow, std::function<void(const json&)> onJoin,
                                       std::function<void()> onLoss, Status status) {
  auto slot = std::make_shared<RetrySlot>();
  lastRetrySlot_ = slot;
  auto loss = [onLoss] {
    if (onLoss) onLoss();
  };
  auto report = [status](const std::string& text) {
    if (status) status(text);
  };

  NetListenerMap set;
  set[ON_JOIN_LOBBY] = [onJoin, slot](const json& reply) {
    if (onJoin) onJoin(reply);
    // onJoin may have installed another set by now; this function holds its own slot, so the
    // cancel still reaches the right timer.
    link_timers::cancel(slot->timer);
    slot->timer = {};
  };
  set[ON_ERROR] = [this, loss, report](const json&) {
    // The text is reported after 1000 ms even if the link is back by then; the disconnect listener
    // below checks the link first and stays silent.
    after(1000, [this, report] {
      report("Connecting to server...");
      if (!isConnected()) {
        connect();
        restartReconnectTimer();
      }
    });
    loss();
  };
  set[ON_DISCONNECT] = [this, loss, report](const json&) {
    loss();
    after(500, [this, report] {
      if (isConnected()) return;
      report("connecting to server!");
      connect();
      restartReconnectTimer();
    });
  };
  set[ON_JOIN_LOBBY_FAIL] = [this](const json&) {
    after(3000, [this] {
      if (isConnected()) return;
      connect();
      restartReconnectTimer();
    });
  };
  setCallbacks(makeListenerSet(std::move(set)));

  // The listeners are in place before connect(), so an event raised during it already meets this
  // set.
  if (connectNow) {
    connect();
    restartReconnectTimer();
  }
}

// ---- Dropping the link

void PomeloNetworker::dropLink() {
  setEmptyCallbacks();
  disconnect();
  clean();
  reset();
}

void PomeloNetworker::justDisconnect() {
  // A drop from outside ends any reconnection in progress and its pending reconnect request.
  if (auto* loop = ports_.reconnection->loop()) loop->stop();
  reload_.endPending();
  dropLink();
}

void PomeloNetworker::reload() {
  reload_.reload();
}

void PomeloNetworker::rejoinKeepingListeners() {
  reload_.rejoinKeepingListeners();
}

void PomeloNetworker::requestPastDropRule(const std::string& route, const json& msg, Reply cb) {
  binding_->request(route, msg, std::move(cb));
}

void PomeloNetworker::restoreListeners(NetListenerSet current, NetListenerSet saved) {
  // Set directly, because setCallbacks would overwrite previous_ with the set being replaced.
  table_.setListeners(std::move(current));
  previous_ = std::move(saved);
}

void PomeloNetworker::raise(const std::string& key, const json& data) {
  table_.call(key, data);
}

void PomeloNetworker::showMaintenance() {
  justDisconnect();
}
void PomeloNetworker::showDisconnection() {
  justDisconnect();
}

void PomeloNetworker::networkConnection(std::function<void()> callback,
                                        std::function<void()> errorback) {
  ReconnectionClass* loop = ports_.reconnection->loop();
  if (!loop) {
    // With no loop to probe with, the answer is errorback, before this method returns.
    if (errorback) errorback();
    return;
  }
  loop->probeStorage([callback, errorback](bool reachable) {
    if (reachable) {
      if (callback) callback();
    } else if (errorback) {
      errorback();
    }
  });
}

void PomeloNetworker::showAppUpdateAvailable(const json& params,
                                             std::function<void()> whenClosedOffline) {
  if (ports_.spinner && ports_.spinner->getInstace()) ports_.spinner->removeAllInstance();
  justDisconnect();
  updateNotice_.show(params, std::move(whenClosedOffline));
}

// ---- Push routing and the waiting room

void PomeloNetworker::setGameCallBack(const json& options) {
  NetListenerMap set = push_.listeners(options);
  // Written after the router has filled the set, so it wins over a disconnect listener the router
  // may have put there.
  set[ON_DISCONNECT] = [this](const json&) { reload(); };
  setCallbacks(makeListenerSet(std::move(set)));
  push_.releaseHeld();
}

void PomeloNetworker::buildWaitingRoom(const json& reply) {
  waitingRoom_.build(reply);
}
