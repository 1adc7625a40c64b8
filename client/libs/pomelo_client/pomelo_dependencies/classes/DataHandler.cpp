#include "libs/pomelo_client/pomelo_dependencies/classes/DataHandler.hpp"

#include "libs/others/CallbackHandler.hpp"
#include "libs/others/EventEmitter.hpp"
#include "libs/pomelo_client/pomelo_dependencies/PomeloLog.hpp"
#include "libs/pomelo_client/pomelo_dependencies/SafeJson.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/Dictionary.hpp"
#include "libs/pomelo_client/pomelo_dependencies/protocols/Message.hpp"

namespace pomelo {

using nlohmann::json;

json DataHandler::decodeBody(const std::string& route, const Bytes& body) {
  auto& dictionary = Dictionary::instance();
  if (!route.empty() && dictionary.hasProtos() && dictionary.getProtoBuf().canDecode(route)) {
    if (auto decoded = dictionary.getProtoBuf().decode(route, body)) return *decoded;
    return json::object();
  }
  if (auto parsed = parseJson(Protocol::strdecode(body))) return *parsed;
  auto pieces = Protocol::strdecode2(body).second;
  json list = json::array();
  for (auto& p : pieces)
    list.push_back(std::move(p));
  return list;
}

void DataHandler::handle(const Bytes& body) {
  auto message = Message::decode(body);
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
    if (route.empty()) return;
    EventEmitter::instance().emitPush(route, decodeBody(route, message->body));
    return;
  }
  if (message->type == Message::TYPE_RESPONSE) {
    auto& registry = CallbackHandler::instance();
    const std::string id = std::to_string(message->id);
    auto callback = registry.getCallback(id);
    if (!callback) return;
    // Free the id before the call so a throwing callback cannot run twice.
    registry.unregister(id);
    callback(decodeBody(route, message->body));
  }
}

void DataHandler::clean() {
  _sender = nullptr;
  Dictionary::instance().clean();
}

}  // namespace pomelo
