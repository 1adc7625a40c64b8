// One DATA package body: the message decoder and the data handler's route and body decoding.
#include <cstddef>
#include <cstdint>

#include "libs/others/CallbackHandler.hpp"
#include "libs/others/EventEmitter.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/DataHandler.hpp"
#include "libs/pomelo_client/pomelo_dependencies/classes/Dictionary.hpp"
#include "libs/pomelo_client/pomelo_dependencies/protocols/Message.hpp"
#include "libs/pomelo_client/pomelo_dependencies/protocols/Protocol.hpp"

namespace {

struct Setup {
  Setup() {
    pomelo::Dictionary::instance().updateData(
        {{"sys", {{"useDict", true}, {"dict", {{"onChat", 7}, {"a.b", 1234}}}}}});
    pomelo::EventEmitter::instance().registerPush("onChat", [](const pomelo::EventRecord&) {});
    for (int i = 0; i < 126; ++i)
      pomelo::CallbackHandler::instance().register_([](const nlohmann::json&) {});
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Setup setup;
  const pomelo::Bytes bytes(data, data + size);
  if (auto m = pomelo::Message::decode(bytes)) {
    // Re-encoding what was read must never fail for the four known kinds.
    if (m->type <= 3 && !(m->compressRoute && !std::holds_alternative<std::int64_t>(m->route))) {
      (void)pomelo::Message::encode(m->id, m->type, m->compressRoute, m->route, &m->body);
    }
  }
  (void)pomelo::Protocol::strdecode2(bytes);
  pomelo::DataHandler handler([](const pomelo::Bytes&) {});
  handler.handle(bytes);
  return 0;
}
