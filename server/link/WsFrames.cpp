/*
 * Turns raw bytes into WebSocket handshakes and frames and back, without touching a socket or
 * keeping state between calls. In the handshake, parseUpgrade pulls the client's key out of the
 * HTTP request and upgradeResponse answers with acceptKey's digest, which is sha1 followed by
 * base64. After that parseFrame takes one client frame per call off the front of a receive buffer
 * and reports how many bytes it used. buildFrame writes the outgoing side, and buildClose fills in
 * the payload for close frames. Fragments are not joined here: fin and opcode are passed on as
 * they arrive.
 */
#include "pictorio_server/WsFrames.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <sstream>

namespace pictorio::server::ws {
namespace {

// s must be 1 to 31: a shift of a 32-bit value by 32 is undefined, which s == 0 would cause on the
// right side.
std::uint32_t rotl(std::uint32_t v, int s) {
  return (v << s) | (v >> (32 - s));
}

std::string lower(std::string s) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char above 0x7F can be.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string trim(const std::string& s) {
  std::size_t a = s.find_first_not_of(" \t");
  // The carriage return is stripped at the end because std::getline cuts at the line feed and
  // leaves it on the header line.
  std::size_t b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

}  // namespace

// Returns the digest as 20 raw bytes, not hex text; acceptKey depends on that.
std::string sha1(const std::string& data) {
  std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  std::string msg = data;
  const std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
  msg.push_back(static_cast<char>(0x80));
  // Stops 8 bytes short of a 64-byte boundary to leave room for the bit length. A 60-byte message
  // grows to 61 with the marker, to 120 with zeros and to 128 with the length, so it takes two
  // chunks.
  while (msg.size() % 64 != 56)
    msg.push_back(0);
  for (int i = 7; i >= 0; --i)
    msg.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
  for (std::size_t chunk = 0; chunk < msg.size(); chunk += 64) {
    std::uint32_t w[80];
    for (int i = 0; i < 16; ++i) {
      w[i] = 0;
      for (int j = 0; j < 4; ++j)
        w[i] = (w[i] << 8) | static_cast<std::uint8_t>(msg[chunk + 4 * i + j]);
    }
    for (int i = 16; i < 80; ++i)
      w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
      std::uint32_t f, k;
      if (i < 20) {
        f = (b & c) | (~b & d);
        k = 0x5A827999;
      } else if (i < 40) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1;
      } else if (i < 60) {
        f = (b & c) | (b & d) | (c & d);
        k = 0x8F1BBCDC;
      } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6;
      }
      // Computed before the shuffle below because it needs the old values of all five words; the
      // sums are meant to wrap at 32 bits.
      const std::uint32_t t = rotl(a, 5) + f + e + k + w[i];
      e = d;
      d = c;
      c = rotl(b, 30);
      b = a;
      a = t;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
  }
  std::string out;
  for (std::uint32_t v : h)
    for (int i = 3; i >= 0; --i)
      out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return out;
}

