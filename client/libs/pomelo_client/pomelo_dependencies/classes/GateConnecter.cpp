/*
 * Looks up a connector's address over a short-lived link to a gate server. getHostAddress() opens
 * the socket, onOpen() sends the handshake, and onMessage() answers an accepted handshake with an
 * acknowledgement and a single request. parseTheHost() reads the reply, closes the link and passes
 * the address to finish(), which also receives closes and errors. The first outcome to reach
 * finish() uses up the callback, so later ones have no effect.
 */
#include "libs/pomelo_client/pomelo_dependencies/classes/GateConnecter.hpp"

#include "libs/others/JsonFields.hpp"
#include "libs/pomelo_client/pomelo_dependencies/PomeloLog.hpp"
#include "libs/pomelo_client/pomelo_dependencies/PomeloNames.hpp"
#include "libs/pomelo_client/pomelo_dependencies/SafeJson.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/HandShakeHandler.hpp"
#include "libs/pomelo_client/pomelo_dependencies/protocols/Message.hpp"
#include "libs/pomelo_client/pomelo_dependencies/protocols/Package.hpp"

namespace pomelo {

using nlohmann::json;

GateConnecter::GateConnecter()
    : ObjectBase("GateConnecter"), _handshakeBuffer(HandShakeHandler::openingRecord()) {}

GateConnecter::~GateConnecter() {
  clean();
}

void GateConnecter::getHostAddress(Callback callback, const std::string& host,
                                   std::optional<int> port) {
  if (host.empty() || !port) {
    consoleLine("FROM GateConnecter(196) : gateHost/gatePort Not found! " + host + " " +
                (port ? std::to_string(*port) : std::string("nil")));
    return;
  }
  consoleLine("FROM GateConnecter : Connecting to Gate Server...");
  // Socket callbacks hold the object weakly, so it must be owned by a shared_ptr; otherwise lock()
  // finds nothing and every report is lost.
  std::weak_ptr<GateConnecter> weak = weak_from_this();
  // Wraps a member function as a socket callback that does nothing once the object is gone.
  auto on = [weak](void (GateConnecter::*fn)(const SocketReport&)) {
    return [weak, fn](const SocketReport& r) {
      if (auto self = weak.lock()) ((*self).*fn)(r);
    };
  };
  // A second lookup replaces the first one's socket and, further down, its callback.
  if (_webSocket) _webSocket->clean();
  _webSocket = std::make_shared<WebSocket>(WebSocket::Callbacks{
      {PomeloNames::ON::OPEN,
       [weak](const SocketReport&) {
         if (auto self = weak.lock()) self->onOpen();
       }},
      {PomeloNames::ON::MESSAGE, on(&GateConnecter::onMessage)},
      {PomeloNames::ON::CLOSE,
       [weak](const SocketReport&) {
         if (auto self = weak.lock()) self->onClose();
       }},
      {PomeloNames::ON::ERROR,
       [weak](const SocketReport&) {
         if (auto self = weak.lock()) self->onError();
       }},
  });
  // Stored before connecting so that a failure reported during connect() already has someone to
  // tell.
  _callback = std::move(callback);
  _webSocket->connect(host, *port, false);
}

void GateConnecter::onOpen() {
  consoleLine("FROM GateConnecter : Connected to Gate Server");
  // The record is built up in layers: JSON text, then bytes, then a handshake package.
  auto package =
      Package::encode(Package::TYPE_HANDSHAKE, Protocol::strencode(dumpJson(_handshakeBuffer)));
  if (package) send(Protocol::strdecode(*package));
}

void GateConnecter::onMessage(const SocketReport& report) {
  if (!report.event.binary || report.event.data.empty()) return;
  const auto* data = reinterpret_cast<const std::uint8_t*>(report.event.data.data());
  // One socket frame can carry several packages, handled here in order.
  for (const auto& package : Package::split(data, report.event.data.size())) {
    if (package.type == Package::TYPE_HANDSHAKE) {
      auto reply = parseJson(Protocol::strdecode(package.body));
      auto code = reply ? numberField(*reply, "code") : std::nullopt;
      if (!code || *code != 200) return;
      // The acknowledgement goes before the request because the server expects the handshake to be
      // finished before any data.
      if (auto ack = Package::encode(Package::TYPE_HANDSHAKE_ACK)) send(Protocol::strdecode(*ack));
      auto body = Protocol::strencode(dumpJson(json{{"uid", "zentrova"}}));
      // The route is sent by name: this link checks only the code of the handshake reply and
      // stores no route dictionary from it.
      auto message = Message::encode(static_cast<std::uint32_t>(REQUEST_ID), Message::TYPE_REQUEST,
                                     0, std::string(ROUTE), &body);
      if (!message) return;
      if (auto request = Package::encode(Package::TYPE_DATA, *message))
        send(Protocol::strdecode(*request));
    } else if (package.type == Package::TYPE_DATA) {
      parseTheHost(package.body);
      // An empty callback means the lookup is over, so the remaining packages in the frame are
      // skipped.
      if (!_callback) return;
    }
  }
}

void GateConnecter::parseTheHost(const Bytes& messageBytes) {
  auto message = Message::decode(messageBytes);
  if (!message) return;
  auto reply = parseJson(Protocol::strdecode(message->body));
  auto code = reply ? numberField(*reply, "code") : std::nullopt;
  if (!code || *code != 200) return;
  // The port as a number or as numeric text, under the one rule, and a real port either way.
  auto port = client::fields::number(*reply, "port");
  auto host = client::fields::text(*reply, "host");
  std::optional<std::pair<std::string, int>> address;
  // Port 8080 and the text "8080" both pass, while 0 or 65536 leaves the address empty, which the
  // callback receives as a failure.
  if (host && port && *port > 0 && *port < 65536)
    address = std::make_pair(std::move(*host), static_cast<int>(*port));
  consoleLine("FROM GateConnecter : Host Found!");
  disconnect();
  finish(address);
}

void GateConnecter::onClose() {
  consoleLine("FROM GateConnecter : Disconnected from Gate Server");
  // Has no effect when the link closes after the address was delivered, since the callback is gone
  // by then.
  finish(std::nullopt);
}

void GateConnecter::onError() {
  consoleLine("FROM GateConnecter : Error occured, couldn't retreive host!");
  finish(std::nullopt);
}

// Moves the callback out before calling it, so a close or error that arrives during the call finds
// nothing to run, and the callback may clean or release this object.
void GateConnecter::finish(std::optional<std::pair<std::string, int>> address) {
  if (!_callback) return;
  Callback cb = std::move(_callback);
  // A moved-from std::function is in an unspecified state, so it is emptied explicitly for the
  // checks elsewhere.
  _callback = nullptr;
  cb(std::move(address));
}

bool GateConnecter::send(const std::string& text) {
  return _webSocket && _webSocket->send(text);
}

void GateConnecter::disconnect() {
  if (_webSocket) _webSocket->disconnect();
}

void GateConnecter::clean() {
  // Dropped first, so cleaning up gives the caller no result.
  _callback = nullptr;
  if (_webSocket) {
    _webSocket->clean();
    _webSocket.reset();
  }
}

}  // namespace pomelo
