/*
 * Turns a request, notify, response or push into bytes and back: a flag byte, an id for requests
 * and responses, a route for all but responses, then the raw body. Encoding goes through
 * encodeHead, which checks the route and calls the small _encode helpers in wire order, and encode
 * adds the body after it. Decoding is done in decodeView, and decode copies its result. Refusals
 * write an error line and come back as no value or false; nothing is kept between calls.
 */
#include "libs/pomelo_client/pomelo_dependencies/protocols/Message.hpp"

#include <charconv>

#include "libs/pomelo_client/pomelo_dependencies/PomeloLog.hpp"

namespace pomelo {

// Seven bits per byte, counted at least once so that id 0 still takes a byte: 127 needs one, 128
// two, and the largest 32-bit id five.
int Message::_caculateMsgIdBytes(std::uint32_t id) {
  int len = 0;
  do {
    ++len;
    id >>= 7;
  } while (id > 0);
  return len;
}

// The type sits above the lowest bit, which marks a compressed route: a push (3) with a route code
// gives 7, a response (2) without one gives 4.
void Message::_encodeMsgFlag(int type, int compressRoute, Bytes& out) {
  if (type != TYPE_REQUEST && type != TYPE_NOTIFY && type != TYPE_RESPONSE && type != TYPE_PUSH) {
    errorLine("unkonw message _type: " + std::to_string(type));
  }
  out.push_back(static_cast<std::uint8_t>(((type << 1) | (compressRoute ? 1 : 0)) & 0xFF));
}

// Writes the highest seven bits first and sets the top bit on all bytes but the last: 300 becomes
// 0x82 0x2C. decodeView relies on this order.
void Message::_encodeMsgId(std::uint32_t id, Bytes& out) {
  const int n = _caculateMsgIdBytes(id);
  for (int i = n - 1; i >= 0; --i) {
    std::uint8_t b = static_cast<std::uint8_t>((id >> (7 * i)) & 0x7F);
    if (i > 0) b |= 0x80;
    out.push_back(b);
  }
}

bool Message::_encodeMsgRoute(int compressRoute, const Route& route, Bytes& out) {
  if (compressRoute) {
    // std::get throws if the route holds no number, so encodeHead checks that before calling here.
    const std::int64_t code = std::get<std::int64_t>(route);
    if (code > 0xFFFF || code < 0) {
      errorLine("route number is overflow");
      return false;
    }
    out.push_back(static_cast<std::uint8_t>((code >> 8) & 0xFF));
    out.push_back(static_cast<std::uint8_t>(code & 0xFF));
    return true;
  }
  if (const auto* text = std::get_if<std::string>(&route)) {
    // One length byte, in encoded bytes rather than characters; encodeHead has already refused
    // anything above 255, which would be cut off by this cast.
    out.push_back(static_cast<std::uint8_t>(Protocol::encodedSize(*text)));
    Protocol::strencode(*text, out);
  } else {
    out.push_back(0);
  }
  return true;
}

void Message::_encodeMsgBody(const Bytes* body, Bytes& out) {
  if (body) out.insert(out.end(), body->begin(), body->end());
}

// A wrong route kind or an overlong text is refused before anything is written, but an
// out-of-range route code only after the flag and id are in `out`. On false the caller must
// discard what was appended.
bool Message::encodeHead(std::uint32_t id, int type, int compressRoute, const Route& route,
                         Bytes& out) {
  if (_msgHasRoute(type)) {
    if (compressRoute) {
      if (!std::holds_alternative<std::int64_t>(route)) {
        errorLine("error flag for number route!");
        return false;
      }
    } else if (const auto* text = std::get_if<std::string>(&route)) {
      if (Protocol::encodedSize(*text) > 255) {
        errorLine("route maxlength is overflow");
        return false;
      }
    }
  }
  _encodeMsgFlag(type, compressRoute, out);
  if (_msgHasId(type)) _encodeMsgId(id, out);
  return !_msgHasRoute(type) || _encodeMsgRoute(compressRoute, route, out);
}

std::optional<Bytes> Message::encode(std::uint32_t id, int type, int compressRoute,
                                     const Route& route, const Bytes* body) {
  const auto* routeText = std::get_if<std::string>(&route);
  Bytes out;
  // 8 covers the largest head apart from route text: one flag byte, five id bytes and a two-byte
  // route code.
  out.reserve(8 + (routeText ? Protocol::encodedSize(*routeText) : 0) + (body ? body->size() : 0));
  if (!encodeHead(id, type, compressRoute, route, out)) return std::nullopt;
  _encodeMsgBody(body, out);
  return out;
}

std::optional<std::uint32_t> Message::idValue(const std::string& id, int type) {
  std::uint32_t value = 0;
  if (_msgHasId(type)) {
    auto [ptr, ec] = std::from_chars(id.data(), id.data() + id.size(), value);
    // The whole text must be used up, so "12a", an empty text and a number above 32 bits are all
    // refused.
    if (ec != std::errc() || ptr != id.data() + id.size()) {
      errorLine("message id is not a number: " + id);
      return std::nullopt;
    }
  }
  return value;
}

std::optional<Bytes> Message::encode(const std::string& id, int type, int compressRoute,
                                     const Route& route, const Bytes* body) {
  const auto value = idValue(id, type);
  if (!value) return std::nullopt;
  return encode(*value, type, compressRoute, route, body);
}

std::optional<Message::Record> Message::decode(const std::uint8_t* data, std::size_t size) {
  auto view = decodeView(data, size);
  if (!view) return std::nullopt;
  Record r;
  r.id = view->id;
  r.type = view->type;
  r.compressRoute = view->compressRoute;
  r.route = std::move(view->route);
  r.body.assign(view->body, view->body + view->bodySize);
  return r;
}

std::optional<Message::View> Message::decodeView(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    errorLine("empty message dropped");
    return std::nullopt;
  }
  std::size_t pos = 0;
  View r;
  const std::uint8_t flag = data[pos++];
  r.compressRoute = flag & 1;
  // Three bits allow types up to 7; those above 3 have neither id nor route here, so all their
  // remaining bytes become the body.
  r.type = (flag >> 1) & 7;
  if (_msgHasId(r.type)) {
    std::uint64_t id = 0;
    std::uint8_t b = 0;
    do {
      if (pos >= size) {
        errorLine("message cut short inside its id, dropped");
        return std::nullopt;
      }
      b = data[pos++];
      id = (id << 7) | (b & 0x7F);
      // Tested after each byte, so the value never outgrows 64 bits however many continuation
      // bytes arrive.
      if (id > kMaxId) {
        errorLine("message id is too large, message dropped");
        return std::nullopt;
      }
    } while (b & 0x80);
    r.id = static_cast<std::uint32_t>(id);
  }
  if (_msgHasRoute(r.type)) {
    if (r.compressRoute) {
      if (size - pos < 2) {
        errorLine("message cut short inside its route code, dropped");
        return std::nullopt;
      }
      r.route = static_cast<std::int64_t>((data[pos] << 8) | data[pos + 1]);
      pos += 2;
    } else {
      if (pos >= size) {
        errorLine("message cut short before its route, dropped");
        return std::nullopt;
      }
      std::size_t n = data[pos++];
      if (n > size - pos) n = size - pos;
      r.route = Protocol::strdecode(data + pos, n);
      pos += n;
    }
  }
  // May be an empty range at the end of `data`; the view is valid only as long as those bytes are.
  r.body = data + pos;
  r.bodySize = size - pos;
  return r;
}

}  // namespace pomelo
