// The stand-in server's readers: WebSocket frames, upgrade requests, packages and messages.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pictorio_server/Codec.hpp"
#include "pictorio_server/WsFrames.hpp"

// Reads the whole input three ways: as an upgrade request, as consecutive WebSocket frames whose
// payloads are split into packages and messages, and as bare packages.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pictorio::server;
  (void)ws::parseUpgrade(std::string(reinterpret_cast<const char*>(data), size));
  std::size_t pos = 0;
  while (pos < size) {
    ws::Frame frame;
    std::size_t used = 0;
    std::string error;
    // Any result but Done ends the walk; otherwise the next frame starts right after the bytes
    // this one used.
    if (ws::parseFrame(data + pos, size - pos, 1 << 16, frame, used, error) != ws::Parse::Done)
      break;
    pos += used;
    for (const auto& p : readClientPackages(frame.payload))
      (void)readClientMessage(p.body);
  }
  // Without framing, package bytes reach the readers even when no frame parses.
  const Bytes bytes(data, data + size);
  for (const auto& p : readClientPackages(bytes))
    (void)readClientMessage(p.body);
  return 0;
}
