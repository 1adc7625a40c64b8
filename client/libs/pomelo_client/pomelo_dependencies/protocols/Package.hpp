#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "libs/pomelo_client/pomelo_dependencies/protocols/Protocol.hpp"

namespace pomelo {

// The package layer: outgoing packages write their length as three 7-bit groups, incoming ones
// carry a 24-bit big-endian length.
struct Package {
  static constexpr int TYPE_HANDSHAKE = 1;
  static constexpr int TYPE_HANDSHAKE_ACK = 2;
  static constexpr int TYPE_HEARTBEAT = 3;
  static constexpr int TYPE_DATA = 4;
  static constexpr int TYPE_KICK = 5;
  // The most an outgoing length field can announce (21 bits).
  static constexpr std::size_t kMaxOutgoingBody = 0x1FFFFF;

  struct Record {
    int type = 0;
    Bytes body;
  };
  struct Head {
    int type = 0;
    std::size_t length = 0;
  };
  // A whole package inside received bytes.
  struct View {
    int type = 0;
    const std::uint8_t* body = nullptr;
    std::size_t size = 0;
  };

  // The outgoing package; no value (with an error line) for a body the length cannot announce.
  static std::optional<Bytes> encode(int type, const Bytes* body = nullptr);
  static std::optional<Bytes> encode(int type, const Bytes& body) { return encode(type, &body); }
  // For a package built in place: `out` starts with kHeadSize reserved bytes, the body follows;
  // writes the head there. False (with encode's error line) when the length cannot be announced.
  static constexpr std::size_t kHeadSize = 4;
  static bool writeHead(int type, Bytes& out);
  static std::optional<Head> decodeHead(const std::uint8_t* data, std::size_t size);
  static std::optional<Head> decodeHead(const Bytes& bytes) {
    return decodeHead(bytes.data(), bytes.size());
  }
  // Packages read back to back; a package whose body runs past the end keeps what is there.
  static std::optional<std::vector<Record>> decode(const Bytes& bytes);
  // decode's variant that appends the packages to `out` (read without recursion, so no input
  // can exhaust the stack); false for an empty list.
  static bool decode2(const Bytes& bytes, std::vector<Record>& out);
  // Splits one received binary message into whole packages; an incomplete rest is dropped.
  static std::vector<Record> split(const std::uint8_t* data, std::size_t size);
  static std::vector<Record> split(const Bytes& bytes) { return split(bytes.data(), bytes.size()); }
  // split without copying: hands each whole package to fn (a view into `data`) until fn
  // returns false.
  template <class Fn>
  static void forEach(const std::uint8_t* data, std::size_t size, Fn&& fn) {
    std::size_t pos = 0;
    while (size - pos >= 4) {
      const auto head = decodeHead(data + pos, size - pos);
      const std::size_t total = head->length + 4;
      if (size - pos < total) break;
      if (!fn(View{head->type, data + pos + 4, head->length})) return;
      pos += total;
    }
  }
};

}  // namespace pomelo