std::string base64(const std::string& data) {
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Written as i + 2 < size because size() - 2 would wrap around for inputs of 0 or 1 byte.
  for (; i + 2 < data.size(); i += 3) {
    const std::uint32_t v = (static_cast<std::uint8_t>(data[i]) << 16) |
                            (static_cast<std::uint8_t>(data[i + 1]) << 8) |
                            static_cast<std::uint8_t>(data[i + 2]);
    out += table[(v >> 18) & 63];
    out += table[(v >> 12) & 63];
    out += table[(v >> 6) & 63];
    out += table[v & 63];
  }
  // One byte left over gives two characters and two pads: "M" becomes "TQ==". Two bytes left give
  // three and one: "Ma" becomes "TWE=".
  if (i + 1 == data.size()) {
    const std::uint32_t v = static_cast<std::uint8_t>(data[i]) << 16;
    out += table[(v >> 18) & 63];
    out += table[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == data.size()) {
    const std::uint32_t v =
        (static_cast<std::uint8_t>(data[i]) << 16) | (static_cast<std::uint8_t>(data[i + 1]) << 8);
    out += table[(v >> 18) & 63];
    out += table[(v >> 12) & 63];
    out += table[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// Hashes the key's text exactly as sent, without decoding it, joined to the fixed suffix of the
// WebSocket standard.
std::string acceptKey(const std::string& clientKey) {
  return base64(sha1(clientKey + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"));
}

std::optional<std::string> parseUpgrade(const std::string& request) {
  std::istringstream in(request);
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  if (line.rfind("GET ", 0) != 0) return std::nullopt;
  std::string key;
  bool upgrade = false;
  while (std::getline(in, line)) {
    if (line == "\r" || line.empty()) break;
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = lower(trim(line.substr(0, colon)));
    const std::string value = trim(line.substr(colon + 1));
    // The header name and the upgrade value compare without case, but the key keeps its case
    // because base64 text depends on it. If the key header is repeated, the last one wins.
    if (name == "upgrade" && lower(value) == "websocket") upgrade = true;
    if (name == "sec-websocket-key") key = value;
  }
  if (!upgrade || key.empty()) return std::nullopt;
  return key;
}

std::string upgradeResponse(const std::string& clientKey) {
  return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Accept: " +
         acceptKey(clientKey) + "\r\n\r\n";
}

// On NeedMore nothing is written to out, consumed or error, so the caller can retry from the same
// start with more bytes. The header is parsed anew each time.
Parse parseFrame(const std::uint8_t* data, std::size_t size, std::size_t maxPayload, Frame& out,
                 std::size_t& consumed, std::string& error) {
  if (size < 2) return Parse::NeedMore;
  const bool fin = data[0] & 0x80;
  if (data[0] & 0x70) {
    error = "reserved bits set";
    return Parse::Error;
  }
  const int opcode = data[0] & 0x0F;
  const bool masked = data[1] & 0x80;
  std::uint64_t length = data[1] & 0x7F;
  std::size_t pos = 2;
  // Lengths up to 125 sit in the second byte; 126 and 127 announce a 2- or 8-byte big-endian
  // length. The bytes 81 FE 01 00 start a final, masked text frame of 256 bytes.
  if (length == 126) {
    if (size < 4) return Parse::NeedMore;
    length = (std::uint64_t{data[2]} << 8) | data[3];
    pos = 4;
  } else if (length == 127) {
    if (size < 10) return Parse::NeedMore;
    length = 0;
    for (int i = 0; i < 8; ++i)
      length = (length << 8) | data[2 + i];
    pos = 10;
  }
  if (!masked) {
    error = "client frame not masked";
    return Parse::Error;
  }
  if (opcode >= 0x8 && (length > 125 || !fin)) {
    error = "bad control frame";
    return Parse::Error;
  }
  if (opcode != kContinuation && opcode != kText && opcode != kBinary && opcode != kClose &&
      opcode != kPing && opcode != kPong) {
    error = "unknown opcode";
    return Parse::Error;
  }
  // Checked before waiting for the payload or resizing, so an oversized length is refused from the
  // header alone. It also makes the later casts to size_t lossless.
  if (length > maxPayload) {
    error = "frame too large";
    return Parse::Error;
  }
  if (size - pos < 4) return Parse::NeedMore;
  std::uint8_t mask[4] = {data[pos], data[pos + 1], data[pos + 2], data[pos + 3]};
  pos += 4;
  // Comparing the bytes left avoids an overflow in pos + length; size is at least pos here, so the
  // subtraction cannot wrap.
  if (size - pos < length) return Parse::NeedMore;
  out.fin = fin;
  out.opcode = opcode;
  out.payload.resize(static_cast<std::size_t>(length));
  for (std::size_t i = 0; i < length; ++i)
    out.payload[i] = data[pos + i] ^ mask[i % 4];
  consumed = pos + static_cast<std::size_t>(length);
  return Parse::Done;
}

Bytes buildFrame(int opcode, const std::uint8_t* data, std::size_t size, bool fin,
                 const std::uint8_t* mask) {
  Bytes out;
  // 14 is the largest header: 2 bytes, 8 of extended length and 4 of mask.
  out.reserve(size + 14);
  out.push_back(static_cast<std::uint8_t>((fin ? 0x80 : 0) | (opcode & 0x0F)));
  const std::uint8_t maskBit = mask ? 0x80 : 0;
  if (size < 126) {
    out.push_back(static_cast<std::uint8_t>(maskBit | size));
  } else if (size <= 0xFFFF) {
    out.push_back(maskBit | 126);
    out.push_back(static_cast<std::uint8_t>(size >> 8));
    out.push_back(static_cast<std::uint8_t>(size & 0xFF));
  } else {
    out.push_back(maskBit | 127);
    // The size is widened to 64 bits first, since shifting a 32-bit size_t by 56 would be
    // undefined.
    for (int i = 7; i >= 0; --i)
      out.push_back(
          static_cast<std::uint8_t>((static_cast<std::uint64_t>(size) >> (8 * i)) & 0xFF));
  }
  if (mask) {
    out.insert(out.end(), mask, mask + 4);
    for (std::size_t i = 0; i < size; ++i)
      out.push_back(data[i] ^ mask[i % 4]);
  } else {
    out.insert(out.end(), data, data + size);
  }
  return out;
}

// A code of 0 or less gives an empty close frame and drops the reason, since a reason may only
// follow a code.
Bytes buildClose(int code, const std::string& reason) {
  Bytes payload;
  if (code > 0) {
    payload.push_back(static_cast<std::uint8_t>((code >> 8) & 0xFF));
    payload.push_back(static_cast<std::uint8_t>(code & 0xFF));
    // Control frames carry at most 125 bytes and the code takes two. parseFrame refuses longer
    // ones too.
    const std::size_t n = std::min<std::size_t>(reason.size(), 123);
    payload.insert(payload.end(), reason.begin(), reason.begin() + static_cast<std::ptrdiff_t>(n));
  }
  return buildFrame(kClose, payload.data(), payload.size());
}

}  // namespace pictorio::server::ws
