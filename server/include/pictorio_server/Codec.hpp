#pragma once

// The link's package and message layers as the server sees them: it reads the client's form
// (7-bit length groups, widened text) and writes its own (24-bit lengths, text as sent).

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace pictorio::server {

using Bytes = std::vector<std::uint8_t>;

enum PackageType : int {
  kHandshake = 1,
  kHandshakeAck = 2,
  kHeartbeat = 3,
  kData = 4,
  kKick = 5,
};

enum MessageType : int {
  kRequest = 0,
  kNotify = 1,
  kResponse = 2,
  kPush = 3,
};

struct InPackage {
  int type = 0;
  Bytes body;
};

// Splits a client frame into packages (length = three 7-bit groups). Trailing bytes that do not
// form a whole package are reported through `rest` (its count), not read.
std::vector<InPackage> readClientPackages(const Bytes& frame, std::size_t* rest = nullptr);

// Undoes the client's widening: each pair C2/C3 xx becomes the one byte it stands for.
std::string narrow(const std::uint8_t* data, std::size_t size);
std::string narrow(const std::string& text);

struct InMessage {
  int type = 0;
  std::uint32_t id = 0;
  bool compressed = false;
  std::uint32_t routeCode = 0;
  std::string route;  // narrowed text, or the name of the code when the dictionary knows it
  Bytes rawBody;      // as received
  std::string body;   // narrowed text of the body
};

// No value when the message is cut short inside its id, route code or route length.
std::optional<InMessage> readClientMessage(const Bytes& body);

// One package in the server's form (24-bit length).
Bytes writePackage(int type, const Bytes& body = {});
Bytes writePackage(int type, const std::string& body);

// A response or push message; the route goes as a code when `routeCode` is given.
Bytes writeMessage(int type, std::uint32_t id, const std::string& route,
                   std::optional<std::uint16_t> routeCode, const std::string& body);

// The client's outgoing form, for tests that play a client.
Bytes writeClientPackage(int type, const Bytes& body);
Bytes widen(const std::string& text);

}  // namespace pictorio::server
