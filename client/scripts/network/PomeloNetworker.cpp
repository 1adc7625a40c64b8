#include "scripts/network/PomeloNetworker.hpp"

#include <engine/core/Console.hpp>
#include <engine/core/Runtime.hpp>

#include "scripts/network/ReconnectionClass.hpp"

using nlohmann::json;

namespace {

bool present(const json& body, const char* key) {
  if (!body.is_object()) return false;
  auto it = body.find(key);
  return it != body.end() && !it->is_null() && *it != false;
}

}  // namespace

PomeloNetworker::PomeloNetworker(NetworkPorts ports) : ports_(std::move(ports)) {
  reset();
}

PomeloNetworker::~PomeloNetworker() = default;

engine::TimerHandle PomeloNetworker::after(double ms, std::function<void()> fn) {
  return engine::Runtime::current().timers().performWithDelay(
      ms, [fn = std::move(fn)](const engine::TimerEvent&) { fn(); }, 1, liveness_.lifetime());
}

void PomeloNetworker::cancel(engine::TimerHandle h) {
  if (h) {
    if (auto* rt = engine::Runtime::currentOrNull()) rt->timers().cancel(h);
  }
}

// ---- Sending

void PomeloNetworker::request(const std::string& route, const json& msg, Reply cb) {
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
                    json{{"newUID", newUid}, {"VCode", ports_.versionCode()}}, std::move(cb));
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
  setEmptyCallbacks();
  binding_->leaveRoom();
}

void PomeloNetworker::joinRandomRoom(json options, Reply cb, std::function<void()> errorback) {
  if (!isConnected()) {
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
  joinRandomRoom(
      options, [this](const json& reply) { buildWaitingRoom(reply); }, [] {});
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
    std::string k = key;
    forwarders[k] = [this, k](const json& data) { table_.call(k, data); };
  }
  auto fresh = ports_.makeBinding ? ports_.makeBinding(std::move(forwarders)) : nullptr;
  if (!fresh) throw std::logic_error("PomeloNetworker: no client binding to make");
  // The old binding may be the one whose callback is running now: release it after the pass.
  if (binding_) {
    std::shared_ptr<NetBinding> old(std::move(binding_));
    if (auto* rt = engine::Runtime::currentOrNull()) rt->defer([old] {});
  }
  binding_ = std::move(fresh);
}

// ---- Listener sets

void PomeloNetworker::setCallbacks(NetListenerSet set) {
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
  table_.clearListeners();
}

void PomeloNetworker::restartReconnectTimer() {
  auto slot = lastRetrySlot_;
  if (!slot) return;
  cancel(slot->timer);
  std::weak_ptr<RetrySlot> weak = slot;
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
  set[ON_JOIN_LOBBY] = [this, onJoin, slot](const json& reply) {
    if (onJoin) onJoin(reply);
    cancel(slot->timer);
    slot->timer = {};
  };
  set[ON_ERROR] = [this, loss, report](const json&) {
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
  if (ports_.reconnection) {
    if (auto* loop = ports_.reconnection()) loop->stop();
  }
  ++reloadGeneration_;
  cancel(reconnectReplyTimer_);
  reconnectReplyTimer_ = {};
  dropLink();
}

void PomeloNetworker::showMaintenance() {
  justDisconnect();
}
void PomeloNetworker::showDisconnection() {
  justDisconnect();
}

void PomeloNetworker::networkConnection(std::function<void()> callback,
                                        std::function<void()> errorback) {
  ReconnectionClass* loop = ports_.reconnection ? ports_.reconnection() : nullptr;
  if (!loop) {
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

  const bool critical = present(params, "criticalUp");
  std::string title, text;
  if (critical) {
    title = "Mandatory Update";
    text = "Please update the game to continue playing.\n Thanks!";
  } else {
    title = "Update Available!";
    text = "There's a new version available for update. \n" + std::string(17, ' ') +
           "Please update the game. ";
  }
  if (!ports_.dialogs) {
    engine::print("PomeloNetworker: no dialog factory for the update notice");
    return;
  }
  json options = {{"okPopUp", true},     {"text", text},        {"headLinetext", title},
                  {"FontSize_head", 70}, {"FontSize_text", 50}, {"msgg", "update"}};
  ports_.dialogs->createPopUp("popups", options, [this, critical, whenClosedOffline] {
    if (ports_.system)
      ports_.system->openURL(ports_.isIOS ? ports_.iosStoreUrl : ports_.androidStoreUrl);
    if (critical) {
      if (ports_.system) ports_.system->exitApp();
      return;
    }
    if (ports_.dialogs) ports_.dialogs->destroy();
    // The notice dropped the link; without this nothing would bring it back.
    if (!isConnected() && whenClosedOffline) whenClosedOffline();
  });
}

// ---- Waiting-room builder

void PomeloNetworker::buildWaitingRoom(const json& reply) {
  if (!reply.is_object() || !reply.contains("users") || !reply["users"].is_array()) {
    engine::print("PomeloNetworker: room reply without a users list; no waiting room");
    return;
  }
  std::shared_ptr<MainMenuUiScreen> menu;
  if (auto mod = std::dynamic_pointer_cast<MainMenuUiModule>(
          ports_.screenModule ? ports_.screenModule("MAINMENU_UI_CLASS") : nullptr)) {
    menu = mod->getInstace();
  }
  auto lobbyModule = std::dynamic_pointer_cast<LobbyModule>(
      ports_.screenModule ? ports_.screenModule("LOBBY_CLASS") : nullptr);
  if (!menu || !lobbyModule) {
    engine::print("PomeloNetworker: no main menu to hold the waiting room; room not shown");
    return;
  }
  auto lobby = lobbyModule->new_(menu->getGroup());
  if (!lobby) return;
  lobby->create();

  json friends = json::array();
  if (ports_.profile) {
    json store = ports_.profile->getfriends();
    if (store.is_object() && store.contains("friends") && store["friends"].is_array())
      friends = store["friends"];
  }
  json rows = json::array();
  const json& users = reply["users"];
  for (std::size_t i = 0; i < users.size() && i < 6; ++i) {
    const json& entry = users[i];
    if (!entry.is_object()) continue;
    json uid = entry.contains("uid") ? entry["uid"] : json();
    json details = entry.contains("details") && entry["details"].is_object() ? entry["details"]
                                                                             : json::object();
    json row = json::object();
    bool isFriend = false;
    for (const auto& f : friends) {
      if (f.is_object() && f.contains("uid") && !uid.is_null() && f["uid"] == uid) isFriend = true;
    }
    row["friends"] = isFriend;
    row["uid"] = uid;
    row["trophies"] = details.contains("trophies") ? details["trophies"] : json(0);
    for (const char* k : {"currentAvatar", "coins", "currentTitle", "level", "picture"}) {
      if (details.contains(k)) row[k] = details[k];
    }
    if (details.contains("nametoview")) row["name"] = details["nametoview"];
    rows.push_back(std::move(row));
  }
  lobby->createPlayers(static_cast<int>(rows.size()) - 1, rows);
}
