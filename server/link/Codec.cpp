/*
 * Turns the bytes of one web socket message into typed packages and messages, and builds the bytes
 * that go back. Incoming data passes through readClientPackages, then readClientMessage for a data
 * package; outgoing data is wrapped by writeMessage first and writePackage second. The two
 * directions use different length fields: client packages carry 7 bits per length byte, server
 * packages 8. narrow and widen convert between raw bytes and their two-byte UTF-8 form.
 */
#include "pictorio_server/Codec.hpp"

namespace pictorio::server {

// A package whose body is cut short ends the loop; its bytes, header included, are counted in
// `rest`.
std::vector<InPackage> readClientPackages(const Bytes& frame, std::size_t* rest) {
  std::vector<InPackage> out;
  std::size_t pos = 0;
  while (frame.size() - pos >= 4) {
    // Seven bits per byte, highest first: 00 02 2C is 2 * 128 + 44 = 300.
    const std::size_t length = (std::size_t{frame[pos + 1]} << 14) |
                               (std::size_t{frame[pos + 2]} << 7) | std::size_t{frame[pos + 3]};
    if (frame.size() - pos - 4 < length) break;
    InPackage p;
    p.type = frame[pos];
    p.body.assign(frame.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                  frame.begin() + static_cast<std::ptrdiff_t>(pos + 4 + length));
    out.push_back(std::move(p));
    pos += 4 + length;
  }
  if (rest) *rest = frame.size() - pos;
  return out;
}

std::string narrow(const std::uint8_t* data, std::size_t size) {
  std::string out;
  out.reserve(size);
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t b = data[i];
    if ((b == 0xC2 || b == 0xC3) && i + 1 < size && (data[i + 1] & 0xC0) == 0x80) {
      // Undoes widen: C3 A9 gives (3 << 6) | 29 hex = E9. Other bytes pass through unchanged.
      out.push_back(static_cast<char>(((b & 0x03) << 6) | (data[i + 1] & 0x3F)));
      ++i;
    } else {
      out.push_back(static_cast<char>(b));
    }
  }
  return out;
}

std::string narrow(const std::string& text) {
  return narrow(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Reads flag, id, route and body in that order; a field that runs past the end gives no value.
std::optional<InMessage> readClientMessage(const Bytes& body) {
  if (body.empty()) return std::nullopt;
  InMessage m;
  std::size_t pos = 0;
  const std::uint8_t flag = body[pos++];
  m.type = (flag >> 1) & 7;
  m.compressed = flag & 1;
  if (m.type == kRequest || m.type == kResponse) {
    std::uint64_t id = 0;
    std::uint8_t b = 0;
    // Highest group first, top bit set on all but the last: 82 2C is 300.
    do {
      if (pos >= body.size()) return std::nullopt;
      b = body[pos++];
      id = (id << 7) | (b & 0x7F);
      // Checked per group, so the 64-bit value cannot wrap before an oversized id is refused.
      if (id > 0xFFFFFFFFu) return std::nullopt;
    } while (b & 0x80);
    m.id = static_cast<std::uint32_t>(id);
  }
  if (m.type == kRequest || m.type == kNotify || m.type == kPush) {
    if (m.compressed) {
      if (body.size() - pos < 2) return std::nullopt;
      m.routeCode = static_cast<std::uint32_t>((body[pos] << 8) | body[pos + 1]);
      pos += 2;
    } else {
      if (pos >= body.size()) return std::nullopt;
      // The length counts bytes on the wire, before narrow shrinks any pairs.
      const std::size_t n = body[pos++];
      if (body.size() - pos < n) return std::nullopt;
      m.route = narrow(body.data() + pos, n);
      pos += n;
    }
  }
  m.rawBody.assign(body.begin() + static_cast<std::ptrdiff_t>(pos), body.end());
  m.body = narrow(m.rawBody.data(), m.rawBody.size());
  return m;
}

// The length takes three full bytes, highest first: 300 is written as 00 01 2C.
Bytes writePackage(int type, const Bytes& body) {
  Bytes out;
  out.reserve(4 + body.size());
  out.push_back(static_cast<std::uint8_t>(type));
  out.push_back(static_cast<std::uint8_t>((body.size() >> 16) & 0xFF));
  out.push_back(static_cast<std::uint8_t>((body.size() >> 8) & 0xFF));
  out.push_back(static_cast<std::uint8_t>(body.size() & 0xFF));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes writePackage(int type, const std::string& body) {
  return writePackage(type, Bytes(body.begin(), body.end()));
}

// A response carries no route, so `route` is ignored for it; a routeCode replaces the spelled
// route and sets the flag's low bit.
Bytes writeMessage(int type, std::uint32_t id, const std::string& route,
                   std::optional<std::uint16_t> routeCode, const std::string& body) {
  Bytes out;
  out.push_back(static_cast<std::uint8_t>((type << 1) | (routeCode ? 1 : 0)));
  if (type == kRequest || type == kResponse) {
    // Starts at one so that id 0 still writes a byte.
    int groups = 1;
    for (std::uint32_t v = id >> 7; v; v >>= 7)
      ++groups;
    for (int g = groups - 1; g >= 0; --g) {
      std::uint8_t b = (id >> (7 * g)) & 0x7F;
      if (g) b |= 0x80;
      out.push_back(b);
    }
  }
  if (type == kRequest || type == kNotify || type == kPush) {
    if (routeCode) {
      out.push_back(static_cast<std::uint8_t>(*routeCode >> 8));
      out.push_back(static_cast<std::uint8_t>(*routeCode & 0xFF));
    } else {
      // The length is a single byte, so a longer route is cut to 255.
      const std::size_t n = route.size() > 255 ? 255 : route.size();
      out.push_back(static_cast<std::uint8_t>(n));
      out.insert(out.end(), route.begin(), route.begin() + static_cast<std::ptrdiff_t>(n));
    }
  }
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes widen(const std::string& text) {
  Bytes out;
  for (unsigned char b : text) {
    if (b < 128) {
      out.push_back(b);
    } else {
      out.push_back(static_cast<std::uint8_t>(0xC0 | (b >> 6)));
      out.push_back(static_cast<std::uint8_t>(0x80 | (b & 63)));
    }
  }
  return out;
}

// Counterpart of readClientPackages: 300 becomes 00 02 2C. The body goes in as given, without
// widening.
Bytes writeClientPackage(int type, const Bytes& body) {
  Bytes out;
  out.reserve(4 + body.size());
  out.push_back(static_cast<std::uint8_t>(type & 0x7F));
  out.push_back(static_cast<std::uint8_t>((body.size() >> 14) & 0x7F));
  out.push_back(static_cast<std::uint8_t>((body.size() >> 7) & 0x7F));
  out.push_back(static_cast<std::uint8_t>(body.size() & 0x7F));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

}  // namespace pictorio::server
