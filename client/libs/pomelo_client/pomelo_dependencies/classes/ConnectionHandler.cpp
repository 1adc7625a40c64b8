/*
 * Runs one server link as a small state machine: the state is empty until the first open, then
 * moves between open and closed. Socket reports enter through onSocket, which hands messages to
 * the message handler and sends failures to closeRule or errorRule; the handshake's outcome
 * arrives separately, through private events on the process-wide emitter. A link lost after it was
 * open leads to askReconnect, which dials the remembered address again. Stored callbacks hold this
 * object weakly, so none of them keeps it alive, and clean() ends its use for good.
 */
#include "libs/pomelo_client/pomelo_dependencies/classes/ConnectionHandler.hpp"

#include "libs/others/EventEmitter.hpp"
#include "libs/pomelo_client/pomelo_dependencies/PomeloLog.hpp"
#include "libs/pomelo_client/pomelo_dependencies/PomeloNames.hpp"

namespace pomelo {

using nlohmann::json;
using ON = PomeloNames::ON;
using STATES = PomeloNames::STATES;

// Construction takes two steps because init() needs weak_from_this(), which is empty until a
// shared_ptr owns the object.
std::shared_ptr<ConnectionHandler> ConnectionHandler::create(Callbacks callbacks) {
  std::shared_ptr<ConnectionHandler> handler(new ConnectionHandler(std::move(callbacks)));
  handler->init();
  return handler;
}

ConnectionHandler::ConnectionHandler(Callbacks callbacks)
    : ObjectBase("ConnectionHandler"),
      _callbacks(std::move(callbacks)),
      _recHandler(std::make_shared<ReconnectionHandler>()) {}

ConnectionHandler::~ConnectionHandler() {
  clean();
}

void ConnectionHandler::init() {
  std::weak_ptr<ConnectionHandler> weak = weak_from_this();
  // The sender goes through send(), which looks up the current socket, so it stays valid when
  // refreshConenction() swaps the socket.
  _messageHandler = std::make_shared<MessageHandler>([weak](const Bytes& bytes) {
    if (auto self = weak.lock()) self->send(bytes);
  });
  // Both listeners are kept as members because clean() must hand the same ones back to unregister
  // them.
  _onPrivateError = [weak](const EventRecord& event) {
    if (auto self = weak.lock()) self->errorRule(json{{"msg", event.data}}, false);
  };
  _onPrivateConnect = [weak](const EventRecord&) {
    auto self = weak.lock();
    // The connect callback waits for the handshake, not for the socket's open; the state check
    // drops an event that arrives after the link has closed.
    if (self && self->_currConState == STATES::STATE_OPEN) self->fire(ON::CONNECT, json::object());
  };
  auto& emitter = EventEmitter::instance();
  emitter.register_(ON::PRIVATE_ERROR, _onPrivateError);
  emitter.register_(ON::PRIVATE_CONNECT, _onPrivateConnect);
  refreshConenction();
}

void ConnectionHandler::refreshConenction() {
  if (_webSocket) _webSocket->clean();
  std::weak_ptr<ConnectionHandler> weak = weak_from_this();
  _webSocket = std::make_shared<PomeloWebSocket>([weak](const SocketReport& report) {
    if (auto self = weak.lock()) self->onSocket(report);
  });
}

// Starts an attempt with the given address or, failing that, the one remembered from the last
// open, which is how askReconnect can pass empty options. With neither, the error callback fires
// and nothing is dialled.
void ConnectionHandler::connect(const ConnectionOptions& options) {
  if (_cleaned) return;
  std::optional<std::string> host = options.host ? options.host : _connectedHost;
  std::optional<int> port = options.port ? options.port : _connectedPort;
  // These two settings stick: when absent, the value from an earlier connect stays in force.
  if (options.secure) _secure = *options.secure;
  if (options.autoConnect) _autoConnect = *options.autoConnect;
  // The gate is asked only while no address is remembered; disconnect() forgets the address, so a
  // later connect can go through the gate again.
  const bool useGate = options.useGate && !_connectedHost;
  if (!host || host->empty()) {
    consoleLine("FROM ConnectionHandler : host not found!");
    fire(ON::ERROR, json::object());
    return;
  }
  if (!_webSocket) refreshConenction();
  _webSocket->connect({*host, port, _secure, useGate});
}

bool ConnectionHandler::send(const Bytes& bytes) {
  if (!_webSocket) return false;
  // One character per byte: the text is the bytes themselves, no copy needed.
  return _webSocket->send(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void ConnectionHandler::disconnect() {
  _connectedHost.reset();
  _connectedPort.reset();
  if (_webSocket) _webSocket->disconnect();
  if (_messageHandler) _messageHandler->disconnect();
}

void ConnectionHandler::onSocket(const SocketReport& report) {
  if (_cleaned) return;
  // Listeners may drop the whole client while we are inside its dispatch.
  auto self = shared_from_this();
  auto messageHandler = _messageHandler;
  if (report.state == ON::OPEN) {
    _currConState = STATES::STATE_OPEN;
    // A report with an empty host or port 0 leaves the remembered address as it was.
    if (!report.host.empty() && report.port != 0) {
      _connectedHost = report.host;
      _connectedPort = report.port;
    }
    // The state is already open here, as the connect listener set up in init() requires when the
    // handshake succeeds.
    messageHandler->onOpen();
  } else if (report.state == ON::MESSAGE) {
    messageHandler->handle(report);
  } else if (report.state == ON::CLOSE) {
    closeRule(report.toJson());
  } else if (report.state == ON::ERROR) {
    errorRule(report.toJson(), true);
  }
}

// Before the first open a close counts as a failed connect and is not retried. From the open state
// it fires the close callback once and retries; in the closed state it only asks for another
// attempt.
void ConnectionHandler::closeRule(const json& record) {
  if (_currConState.empty()) {
    fire(ON::ERROR, record);
  } else if (_currConState == STATES::STATE_OPEN) {
    _currConState = STATES::STATE_CLOSE;
    // No heartbeat into a closed socket.
    if (_messageHandler) _messageHandler->disconnect();
    fire(ON::CLOSE, record);
    askReconnect();
  } else {
    askReconnect();
  }
}

// fromSocket is false for failures raised over the emitter, such as a refused handshake or a
// heartbeat time-out. Those matter only while the link is open, whereas a socket error also counts
// before the first open and during reconnecting.
void ConnectionHandler::errorRule(const json& record, bool fromSocket) {
  if (_currConState.empty()) {
    // A refused handshake or a time-out cannot happen before the first open.
    if (fromSocket) fire(ON::ERROR, record);
  } else if (_currConState == STATES::STATE_OPEN) {
    // The state changes before the socket is disconnected, so a close reported as a result takes
    // closeRule's last branch and does not fire the close callback on top of the disconnect one.
    _currConState = STATES::STATE_CLOSE;
    if (_webSocket) _webSocket->disconnect();
    if (_messageHandler) _messageHandler->disconnect();
    askReconnect();
    fire(ON::DISCONNECT, record);
  } else if (fromSocket) {
    // A failed reconnect attempt: try again, as after a close.
    askReconnect();
  }
}

void ConnectionHandler::askReconnect() {
  if (!_autoConnect || _cleaned) return;
  std::weak_ptr<ConnectionHandler> weak = weak_from_this();
  _recHandler->call([weak] {
    auto self = weak.lock();
    // The conditions are checked again because the handler may have been cleaned, or a link
    // opened, between the request and this call.
    if (!self || self->_cleaned || self->_currConState == STATES::STATE_OPEN) return;
    self->refreshConenction();
    self->connect({});
  });
}

void ConnectionHandler::fire(const char* key, const json& data) {
  auto it = _callbacks.find(key);
  if (it == _callbacks.end() || !it->second) return;
  // The callback is copied because it may call clean(), which clears the map and would destroy the
  // function while it runs.
  auto cb = it->second;
  cb(data);
}

void ConnectionHandler::clean() {
  if (_cleaned) return;
  // Set before any teardown so that onSocket ignores reports caused by the disconnects below;
  // clearing the callbacks next keeps the owner from being called meanwhile.
  _cleaned = true;
  _callbacks.clear();
  auto& emitter = EventEmitter::instance();
  if (_onPrivateError) emitter.unregister(ON::PRIVATE_ERROR, _onPrivateError);
  if (_onPrivateConnect) emitter.unregister(ON::PRIVATE_CONNECT, _onPrivateConnect);
  if (_webSocket) _webSocket->disconnect();
  if (_messageHandler) {
    _messageHandler->disconnect();
    _messageHandler->clean();
  }
  if (_recHandler) _recHandler->clean();
  if (_webSocket) {
    _webSocket->clean();
    _webSocket.reset();
  }
  _connectedHost.reset();
  _connectedPort.reset();
  _currConState.clear();
}

}  // namespace pomelo
