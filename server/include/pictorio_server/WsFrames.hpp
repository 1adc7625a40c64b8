#pragma once

// The server's side of RFC 6455, written for this link: it takes the client's text frames as
// bytes and never checks them for UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pictorio::server::ws {

using Bytes = std::vector<std::uint8_t>;

enum Opcode : int {
  kContinuation = 0x0,
  kText = 0x1,
  kBinary = 0x2,
  kClose = 0x8,
  kPing = 0x9,
  kPong = 0xA,
};

std::string sha1(const std::string& data);  // 20 raw bytes
std::string base64(const std::string& data);
std::string acceptKey(const std::string& clientKey);

// The Sec-WebSocket-Key of a valid upgrade request; no value for anything else.
std::optional<std::string> parseUpgrade(const std::string& request);
std::string upgradeResponse(const std::string& clientKey);

struct Frame {
  bool fin = true;
  int opcode = 0;
  Bytes payload;  // unmasked
};

enum class Parse { NeedMore, Done, Error };

// Reads one client frame (which must be masked) from the front of the buffer.
Parse parseFrame(const std::uint8_t* data, std::size_t size, std::size_t maxPayload, Frame& out,
                 std::size_t& consumed, std::string& error);

// A frame as the server sends it (unmasked), or masked as a client would send it.
Bytes buildFrame(int opcode, const std::uint8_t* data, std::size_t size, bool fin = true,
                 const std::uint8_t* mask = nullptr);
Bytes buildClose(int code, const std::string& reason);

}  // namespace pictorio::server::ws
