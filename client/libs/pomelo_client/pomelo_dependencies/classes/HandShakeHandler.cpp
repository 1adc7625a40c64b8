/*
 * Opens the protocol on a fresh socket and judges the server's answer. onOpen() sends the opening
 * record with the versions already stored in the Dictionary; handle() reads the reply and either
 * stores it, acknowledges it and announces the connection, or raises a private error. The results
 * travel over the process-wide emitter, where ConnectionHandler listens, so this class never
 * touches the connection's state itself.
 */
#include "libs/pomelo_client/pomelo_dependencies/classes/HandShakeHandler.hpp"

#include "libs/others/EventEmitter.hpp"
#include "libs/pomelo_client/pomelo_dependencies/PomeloLog.hpp"
#include "libs/pomelo_client/pomelo_dependencies/PomeloNames.hpp"
#include "libs/pomelo_client/pomelo_dependencies/SafeJson.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/Dictionary.hpp"
#include "libs/pomelo_client/pomelo_dependencies/protocols/Package.hpp"

namespace pomelo {

using nlohmann::json;

HandShakeHandler::HandShakeHandler(Sender sender)
    : ObjectBase("HandShakeHandler"), _sender(std::move(sender)) {
  _handshakeBuffer = openingRecord();
}

json HandShakeHandler::openingRecord() {
  // Built once: each handler copies it, and onOpen adds the stored versions to its copy.
  static const json kOpening = {{"sys",
                                 {{"type", "js-websocket"},
                                  {"version", "0.0.1"},
                                  {"protoVersion", PomeloNames::PROTO_VERSION},
                                  {"rsa", json::object()}}},
                                {"user", json::object()}};
  return kOpening;
}

void HandShakeHandler::onOpen() {
  // The record is null only after clean(), so a cleaned handler sends nothing.
  if (_handshakeBuffer.is_null()) return;
  const json& stored = Dictionary::instance().getData();
  // The version is offered only along with the map it belongs to, because a server that finds it
  // current may leave the map out of the reply; Dictionary then keeps the old one.
  if (stored.contains("dict") && stored.contains("dictVersion"))
    _handshakeBuffer["sys"]["dictVersion"] = stored["dictVersion"];
  // Replaces the built-in protoVersion from the opening record with that of the stored
  // definitions.
  if (stored.contains("protos") && stored["protos"].is_object() &&
      stored["protos"].contains("version"))
    _handshakeBuffer["sys"]["protoVersion"] = stored["protos"]["version"];
  Bytes body = Protocol::strencode(dumpJson(_handshakeBuffer));
  if (auto package = Package::encode(Package::TYPE_HANDSHAKE, body)) sendMessage(*package);
}

void HandShakeHandler::handle(const Bytes& body) {
  auto& emitter = EventEmitter::instance();
  auto reply = parseJson(Protocol::strdecode(body));
  if (!reply || !reply->is_object()) {
    errorLine("handshake reply is not a JSON record");
    emitter.emit(PomeloNames::ON::PRIVATE_ERROR, json::array({"_handshake fail"}));
    return;
  }
  auto code = numberField(*reply, "code");
  // Code 501 is told apart only to give its own message; it fails the handshake like any other
  // code but 200.
  if (code && *code == 501) {
    emitter.emit(PomeloNames::ON::PRIVATE_ERROR, json::array({"client version not fullfill"}));
    return;
  }
  // A missing or non-numeric code counts as a refusal too.
  if (!code || *code != 200) {
    emitter.emit(PomeloNames::ON::PRIVATE_ERROR, json::array({"_handshake fail"}));
    return;
  }
  // The order matters: the dictionary is filled before the connection is announced, so a listener
  // that sends at once already uses the new routes and definitions.
  Dictionary::instance().updateData(std::move(*reply));
  if (auto ack = Package::encode(Package::TYPE_HANDSHAKE_ACK)) sendMessage(*ack);
  emitter.emit(PomeloNames::ON::PRIVATE_CONNECT);
}

void HandShakeHandler::sendMessage(const Bytes& bytes) {
  if (_sender) _sender(bytes);
}

void HandShakeHandler::clean() {
  _sender = nullptr;
  // Null, not an empty object, is what onOpen() tests for.
  _handshakeBuffer = nullptr;
}

}  // namespace pomelo
