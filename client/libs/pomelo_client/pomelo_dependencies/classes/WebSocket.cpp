/*
 * Wraps one platform socket at a time and turns its events into SocketReports for the callback
 * stored under each event's name. Connect gives each socket a generation number, and
 * connectionEventHandler drops events that carry an older one, so a replaced or finished socket
 * cannot disturb its successor. The state text decides whether connect and send may go ahead. The
 * object must be owned by a shared pointer, since events reach it through a weak one.
 */
#include "libs/pomelo_client/pomelo_dependencies/classes/WebSocket.hpp"

#include <engine/core/Runtime.hpp>

#include "libs/custom_libs/performance.hpp"
#include "libs/others/JsonFields.hpp"
#include "libs/pomelo_client/pomelo_dependencies/PomeloLog.hpp"
#include "libs/pomelo_client/pomelo_dependencies/PomeloNames.hpp"

namespace pomelo {
// A close gives state, code and reason under msg, an error gives state and reason, and other
// events give the state alone. Host, port and payload are not included.
nlohmann::json SocketReport::toJson() const {
  if (withoutMsg) return nlohmann::json::object();
  nlohmann::json msg = {{"state", state}};
  if (event.type == engine::net::WebSocketEvent::Type::Close) {
    msg["code"] = event.code;
    msg["reason"] = event.reason;
  } else if (event.type == engine::net::WebSocketEvent::Type::Error) {
    msg["reason"] = event.errorMessage;
  }
  // Comes last because it replaces the whole object built above with an empty text.
  if (gateFailed) msg = "";
  return {{"msg", msg}};
}

std::unique_ptr<engine::net::WebSocketClient> WebSocket::platformSocket(engine::Runtime& rt) {
  return std::make_unique<engine::net::WebSocketClient>(rt);
}

WebSocket::~WebSocket() {
  // Emptied before the socket goes, so nothing can be fired from a half-destroyed object.
  _callbacks.clear();
  releaseSocket();
}

void WebSocket::releaseSocket() {
  // Raising the number cuts off the old socket's callback, which still carries the earlier one.
  ++_generation;
  // The platform socket may be reporting right now; it keeps itself alive through its dispatch.
  _socket.reset();
}

void WebSocket::connect(const std::string& host, int port, bool secure,
                        const nlohmann::json& sslParams) {
  if (host.empty()) {
    errorLine("Host cannot be empty");
    return;
  }
  // Only an open link blocks a new attempt; one that is still connecting is released and replaced.
  if (_currState == PomeloNames::STATES::STATE_OPEN) return;
  auto* rt = engine::Runtime::currentOrNull();
  if (!rt) return;
  releaseSocket();
  // Read after the release, so the callback carries the new number. If it was 4, the release makes
  // it 5, and a late event from the old socket with 4 is ignored.
  const std::uint64_t generation = _generation;
  _socket = platformSocket(*rt);
  std::weak_ptr<WebSocket> weak = weak_from_this();
  engine::net::TlsParams tls;
  const nlohmann::json params = sslParams.is_object() ? sslParams : defaultSslParams();
  if (auto protocol = client::fields::text(params, "protocol")) tls.protocol = *protocol;
  _socket->connect(
      std::string(secure ? "wss://" : "ws://") + host + ":" + std::to_string(port) + "/",
      [weak, generation](const engine::net::WebSocketEvent& event) {
        if (auto self = weak.lock()) self->connectionEventHandler(generation, event);
      },
      tls);
}

bool WebSocket::send(std::string_view text) {
  if (!_socket || _currState != PomeloNames::STATES::STATE_OPEN) {
    consoleLine("FROM Websocket : The message mus be string!!");
    return false;
  }
  // Counted before the socket is asked to send, so the total covers attempts, including those for
  // which send returns false.
  if (auto* rt = engine::Runtime::currentOrNull())
    rt->service<client::TrafficCounter>().bytesSent += text.size();
  return _socket->send(text);
}

// The generation stays as it is, so a close event that follows is still reported. Clean differs:
// it releases the socket as well, and later events are dropped.
void WebSocket::disconnect() {
  if (!_socket) return;
  if (_socket->state() == engine::net::WebSocketClient::State::Open ||
      _socket->state() == engine::net::WebSocketClient::State::Connecting) {
    _socket->close(1000, "Purpose for connection has been fulfilled");
  }
  // Set at once, without waiting for the close event, so that send refuses from here on.
  _currState = PomeloNames::STATES::STATE_CLOSE;
}

void WebSocket::clean() {
  disconnect();
  releaseSocket();
  _callbacks.clear();
  _currState.clear();
}

void WebSocket::connectionEventHandler(std::uint64_t generation,
                                       const engine::net::WebSocketEvent& event) {
  if (generation != _generation || !_socket) return;
  using Type = engine::net::WebSocketEvent::Type;
  // One terminal event per socket: whatever it reports afterwards is ignored.
  if (event.type == Type::Close || event.type == Type::Error) ++_generation;
  // A terminal event has raised the number by now but is itself still handled, since the check
  // above came first.
  switch (event.type) {
    case Type::Open:
      onOpen();
      break;
    case Type::Message:
      onMessage(event);
      break;
    case Type::Close:
      onClose(event);
      break;
    case Type::Error:
      onError(event);
      break;
  }
}

void WebSocket::onOpen() {
  _currState = PomeloNames::STATES::STATE_OPEN;
  auto report = SocketReport::of(PomeloNames::ON::OPEN);
  fire(PomeloNames::ON::OPEN, report);
}

void WebSocket::onMessage(const engine::net::WebSocketEvent& event) {
  auto self = weak_from_this().lock();  // the report is a member: keep it through the call
  // A message that arrives while another is being delivered gets a report of its own, because
  // overwriting the shared one would change the data under the running callback.
  if (!self || _inMessage) {
    fire(PomeloNames::ON::MESSAGE, SocketReport::of(PomeloNames::ON::MESSAGE, event));
    return;
  }
  // One report reused for every message, so its payload keeps its capacity.
  _messageReport.state = PomeloNames::ON::MESSAGE;
  _messageReport.event.type = event.type;
  _messageReport.event.binary = event.binary;
  _messageReport.event.data.assign(event.data);
  // Resets the flag on return or exception. It is declared after self, so it is destroyed first,
  // while the object that holds the flag is still alive.
  struct Busy {
    bool& flag;
    explicit Busy(bool& f) : flag(f) { flag = true; }
    ~Busy() { flag = false; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
  } busy(_inMessage);
  fire(PomeloNames::ON::MESSAGE, _messageReport);
}

void WebSocket::onClose(const engine::net::WebSocketEvent& event) {
  // The platform socket itself shows a server's close code and reason (a native alert).
  disconnect();
  _currState = PomeloNames::STATES::STATE_CLOSE;
  fire(PomeloNames::ON::CLOSE, SocketReport::of(PomeloNames::ON::CLOSE, event));
}

void WebSocket::onError(const engine::net::WebSocketEvent& event) {
  disconnect();
  // Must follow disconnect, which sets the closed state and would otherwise hide the error.
  _currState = PomeloNames::STATES::STATE_ERROR;
  fire(PomeloNames::ON::ERROR, SocketReport::of(PomeloNames::ON::ERROR, event));
}

void WebSocket::fire(const char* tag, const SocketReport& report) {
  auto it = _callbacks.find(tag);
  // An event without a callback is dropped silently, which is also what happens after clean has
  // emptied the map.
  if (it == _callbacks.end()) return;
  auto cb = it->second;  // the callback may clean this wrapper
  (*cb)(report);
}

}  // namespace pomelo
