/*
 * Splits a received binary message into packages and hands each one to the handler stored under
 * its type, and builds outgoing DATA packages in one buffer. The handshake, heartbeat and data
 * parts share one sender and are held by shared pointers. Clean empties the handler map, and that
 * empty map is how a running dispatch learns that it must stop.
 */
#include "libs/pomelo_client/pomelo_dependencies/classes/MessageHandler.hpp"

#include "libs/others/CallbackHandler.hpp"
#include "libs/pomelo_client/pomelo_dependencies/PomeloLog.hpp"
#include "libs/pomelo_client/pomelo_dependencies/SafeJson.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/Dictionary.hpp"
#include "libs/pomelo_client/pomelo_dependencies/protocols/Message.hpp"
#include "libs/pomelo_client/pomelo_dependencies/protocols/Package.hpp"

namespace pomelo {

using nlohmann::json;

MessageHandler::MessageHandler(Sender sender)
    : ObjectBase("MessageHandler"),
      _handshake(std::make_shared<HandShakeHandler>(sender)),
      _heartbeat(std::make_shared<HeartbeatHandler>(sender)),
      _data(std::make_shared<DataHandler>(sender)) {
  auto add = [this](int type, Handler handler) {
    _handlers[type] = std::make_shared<const Handler>(std::move(handler));
  };
  // The lambdas capture the part itself and not this object, so a handler that is running keeps
  // its part alive even when clean empties the map.
  add(Package::TYPE_HANDSHAKE,
      [h = _handshake](const Package::View& p) { h->handle(Bytes(p.body, p.body + p.size)); });
  add(Package::TYPE_HEARTBEAT, [h = _heartbeat](const Package::View&) { h->handle(); });
  add(Package::TYPE_DATA, [h = _data](const Package::View& p) { h->handle(p.body, p.size); });
  add(Package::TYPE_KICK, [](const Package::View&) {});
}

MessageHandler::~MessageHandler() {
  disconnect();
}

void MessageHandler::handle(const SocketReport& message) {
  if (message.event.type != engine::net::WebSocketEvent::Type::Message) return;
  if (message.event.binary) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(message.event.data.data());
    bool cleaned = false;
    // The packages stay in the message's bytes, which outlive this dispatch.
    Package::forEach(data, message.event.data.size(), [&](const Package::View& package) {
      auto it = _handlers.find(package.type);
      // A package of an unknown type is skipped and the walk goes on with the next one.
      if (it == _handlers.end()) return true;
      auto handler = it->second;  // a handler may clean this object
      (*handler)(package);
      cleaned = _handlers.empty();
      return !cleaned;
    });
    // After a clean the heartbeat must not be touched again, or its timeout would be renewed on a
    // closed connection.
    if (cleaned) return;
  } else {
    errorLine("text message from the server ignored");
  }
  _heartbeat->updateTimeout();
}

std::optional<Bytes> MessageHandler::createPacket(int type, const json& msg,
                                                  const std::string& route, Callback callback) {
  auto id = CallbackHandler::instance().register_(std::move(callback));
  auto& dictionary = Dictionary::instance();
  std::optional<Bytes> protoBody;
  const bool proto = dictionary.hasProtos() && dictionary.getProtoBuf().canEncode(route);
  if (proto) {
    protoBody = dictionary.getProtoBuf().encode(route, msg);
    // A route that has a proto but whose message fails to encode still gives a packet, with an
    // empty body.
    if (!protoBody) protoBody = Bytes{};
  }
  Route wireRoute = route;
  int compress = 0;
  // A route found in the dictionary travels as its number with compress set to 1; otherwise the
  // full text is sent with 0.
  if (auto code = dictionary.routeCode(route)) {
    wireRoute = *code;
    compress = 1;
  }
  const auto idNumber = Message::idValue(id.value_or("0"), type);
  if (!idNumber) return std::nullopt;
  // The package is built in one buffer: head, message head, then the body in place.
  Bytes out;
  // Only an estimate to avoid regrowth: a 20-character route with a 30-byte proto body reserves
  // the head size plus 58. The size of a JSON body is not known yet, so 64 is used for it.
  out.reserve(Package::kHeadSize + 8 + route.size() + (proto ? protoBody->size() : 64));
  // Room for the package head comes first and is filled by writeHead at the end, when the body
  // already stands behind it.
  out.resize(Package::kHeadSize);
  if (!Message::encodeHead(*idNumber, type, compress, wireRoute, out)) return std::nullopt;
  if (proto) {
    out.insert(out.end(), protoBody->begin(), protoBody->end());
  } else {
    appendJsonBytes(msg, out);
  }
  if (!Package::writeHead(Package::TYPE_DATA, out)) return std::nullopt;
  return out;
}

void MessageHandler::onOpen() {
  _handshake->onOpen();
}

void MessageHandler::disconnect() {
  _heartbeat->disconnect();
}

void MessageHandler::clean() {
  _data->clean();
  _handshake->clean();
  _heartbeat->clean();
  _handlers.clear();
}

}  // namespace pomelo
