// Received WebSocket messages: split into packages and dispatched through the message handler.
#include <cstddef>
#include <cstdint>
#include <string>

#include "libs/pomelo_client/pomelo_dependencies/classes/Dictionary.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/MessageHandler.hpp"
#include "libs/pomelo_client/pomelo_dependencies/protocols/Package.hpp"

// Feeds one input to the package reader by two routes: directly through split, decode and
// decodeHead, then as the data of a binary message event given to a MessageHandler whose callback
// does nothing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pomelo::Bytes bytes(data, data + size);
  for (const auto& p : pomelo::Package::split(bytes))
    (void)p;
  (void)pomelo::Package::decode(bytes);
  (void)pomelo::Package::decodeHead(bytes);

  pomelo::MessageHandler handler([](const pomelo::Bytes&) {});
  auto report = pomelo::SocketReport::of("msg");
  report.event.type = engine::net::WebSocketEvent::Type::Message;
  report.event.binary = true;
  report.event.data.assign(reinterpret_cast<const char*>(data), size);
  handler.handle(report);
  handler.clean();
  // The dictionary instance outlives this call, unlike the handler, so entries left in it could
  // change how the next input is read.
  pomelo::Dictionary::instance().clean();
  return 0;
}
