/*
 * Ties the game's listeners to one connection by way of the process-wide EventEmitter. Create
 * reads the options, builds the connection handler and registers the listeners, after which
 * connect may be called. Requests and notifies both end in send, which has the message handler
 * build a packet and passes it on only while the link is open. Clean is final: afterwards connect
 * and send return at once.
 */
#include "libs/pomelo_client/pomelo_dependencies/classes/PomeloClient.hpp"

#include "libs/others/EventEmitter.hpp"
#include "libs/pomelo_client/pomelo_dependencies/PomeloLog.hpp"
#include "libs/pomelo_client/pomelo_dependencies/PomeloNames.hpp"
#include "libs/pomelo_client/pomelo_dependencies/protocols/Message.hpp"

namespace pomelo {

using nlohmann::json;
using ON = PomeloNames::ON;
using VARS = PomeloNames::VARS;

bool PomeloClient::isClientEvent(const std::string& name) {
  return name == ON::CONNECT || name == ON::DISCONNECT || name == ON::ERROR;
}

std::shared_ptr<PomeloClient> PomeloClient::create(const json& options, Listeners listeners) {
  std::shared_ptr<PomeloClient> client(new PomeloClient());
  // An option that is absent or of the wrong type leaves the default in place. A port given as
  // text, for example, stays unset, and connect then stops with its console line.
  if (options.is_object()) {
    if (auto h = options.find(VARS::HOST); h != options.end() && h->is_string())
      client->_host = h->get<std::string>();
    if (auto p = options.find(VARS::PORT); p != options.end() && p->is_number_integer())
      client->_port = p->get<int>();
    if (auto s = options.find(VARS::SECURE); s != options.end() && s->is_boolean())
      client->_secure = s->get<bool>();
    // Only an explicit false turns these off.
    if (auto g = options.find(VARS::USE_GATE); g != options.end() && g->is_boolean())
      client->_useGate = g->get<bool>();
    if (auto a = options.find(VARS::AUTO_CONNECT); a != options.end() && a->is_boolean())
      client->_autoConnect = a->get<bool>();
  }
  // Kept in the client because clean needs the same names to unregister them.
  client->_listeners = std::move(listeners);
  auto& emitter = EventEmitter::instance();
  auto emitAs = [](const char* name) {
    return [name](const json& data) { EventEmitter::instance().emit(name, data); };
  };
  // Both DISCONNECT and CLOSE are emitted as DISCONNECT, so one listener hears of either. The
  // lambdas hold only a name and no pointer to the client, which avoids an ownership cycle.
  client->_connectionHandler = ConnectionHandler::create({
      {ON::CONNECT, emitAs(ON::CONNECT)},
      {ON::DISCONNECT, emitAs(ON::DISCONNECT)},
      {ON::ERROR, emitAs(ON::ERROR)},
      {ON::CLOSE, emitAs(ON::DISCONNECT)},
  });
  for (const auto& [name, listener] : client->_listeners) {
    if (!listener) continue;
    if (isClientEvent(name)) {
      emitter.register_(name, listener);
    } else {
      emitter.registerPush(name, listener);
    }
  }
  return client;
}

// Closes the connection only. Unregistering the listeners and emitting the disconnect event are
// the work of clean, so an owner calls that first.
PomeloClient::~PomeloClient() {
  if (_connectionHandler) _connectionHandler->clean();
}

void PomeloClient::connect() {
  if (_cleaned) return;
  // Both are optionals, so this tests whether they were given, not their values: a port of 0 would
  // pass.
  if (!_host || !_port) {
    consoleLine("From Pomelo(248) : host/port not found!!!");
    return;
  }
  ConnectionOptions options;
  options.host = _host;
  options.port = _port;
  options.secure = _secure;
  options.useGate = _useGate;
  options.autoConnect = _autoConnect;
  _connectionHandler->connect(options);
}

void PomeloClient::disconnect() {
  if (_connectionHandler) _connectionHandler->disconnect();
}

void PomeloClient::clean() {
  if (_cleaned) return;
  disconnect();
  if (_connectionHandler) _connectionHandler->clean();
  _host.reset();
  _port.reset();
  _secure = false;
  auto& emitter = EventEmitter::instance();
  // Emitted before the loop below, while the listeners are still registered, so they hear of this
  // last disconnect.
  emitter.emit(ON::DISCONNECT);
  for (const auto& [name, listener] : _listeners) {
    // Whatever is registered under the name goes; the argument only has to be given.
    const EventDispatcher::Listener any = [](const EventRecord&) {};
    // The split must match the one in create, since client events and push routes are registered
    // through different calls.
    if (isClientEvent(name)) {
      emitter.unregister(name, any);
    } else {
      emitter.unregisterPush(name, any);
    }
  }
  _listeners.clear();
  _cleaned = true;
}

bool PomeloClient::isConnected() const {
  return _connectionHandler &&
         _connectionHandler->getConnectionState() == PomeloNames::STATES::STATE_OPEN;
}

std::string PomeloClient::getConnectionState() const {
  return _connectionHandler ? _connectionHandler->getConnectionState() : std::string();
}

void PomeloClient::send(int type, const std::string& route, const json& msg, Callback callback) {
  if (_cleaned || !_connectionHandler) return;
  auto package =
      _connectionHandler->getMessageHandler().createPacket(type, msg, route, std::move(callback));
  // The line below is printed in two cases: the packet could not be built, or it was built but the
  // link is not open.
  if (package && isConnected()) {
    _connectionHandler->send(*package);
  } else {
    consoleLine("FROM : Pomele : SEND FAILED! data cannot be nil!");
  }
}

void PomeloClient::request(const std::string& route, const std::optional<json>& msg,
                           Callback callback) {
  // The missing message is caught here, because the overload called below takes a plain json and
  // can check only the route.
  if (!msg) {
    consoleLine("From Pomelo(214) : Route/message not found!!!");
    return;
  }
  request(route, *msg, std::move(callback));
}

void PomeloClient::request(const std::string& route, const json& msg, Callback callback) {
  if (route.empty()) {
    consoleLine("From Pomelo(214) : Route/message not found!!!");
    return;
  }
  // A request without a callback gets an empty one, so createPacket receives something callable; a
  // notify passes null instead.
  if (!callback) callback = [](const json&) {};
  send(Message::TYPE_REQUEST, route, msg, std::move(callback));
}

void PomeloClient::notify(const std::string& route, const std::optional<json>& msg) {
  if (!msg) {
    consoleLine("From Pomelo(229) : Route/message not found!!!");
    return;
  }
  notify(route, *msg);
}

void PomeloClient::notify(const std::string& route, const json& msg) {
  if (route.empty()) {
    consoleLine("From Pomelo(229) : Route/message not found!!!");
    return;
  }
  send(Message::TYPE_NOTIFY, route, msg, nullptr);
}

}  // namespace pomelo
