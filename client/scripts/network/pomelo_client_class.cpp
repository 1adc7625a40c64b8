/*
 * Ties one protocol client to the game's listeners. The client's events arrive at handlers that
 * hold the binding weakly and pass them on by listener key. A completed connection waits for
 * pending store writes, then sends the entry request; its reply sets the lobby flag, and a
 * disconnect or error clears it. Room calls go through the same request and notify wrappers, which
 * do nothing without a client.
 */
#include "scripts/network/pomelo_client_class.hpp"

#include <cstdlib>
#include <ctime>
#include <engine/core/Runtime.hpp>
#include <engine/storage/StoreWriter.hpp>

#include "CustomConfig.hpp"
#include "Globals.hpp"
#include "PomeloConfig.hpp"
#include "libs/others/EventDispatcher.hpp"
#include "libs/others/JsonFields.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/PomeloClient.hpp"
#include "scripts/Lookup.hpp"
#include "scripts/Settings.hpp"
#include "scripts/class/ProfileManager.hpp"

using nlohmann::json;
using ON = PomeloConfig::ON;
using VARS = PomeloConfig::VARS;

namespace {

pomelo_client_class::Sources& sources() {
  static pomelo_client_class::Sources s;
  return s;
}

void seedOnce();

const client::RegisterModule kModule(pomelo_client_class_module::kPath, [] {
  seedOnce();
  return std::make_shared<pomelo_client_class_module>();
});

// Both loading the module and making a binding come here; the static flag lets the first one seed,
// so later bindings do not restart the random sequence.
void seedOnce() {
  static bool seeded = false;
  if (seeded) return;
  seeded = true;
  std::srand(static_cast<unsigned>(std::time(nullptr)));
}

// A wired source wins over the profile store. Without either, or when the profile has no id, the
// result is null and the entry request carries a null uid.
json userId() {
  if (sources().userId) return sources().userId();
  // The profile store is a later service: looked up each time.
  if (client::config) {
    if (auto* profile = client::find<ProfileManager>()) {
      if (auto uid = profile->getUserID()) return *uid;
    }
  }
  return nullptr;
}

// A start-up version of 0 counts as not set and is replaced by 1023.
int versionCode() {
  if (sources().versionCode) return sources().versionCode();
  return client::run().APP_VERSION_CODE != 0 ? client::run().APP_VERSION_CODE : 1023;
}

}  // namespace

void pomelo_client_class::setSources(Sources s) {
  sources() = std::move(s);
}

// The last colon splits the setting. A value without a colon is all host, ":7000" gives
// DEFAULT_HOST with port 7000, and when the part after the colon yields no port, DEFAULT_PORT
// stays.
std::pair<std::string, int> pomelo_client_class::serverAddress() {
  std::string host = DEFAULT_HOST;
  int port = DEFAULT_PORT;
  const std::string value = client::settings::text("server", "");
  if (value.empty()) return {host, port};
  const auto colon = value.rfind(':');
  if (colon == std::string::npos) return {value, port};
  host = value.substr(0, colon);
  if (auto p = client::fields::port(std::string_view(value).substr(colon + 1))) port = *p;
  if (host.empty()) host = DEFAULT_HOST;
  return {host, port};
}

std::shared_ptr<pomelo_client_class> pomelo_client_class::new_(Listeners listeners) {
  seedOnce();
  // The constructor is private, so make_shared cannot be used; the binding must still be owned by
  // a shared_ptr, because onConnect and sendEntry call weak_from_this.
  std::shared_ptr<pomelo_client_class> binding(new pomelo_client_class());
  binding->_listeners = std::move(listeners);
  std::weak_ptr<pomelo_client_class> weak = binding;
  // Makes a handler that forwards an event under the given key. An event without data is passed on
  // as an object with its name, so these listeners do not get null.
  auto push = [weak](const char* key) {
    return [weak, key](const pomelo::EventRecord& event) {
      if (auto self = weak.lock())
        self->raise(key, event.data.is_null() ? json{{"name", event.name}} : event.data);
    };
  };
  pomelo::PomeloClient::Listeners lsn{
      {ON::CONNECT,
       [weak](const pomelo::EventRecord&) {
         if (auto self = weak.lock()) self->onConnect();
       }},
      {ON::DISCONNECT,
       [weak](const pomelo::EventRecord&) {
         auto self = weak.lock();
         if (!self) return;
         // The listener runs before the flag is cleared. The locked self keeps the binding alive
         // through both steps, even if the listener lets go of it.
         self->raise(ON_DISCONNECT, nullptr);
         self->_isInLobby = false;
       }},
      {ON::ERROR,
       [weak](const pomelo::EventRecord& event) {
         auto self = weak.lock();
         if (!self) return;
         self->raise(ON_ERROR, json{{"name", event.name}, {"data", event.data}});
         self->_isInLobby = false;
       }},
      {ON::CHAT, push(ON_MESSAGE)},
      {ON::ACTOR_JOIN, push(ON_ACTOR_JOIN)},
      {ON::ACTORS_JOIN, push(ON_ACTORS_JOIN)},
      {ON::ACTOR_LEAVE, push(ON_ACTOR_LEAVE)},
  };
  const auto [host, port] = serverAddress();
  binding->_client = pomelo::PomeloClient::create({{VARS::HOST, host},
                                                   {VARS::PORT, port},
                                                   {VARS::SECURE, false},
                                                   {VARS::USE_GATE, false},
                                                   {VARS::AUTO_CONNECT, true}},
                                                  std::move(lsn));
  return binding;
}

