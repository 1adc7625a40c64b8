/*
 * Puts an optional gate step in front of a WebSocket and turns what the socket reports into one
 * listener call. Connect creates the inner socket, gets an address from the gate or straight from
 * the options, and connectStep opens it. Reports come back through report, which adds the address
 * on open and applies the variant's switches. Callbacks hold weak pointers, so the object must be
 * owned by a shared pointer for events to arrive.
 */
#include "libs/pomelo_client/pomelo_dependencies/classes/PomeloWebSocket.hpp"

#include "libs/pomelo_client/pomelo_dependencies/PomeloLog.hpp"
#include "libs/pomelo_client/pomelo_dependencies/PomeloNames.hpp"

namespace pomelo {

PomeloWebSocket::PomeloWebSocket(Listener listener)
    : PomeloWebSocket(std::move(listener), Variant{}, "PomeloWebSocket") {}

PomeloWebSocket::PomeloWebSocket(Listener listener, Variant variant, const char* className)
    : ObjectBase(className),
      _listener(listener ? std::make_shared<const Listener>(std::move(listener)) : nullptr),
      _gateConnecter(std::make_shared<GateConnecter>()),
      _variant(variant) {}

// The weak pointers in the callbacks have expired by now, so closing the socket here reports
// nothing to the listener.
PomeloWebSocket::~PomeloWebSocket() {
  clean();
}

void PomeloWebSocket::init() {
  // Made once and reused by later connects. This cannot happen in the constructor, where
  // weak_from_this is still empty.
  if (_pomeloWebSocket) return;
  std::weak_ptr<PomeloWebSocket> weak = weak_from_this();
  auto forward = [weak](const SocketReport& r) {
    if (auto self = weak.lock()) self->report(r);
  };
  _pomeloWebSocket = std::make_shared<WebSocket>(WebSocket::Callbacks{
      {PomeloNames::ON::OPEN, forward},
      {PomeloNames::ON::MESSAGE, forward},
      {PomeloNames::ON::CLOSE, forward},
      {PomeloNames::ON::ERROR, forward},
  });
}

void PomeloWebSocket::connect(const ConnectOptions& options) {
  if (options.host.empty()) {
    errorLine("Host cannot be empty");
    return;
  }
  init();
  if (options.useGate && _gateConnecter) {
    std::weak_ptr<PomeloWebSocket> weak = weak_from_this();
    const bool secure = options.secure;
    // The answer may come after this object is gone or cleaned: a failed lock drops it in the
    // first case, and connectStep finds no inner socket in the second.
    _gateConnecter->getHostAddress(
        [weak, secure](std::optional<std::pair<std::string, int>> address) {
          if (auto self = weak.lock()) self->connectStep(address, secure);
        },
        options.host, options.port);
    return;
  }
  std::optional<std::pair<std::string, int>> address;
  // Without a port the address stays empty, and connectStep treats that like a gate step that
  // found nothing.
  if (options.port) address = std::make_pair(options.host, *options.port);
  connectStep(address, options.secure);
}

void PomeloWebSocket::connectStep(const std::optional<std::pair<std::string, int>>& address,
                                  bool secure) {
  if (!address || address->first.empty()) {
    // The inner socket never started, so it cannot report this failure. The report is built by
    // hand, with the flag that makes toJson give an empty text as its msg.
    auto r = SocketReport::of(PomeloNames::ON::ERROR);
    r.event.type = engine::net::WebSocketEvent::Type::Error;
    r.gateFailed = true;
    consoleLine("FROM : PomeloWebSocket : Host and port not found!!");
    if (_variant.reportGateFailure) report(r);
    return;
  }
  consoleLine("FROM PomeloWebSocket : Connecting to the actual host..");
  _host = address->first;
  _port = address->second;
  if (_pomeloWebSocket) _pomeloWebSocket->connect(_host, _port, secure);
}

void PomeloWebSocket::report(const SocketReport& received) {
  if (received.state == PomeloNames::ON::MESSAGE) {
    // Passed on as it came: no copy of the payload.
    if (_listener) {
      auto listener = _listener;  // the listener may clean this socket
      (*listener)(received);
    }
    return;
  }
  // A copy, because the fields set below must not change the socket's own report.
  SocketReport r = received;
  if (r.state == PomeloNames::ON::OPEN) {
    if (_variant.openLine) consoleLine("FROM PomeloWebSocket : Processing connection...");
    r.host = _host;
    r.port = _port;
  } else if (r.state == PomeloNames::ON::CLOSE) {
    consoleLine("FROM PomeloWebSocket : WebSocket:onClose ...");
  }
  // With this flag toJson gives an empty object, so the close code, reason and error text are left
  // out.
  if (!_variant.closeAndErrorMsg &&
      (r.state == PomeloNames::ON::CLOSE || r.state == PomeloNames::ON::ERROR))
    r.withoutMsg = true;
  if (_listener) {
    auto listener = _listener;
    (*listener)(r);
  }
}

bool PomeloWebSocket::send(std::string_view text) {
  return _pomeloWebSocket && _pomeloWebSocket->send(text);
}

void PomeloWebSocket::disconnect() {
  if (_pomeloWebSocket) _pomeloWebSocket->disconnect();
}

std::string PomeloWebSocket::getCurrentState() const {
  return _pomeloWebSocket ? _pomeloWebSocket->getCurrentState() : std::string();
}

void PomeloWebSocket::clean() {
  if (_pomeloWebSocket) _pomeloWebSocket->clean();
  if (_gateConnecter) _gateConnecter->clean();
  // Dropped only after the inner socket is cleaned. A listener that is running right now survives
  // through the local copy in report.
  _listener = nullptr;
  _host.clear();
  _port = 0;
  _gateConnecter.reset();
  _pomeloWebSocket.reset();
}

}  // namespace pomelo
