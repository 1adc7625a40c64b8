// The server's handshake reply: JSON, dictionary, protobuf definitions and heartbeat settings.
#include <cstddef>
#include <cstdint>

#include "libs/others/EventEmitter.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/DataHandler.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/Dictionary.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/HandShakeHandler.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/HeartbeatHandler.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/MessageHandler.hpp"

namespace {

constexpr const char* kRoutes[] = {"onChat", "a.b", "connector.entryHandler.entry"};

// Packets are built from what the dictionary holds; the handler itself keeps nothing of its own
// between packets, so one serves every input.
pomelo::MessageHandler& messages() {
  static pomelo::MessageHandler handler([](const pomelo::Bytes&) {});
  return handler;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pomelo::Bytes bytes(data, data + size);
  pomelo::HandShakeHandler handshake([](const pomelo::Bytes&) {});
  handshake.handle(bytes);
  handshake.onOpen();
  auto heartbeat = std::make_shared<pomelo::HeartbeatHandler>([](const pomelo::Bytes&) {});
  heartbeat->upadateHeartbeatVars();
  // Whatever definitions and dictionary were stored, the builders and decoders cope.
  static const nlohmann::json kMessage = {{"uid", "G1"}, {"n", 1}};
  auto& dictionary = pomelo::Dictionary::instance();
  for (const char* route : kRoutes) {
    (void)messages().createPacket(0, kMessage, route, [](const nlohmann::json&) {});
  }
  // A route without definitions reads the body as text, the same for every such route.
  (void)pomelo::DataHandler::decodeBody(kRoutes[0], bytes);
  if (dictionary.hasProtos()) {
    for (const char* route : kRoutes) {
      if (dictionary.getProtoBuf().canDecode(route))
        (void)pomelo::DataHandler::decodeBody(route, bytes);
    }
  }
  dictionary.clean();
  return 0;
}
