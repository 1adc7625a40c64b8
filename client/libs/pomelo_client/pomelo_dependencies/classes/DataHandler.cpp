/*
 * Turns the body of a data package into a call: the message is decoded, its route restored from a
 * number if it was compressed, and its body turned into JSON. Pushes then go out through the event
 * emitter by route, while responses go to the callback registered under their request id. Route
 * numbers and protobuf definitions come from the shared Dictionary, so the handshake reply must be
 * stored before such messages can be read.
 */
#include "libs/pomelo_client/pomelo_dependencies/classes/DataHandler.hpp"

#include "libs/others/CallbackHandler.hpp"
#include "libs/others/EventEmitter.hpp"
#include "libs/pomelo_client/pomelo_dependencies/PomeloLog.hpp"
#include "libs/pomelo_client/pomelo_dependencies/SafeJson.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/Dictionary.hpp"
#include "libs/pomelo_client/pomelo_dependencies/protocols/Message.hpp"

namespace pomelo {

using nlohmann::json;

// Tries protobuf first, but only for a route with a known definition, then JSON, then the
// splitter, whose pieces become a JSON array.
json DataHandler::decodeBody(const std::string& route, const std::uint8_t* body, std::size_t size) {
  auto& dictionary = Dictionary::instance();
  if (!route.empty() && dictionary.hasProtos() && dictionary.getProtoBuf().canDecode(route)) {
    if (auto decoded = dictionary.getProtoBuf().decode(route, Bytes(body, body + size)))
      return *decoded;
    // A body that fails its protobuf definition gives an empty record; it is not tried as JSON.
    return json::object();
  }
  // One character per byte: the text is the bytes themselves.
  if (auto parsed = parseJson(std::string_view(reinterpret_cast<const char*>(body), size)))
    return std::move(*parsed);
  auto pieces = Protocol::strdecode2(Bytes(body, body + size)).second;
  json list = json::array();
  for (auto& p : pieces)
    list.push_back(std::move(p));
  return list;
}

void DataHandler::handle(const std::uint8_t* body, std::size_t size) {
  auto message = Message::decodeView(body, size);
  if (!message) return;
  std::string route;
  if (message->compressRoute && Message::_msgHasRoute(message->type)) {
    const auto* code = std::get_if<std::int64_t>(&message->route);
    auto name = code ? Dictionary::instance().routeName(*code) : std::nullopt;
    if (!name) {
      errorLine("message on unknown route code " + (code ? std::to_string(*code) : "") +
                " dropped");
      return;
    }
    route = *name;
  } else if (const auto* text = std::get_if<std::string>(&message->route)) {
    route = *text;
  }
  if (message->type == Message::TYPE_PUSH) {
    // Listeners are found by route, so a push without one cannot be delivered.
    if (route.empty()) return;
    EventEmitter::instance().emitPush(route, decodeBody(route, message->body, message->bodySize));
    return;
  }
  if (message->type == Message::TYPE_RESPONSE) {
    // Freed before the call so a throwing callback cannot run twice.
    auto callback = CallbackHandler::instance().take(std::uint64_t{message->id});
    // A response nobody waits for, such as a second one for the same id, is dropped before its
    // body is decoded.
    if (!callback) return;
    callback(decodeBody(route, message->body, message->bodySize));
  }
}

void DataHandler::clean() {
  _sender = nullptr;
  // The dictionary is shared by the whole process, so this also removes the stored versions the
  // next handshake would have offered.
  Dictionary::instance().clean();
}

}  // namespace pomelo