pomelo_client_class::~pomelo_client_class() = default;

void pomelo_client_class::raise(const char* key, const json& data) const {
  auto it = _listeners.find(key);
  if (it == _listeners.end() || !it->second) return;
  auto listener = it->second;  // the listener may drop this binding
  listener(data);
}

void pomelo_client_class::onConnect() {
  // The server learns of an id only once the stores hold it on disk (start-up writes return
  // before their commit); the loop goes on meanwhile.
  const std::uint64_t link = ++_connects;
  std::weak_ptr<pomelo_client_class> weak = weak_from_this();
  auto send = [weak, link] {
    auto self = weak.lock();
    // A link that dropped (or was made again) while the writes went to disk has its own entry.
    if (self && self->_connects == link && self->_client && self->_client->isConnected())
      self->sendEntry();
  };
  if (auto* rt = engine::Runtime::currentOrNull()) {
    engine::storage::whenOnDisk(*rt, send);
  } else {
    send();
  }
}

// Syncs the stores once more before the id is read, for writes made since the wait ended. The
// arrival of a reply puts the player in the lobby, whatever the reply holds.
void pomelo_client_class::sendEntry() {
  if (auto* rt = engine::Runtime::currentOrNull()) engine::storage::syncWrites(*rt);
  json body = {{"uid", userId()}, {"VCode", versionCode()}};
  std::weak_ptr<pomelo_client_class> weak = weak_from_this();
  _client->request(ENTRY_ROUTE, body, [weak](const json& reply) {
    auto self = weak.lock();
    if (!self) return;
    self->_isInLobby = true;
    self->raise(ON_JOIN_LOBBY, reply);
  });
}

void pomelo_client_class::connect() {
  if (_client && !_client->isConnected()) _client->connect();
}

void pomelo_client_class::destroy() {
  if (_client) _client->disconnect();
}

void pomelo_client_class::clean() {
  if (_client) _client->clean();
}

// Stricter than the client's own state: between the link opening and the entry reply this is still
// false. connect therefore asks the client itself, or it would try to open a link that already
// stands.
bool pomelo_client_class::isConnected() const {
  return _client && _client->isConnected() && _isInLobby;
}

void pomelo_client_class::request(const std::string& route, const json& msg, Reply callback) {
  if (!_client) return;
  _client->request(route, msg, [callback](const json& reply) {
    if (callback) callback(reply);
  });
}

void pomelo_client_class::notify(const std::string& route, const json& msg) {
  if (_client) _client->notify(route, msg);
}

// Changes the caller's options: VCode is written into them, and a value that is not an object is
// first replaced by an empty one.
void pomelo_client_class::joinRandomRoom(json& options, Reply callback) {
  if (!options.is_object()) options = json::object();
  options["VCode"] = versionCode();
  request("connector.roomHandler.joinRoom", json{{"options", options}}, std::move(callback));
}

void pomelo_client_class::createRoom(const json& options, Reply callback) {
  request("connector.roomHandler.createParty", json{{"options", options}}, std::move(callback));
}

void pomelo_client_class::joinRoom(const json& rid, const json& options, Reply callback) {
  request("connector.roomHandler.joinParty", json{{"rid", rid}, {"options", options}},
          std::move(callback));
}

void pomelo_client_class::leaveRoom() {
  notify("connector.roomHandler.leaveRoom", json::object());
}
