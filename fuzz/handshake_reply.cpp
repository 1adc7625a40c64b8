// The server's handshake reply: JSON, dictionary, protobuf definitions and heartbeat settings.
#include <cstddef>
#include <cstdint>

#include "libs/others/EventEmitter.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/DataHandler.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/Dictionary.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/HandShakeHandler.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/HeartbeatHandler.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/MessageHandler.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pomelo::Bytes bytes(data, data + size);
  pomelo::HandShakeHandler handshake([](const pomelo::Bytes&) {});
  handshake.handle(bytes);
  handshake.onOpen();
  auto heartbeat = std::make_shared<pomelo::HeartbeatHandler>([](const pomelo::Bytes&) {});
  heartbeat->upadateHeartbeatVars();
  // Whatever definitions and dictionary were stored, the builders and decoders cope.
  pomelo::MessageHandler messages([](const pomelo::Bytes&) {});
  for (const char* route : {"onChat", "a.b", "connector.entryHandler.entry"}) {
    (void)messages.createPacket(0, {{"uid", "G1"}, {"n", 1}}, route, [](const nlohmann::json&) {});
    (void)pomelo::DataHandler::decodeBody(route, bytes);
  }
  pomelo::Dictionary::instance().clean();
  return 0;
}
