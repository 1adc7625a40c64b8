#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "libs/pomelo_client/pomelo_dependencies/protocols/Protocol.hpp"

namespace pomelo {

// A route as the message layer carries it: none, a compressed code, or text.
using Route = std::variant<std::monostate, std::int64_t, std::string>;

// The message layer inside a DATA package (the same layout in both directions).
struct Message {
  static constexpr int TYPE_REQUEST = 0;
  static constexpr int TYPE_NOTIFY = 1;
  static constexpr int TYPE_RESPONSE = 2;
  static constexpr int TYPE_PUSH = 3;
  // Received ids larger than this are refused: they could not be 32-bit.
  static constexpr std::uint64_t kMaxId = 0xFFFFFFFFu;

  struct Record {
    std::uint32_t id = 0;
    int type = 0;
    int compressRoute = 0;
    Route route;  // monostate for a response
    Bytes body;
  };

  // A received message whose body stays in the bytes it was read from.
  struct View {
    std::uint32_t id = 0;
    int type = 0;
    int compressRoute = 0;
    Route route;
    const std::uint8_t* body = nullptr;
    std::size_t bodySize = 0;
  };

  // No value (with an error line) when the encoder refuses.
  static std::optional<Bytes> encode(std::uint32_t id, int type, int compressRoute,
                                     const Route& route, const Bytes* body);
  // encode's flag, id and route appended to `out` (the body is the caller's to append); false
  // (with encode's error line) when the encoder refuses.
  static bool encodeHead(std::uint32_t id, int type, int compressRoute, const Route& route,
                         Bytes& out);
  // The id as the request-id registry issues it (decimal text).
  static std::optional<Bytes> encode(const std::string& id, int type, int compressRoute,
                                     const Route& route, const Bytes* body);
  // No value (with an error line) for a message cut short inside its flag, id, route code or
  // route length byte; a spelled-out route cut short keeps the bytes that are there.
  static std::optional<Record> decode(const std::uint8_t* data, std::size_t size);
  static std::optional<Record> decode(const Bytes& bytes) {
    return decode(bytes.data(), bytes.size());
  }
  // decode without copying the body: the view points into `data`.
  static std::optional<View> decodeView(const std::uint8_t* data, std::size_t size);

  // The number of a decimal id as the registry issues it (0 for a type without an id); no value
  // (with an error line) for any other text.
  static std::optional<std::uint32_t> idValue(const std::string& id, int type);

  static bool _msgHasId(int type) { return type == TYPE_REQUEST || type == TYPE_RESPONSE; }
  static bool _msgHasRoute(int type) {
    return type == TYPE_REQUEST || type == TYPE_NOTIFY || type == TYPE_PUSH;
  }
  static int _caculateMsgIdBytes(std::uint32_t id);
  static void _encodeMsgFlag(int type, int compressRoute, Bytes& out);
  static void _encodeMsgId(std::uint32_t id, Bytes& out);
  static bool _encodeMsgRoute(int compressRoute, const Route& route, Bytes& out);
  static void _encodeMsgBody(const Bytes* body, Bytes& out);
};

}  // namespace pomelo
