/*
 * Encodes JSON messages to a protobuf-like binary form and back, driven by definitions that are
 * themselves JSON. Parser turns those definitions into field tables, looked up by name and by tag;
 * Encoder and Decoder each hold their own set and find a message by its route. Both recurse
 * through nested messages up to kMaxDepth and leave the single values to Codec. The facade at the
 * end only feeds the two sides, and init has to supply definitions before a route can be found.
 */
#include "libs/pomelo_client/pomelo_dependencies/protocols/Protobuf.hpp"

#include <bit>
#include <cmath>
#include <sstream>
#include <vector>

#include "libs/others/JsonFields.hpp"
#include "libs/pomelo_client/pomelo_dependencies/PomeloLog.hpp"

namespace pomelo::protobuf {
namespace {

// Deep enough for any real definition; keeps hostile nesting off the stack.
constexpr int kMaxDepth = 64;

// Splits at each single space, so doubled spaces give empty words and an empty line gives one
// empty word. parseObject counts the words, which makes a line with stray spaces fail.
std::vector<std::string> splitWords(const std::string& line) {
  std::vector<std::string> words;
  std::string cur;
  for (char c : line) {
    if (c == ' ') {
      words.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  words.push_back(cur);
  return words;
}

bool isOption(const std::string& w) {
  return w == "required" || w == "optional" || w == "repeated";
}

// A JSON number as a whole number (truncated toward zero); no value for anything else.
std::optional<double> wholeNumber(const json& v) {
  if (!v.is_number()) return std::nullopt;
  double d = v.get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return std::trunc(d);
}

}  // namespace

// A type that is not in the table, such as the name of a nested message, counts as wire kind 2, a
// length followed by that many bytes.
int constants::wireType(const std::string& type) {
  for (const auto& row : TYPES)
    if (type == row.type) return row.wire;
  return 2;
}

// Decides how a repeated field is laid out: these types share one tag and a count, while strings
// and nested messages repeat the tag for each element. Encoder and Decoder must both ask here, or
// their arrays no longer match.
bool util::isSimpleType(const std::string& t) {
  return t == "uInt32" || t == "sInt32" || t == "int32" || t == "uInt64" || t == "sInt64" ||
         t == "float" || t == "double" || t == "bool" || t == "boolean";
}

// A field's tag is its line's position, counted from 1: ["required uInt32 id", "string name"]
// gives id tag 1 and name tag 2. Reordering or inserting lines therefore changes the wire format.
MessageDef Parser::parseObject(const json& lines) {
  MessageDef def;
  if (!lines.is_array()) return def;
  int tag = 0;
  for (const auto& line : lines) {
    // Counted before the line is checked, so a line that is skipped still uses up its number and
    // later tags do not shift.
    ++tag;
    if (!line.is_string()) continue;
    auto words = splitWords(line.get<std::string>());
    FieldDef f;
    f.tag = tag;
    // With an option word up front exactly three words are needed; "required id" is skipped rather
    // than read as type and name.
    if (!words.empty() && isOption(words[0])) {
      if (words.size() != 3) continue;
      f.option = words[0];
      f.type = words[1];
      def.fields[words[2]] = f;
      def.__tags[tag] = words[2];
    } else if (words.size() == 2) {
      f.option = "optional";
      f.type = words[0];
      def.fields[words[1]] = f;
      def.__tags[tag] = words[1];
    }
  }
  return def;
}

Definitions Parser::parse(const json& protos) {
  Definitions out;
  if (!protos.is_object()) return out;
  for (const auto& [key, value] : protos.items()) {
    const json* v = &value;
    if (v->is_string()) {
      // A string value names another entry whose lines this key shares. Only one step is followed:
      // an alias of an alias is still a string and is left out below.
      auto it = protos.find(v->get<std::string>());
      if (it == protos.end()) continue;
      v = &*it;
    }
    if (v->is_array()) out[key] = parseObject(*v);
  }
  return out;
}

// Lowest seven bits first, with the top bit set while more follow: 300 becomes 0xAC 0x02. This is
// the reverse of the byte order of message ids. Zero still writes one byte.
void Codec::encodeVarint(Bytes& out, std::uint64_t v) {
  do {
    std::uint8_t b = v & 0x7F;
    v >>= 7;
    if (v) b |= 0x80;
    out.push_back(b);
  } while (v);
}

// Serves uInt32 and uInt64 alike. Fractions are cut off (3.9 goes out as 3); negative numbers and
// non-numbers give no value.
std::optional<Bytes> Codec::encodeUInt32(const json& n) {
  auto d = wholeNumber(n);
  if (!d || *d < 0 || *d > 18446744073709551615.0) return std::nullopt;
  Bytes out;
  // An unsigned JSON integer is taken directly, because a double cannot hold every whole number
  // above 2^53.
  encodeVarint(out,
               n.is_number_unsigned() ? n.get<std::uint64_t>() : static_cast<std::uint64_t>(*d));
  return out;
}

// Zigzag form keeps small negative numbers short: 0, -1, 1, -2 become 0, 1, 2, 3. Serves int32,
// sInt32 and sInt64.
std::optional<Bytes> Codec::encodeSInt32(const json& n) {
  auto d = wholeNumber(n);
  if (!d || std::fabs(*d) > 4611686018427387903.0) return std::nullopt;
  const std::int64_t v = n.is_number_integer() && !n.is_number_unsigned()
                             ? n.get<std::int64_t>()
                             : static_cast<std::int64_t>(*d);
  // Needed besides the check on the double: there the limit rounds up to 2^62, so 2^62 itself gets
  // through and is stopped only here.
  if (v > 4611686018427387903LL || v < -4611686018427387903LL) return std::nullopt;
  const std::uint64_t z =
      v >= 0 ? static_cast<std::uint64_t>(v) * 2 : static_cast<std::uint64_t>(-v) * 2 - 1;
  Bytes out;
  encodeVarint(out, z);
  return out;
}

// Reads at most ten bytes and returns up to 64 bits despite the name: 0xAC 0x02 gives 44 + (2 <<
// 7) = 300. `pos` moves on even when the read fails, so a caller has to give up rather than retry
// from it.
std::optional<std::uint64_t> Codec::decodeUInt32(const Bytes& bytes, std::size_t& pos) {
  std::uint64_t v = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (pos >= bytes.size()) return std::nullopt;
    const std::uint8_t b = bytes[pos++];
    v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
    if (!(b & 0x80)) return v;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> Codec::decodeUInt64(const Bytes& bytes, std::size_t& pos) {
  return decodeUInt32(bytes, pos);
}

std::optional<std::int64_t> Codec::decodeSInt32(const Bytes& bytes, std::size_t& pos) {
  auto v = decodeUInt32(bytes, pos);
  if (!v) return std::nullopt;
  // Odd values are the negative ones: 3 gives -1 - 1 = -2, while 4 gives 2. Halving before the
  // cast keeps the number within the signed range.
  if (*v & 1) return -static_cast<std::int64_t>((*v >> 1)) - 1;
  return static_cast<std::int64_t>(*v >> 1);
}

// Narrows to 32 bits, so precision may be lost, and writes the lowest byte first: 1.0 becomes 00
// 00 80 3F.
Bytes Codec::encodeFloat(double v) {
  const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(v));
  return Bytes{static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
               static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
}

double Codec::decodeFloat(const Bytes& bytes, std::size_t pos) {
  // Too few bytes give 0, which looks like a real value, so decodeProp checks the remaining size
  // before it calls.
  if (pos > bytes.size() || bytes.size() - pos < 4) return 0;
  std::uint32_t bits = 0;
  for (int i = 3; i >= 0; --i)
    bits = (bits << 8) | bytes[pos + static_cast<std::size_t>(i)];
  return std::bit_cast<float>(bits);
}

Bytes Codec::encodeDouble(double v) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  Bytes out;
  for (int i = 0; i < 8; ++i)
    out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  return out;
}

std::optional<double> Codec::decodeDouble(const Bytes& bytes, std::size_t pos) {
  // Unlike decodeFloat this reports missing bytes itself. Comparing `pos` first keeps the
  // subtraction from wrapping.
  if (pos > bytes.size() || bytes.size() - pos < 8) return std::nullopt;
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i)
    bits = (bits << 8) | bytes[pos + static_cast<std::size_t>(i)];
  return std::bit_cast<double>(bits);
}

void Codec::encodeStr(Bytes& out, const std::string& text) {
  // The prefix counts bytes, not characters, which is what the decoder steps over.
  encodeVarint(out, text.size());
  out.insert(out.end(), text.begin(), text.end());
}

std::string Codec::decodeStr(const Bytes& bytes, std::size_t pos, std::size_t count) {
  if (pos > bytes.size()) return {};
  // Clamped to the bytes that are there; decodeProp refuses a length that is too large before it
  // gets here.
  if (count > bytes.size() - pos) count = bytes.size() - pos;
  return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                     bytes.begin() + static_cast<std::ptrdiff_t>(pos + count));
}

// Tag and wire kind share one varint, with the kind in the low three bits: tag 2 of kind 2 gives
// 18. From tag 16 on the head takes two bytes.
void Encoder::encodeTag(Bytes& out, const std::string& type, int tag) {
  Codec::encodeVarint(out, (static_cast<std::uint64_t>(tag) << 3) |
                               static_cast<std::uint64_t>(constants::wireType(type)));
}

// Runs from encode on the outermost message, before any byte is produced; encodeMsg does not
// repeat it for nested ones.
bool Encoder::checkMsg(const json& msg, const MessageDef& def) {
  for (const auto& [name, field] : def.fields) {
    if (field.option != "required") continue;
    // A required false is still there; only a missing or null value fails.
    const json* value = client::fields::field(msg, name);
    if (!value || value->is_null()) {
      errorLine("protobuf: required field " + name + " is missing");
      return false;
    }
  }
  return true;
}

// No value means an unknown route or a missing required field. A single value that cannot be
// encoded does not fail the message, its field is just left out.
std::optional<Bytes> Encoder::encode(const std::string& route, const json& msg) const {
  auto it = protos_.find(route);
  if (it == protos_.end() || !checkMsg(msg, it->second)) return std::nullopt;
  Bytes out;
  if (!encodeMsg(out, msg, it->second, 0)) return std::nullopt;
  return out;
}

// A message nested beyond the limit returns false to encodeProp, whose caller then skips that one
// field, so the outer message still goes out. Anything but an object encodes to zero bytes.
bool Encoder::encodeMsg(Bytes& out, const json& msg, const MessageDef& def, int depth) const {
  if (depth > kMaxDepth) {
    errorLine("protobuf: message nested too deeply");
    return false;
  }
  if (!msg.is_object()) return true;
  // Follows the tag numbers rather than the order of keys in the JSON, so the same message always
  // gives the same field order. The walk ends at the first number without a field.
  for (int tag = 1;; ++tag) {
    auto t = def.__tags.find(tag);
    if (t == def.__tags.end()) break;
    const FieldDef& field = def.fields.at(t->second);
    if (!client::fields::present(msg, t->second)) continue;
    auto v = msg.find(t->second);
    if (field.option == "repeated") {
      if (!v->is_array() || v->empty()) continue;
      if (!encodeArray(out, *v, field, depth)) return false;
    } else {
      // Built apart from `out`, so a refused value leaves no orphaned tag behind.
      Bytes value;
      if (!encodeProp(value, *v, field.type, depth)) continue;
      encodeTag(out, field.type, field.tag);
      out.insert(out.end(), value.begin(), value.end());
    }
  }
  return true;
}

// Appends to `out` only on success. encodeArray depends on this, since it collects many elements
// in one buffer.
bool Encoder::encodeProp(Bytes& out, const json& value, const std::string& type, int depth) const {
  std::optional<Bytes> bytes;
  if (type == "uInt32" || type == "uInt64") {
    bytes = Codec::encodeUInt32(value);
  } else if (type == "int32" || type == "sInt32" || type == "sInt64") {
    bytes = Codec::encodeSInt32(value);
  } else if (type == "bool" || type == "boolean") {
    if (value.is_boolean() ? value.get<bool>() : !value.is_null()) bytes = Bytes{1};
  } else if (type == "float") {
    if (value.is_number()) bytes = Codec::encodeFloat(value.get<double>());
  } else if (type == "double") {
    if (value.is_number()) bytes = Codec::encodeDouble(value.get<double>());
  } else if (type == "string") {
    if (value.is_string()) {
      Bytes s;
      Codec::encodeStr(s, value.get<std::string>());
      bytes = std::move(s);
    }
  } else {
    // Nested types are stored under "message " plus their name, so type Item is looked up as
    // "message Item".
    auto it = protos_.find("message " + type);
    if (it != protos_.end()) {
      Bytes nested;
      if (!encodeMsg(nested, value, it->second, depth + 1)) return false;
      Bytes s;
      // The length goes in front of the nested bytes, which is why they are built in a buffer of
      // their own first.
      Codec::encodeVarint(s, nested.size());
      s.insert(s.end(), nested.begin(), nested.end());
      bytes = std::move(s);
    }
  }
  if (!bytes) {
    // A value the type cannot carry: the field is left out rather than written half.
    errorLine("protobuf: value of type " + type + " cannot be encoded, field skipped");
    return false;
  }
  out.insert(out.end(), bytes->begin(), bytes->end());
  return true;
}

// For simple types the number after the tag counts elements, not bytes: [1, 2, 3] as uInt32 is the
// tag, then 3, 1, 2, 3. Elements that cannot be encoded are dropped.
bool Encoder::encodeArray(Bytes& out, const json& array, const FieldDef& field, int depth) const {
  if (util::isSimpleType(field.type)) {
    Bytes values;
    std::size_t count = 0;
    for (const auto& e : array) {
      if (encodeProp(values, e, field.type, depth)) ++count;
    }
    // The count is known only after encoding, and when nothing is left no tag is written either.
    if (count == 0) return true;
    encodeTag(out, field.type, field.tag);
    Codec::encodeVarint(out, count);
    out.insert(out.end(), values.begin(), values.end());
    return true;
  }
  for (const auto& e : array) {
    Bytes value;
    if (!encodeProp(value, e, field.type, depth)) continue;
    encodeTag(out, field.type, field.tag);
    out.insert(out.end(), value.begin(), value.end());
  }
  return true;
}

// buffer_ and offset_ are the shared read position of the methods below. buffer_ borrows the
// caller's bytes for this call only, so one Decoder can read just one body at a time. A failure
// anywhere drops the whole message, including fields already read.
std::optional<json> Decoder::decode(const std::string& route, const Bytes& bytes) {
  auto it = protos_.find(route);
  if (it == protos_.end()) return std::nullopt;
  buffer_ = &bytes;
  offset_ = 0;
  json msg = json::object();
  const bool ok = decodeMsg(msg, it->second, bytes.size(), 0);
  buffer_ = nullptr;
  if (!ok) {
    errorLine("protobuf: malformed body on route " + route + " dropped");
    return std::nullopt;
  }
  return msg;
}

// offset_ never passes the end of the buffer, so the subtractions here cannot wrap. A wire kind
// without a known size returns false, because the next field could not be found.
bool Decoder::skip(int wire) {
  const Bytes& b = *buffer_;
  switch (wire) {
    case 0:
      return Codec::decodeUInt32(b, offset_).has_value();
    case 1:
      if (b.size() - offset_ < 8) return false;
      offset_ += 8;
      return true;
    case 5:
      if (b.size() - offset_ < 4) return false;
      offset_ += 4;
      return true;
    case 2: {
      auto n = Codec::decodeUInt32(b, offset_);
      if (!n || *n > b.size() - offset_) return false;
      offset_ += static_cast<std::size_t>(*n);
      return true;
    }
    default:
      return false;
  }
}

// `end` is where this message stops: the buffer's end for the outermost, the announced length for
// a nested one. An empty range succeeds with no fields set.
bool Decoder::decodeMsg(json& msg, const MessageDef& def, std::size_t end, int depth) {
  if (depth > kMaxDepth) return false;
  const Bytes& b = *buffer_;
  while (offset_ < end) {
    auto head = Codec::decodeUInt32(b, offset_);
    if (!head) return false;
    // Capped so that a huge tag still fits an int and cannot wrap round to the number of a known
    // field.
    const int tag = static_cast<int>(std::min<std::uint64_t>(*head >> 3, 1u << 30));
    auto name = def.__tags.find(tag);
    if (name == def.__tags.end()) {
      // Not in our definition: step over it by its wire kind.
      if (!skip(static_cast<int>(*head & 7))) return false;
      continue;
    }
    const FieldDef& field = def.fields.at(name->second);
    if (field.option == "repeated") {
      // Fetched by reference and kept across tags, since strings and nested messages arrive one
      // element per tag and have to add up in one list.
      json& list = msg[name->second];
      if (!list.is_array()) list = json::array();
      if (util::isSimpleType(field.type)) {
        auto count = Codec::decodeUInt32(b, offset_);
        // Each simple value takes at least one byte, so a count above the remaining bytes cannot
        // be genuine; refusing it also bounds the loop.
        if (!count || *count > b.size() - offset_) return false;
        for (std::uint64_t i = 0; i < *count; ++i) {
          json v;
          if (!decodeProp(v, field.type, depth)) return false;
          list.push_back(std::move(v));
        }
      } else {
        json v;
        if (!decodeProp(v, field.type, depth)) return false;
        list.push_back(std::move(v));
      }
    } else {
      json v;
      if (!decodeProp(v, field.type, depth)) return false;
      // If a tag comes twice, the later value replaces the earlier one.
      msg[name->second] = std::move(v);
    }
    // A field inside a nested message may fit the buffer and yet run into the parent's bytes; this
    // catches it.
    if (offset_ > end) return false;
  }
  return true;
}

// Reads one value at offset_ and moves past it; false means it was cut short or malformed. For a
// type without a definition `out` stays null and the field is stored that way.
bool Decoder::decodeProp(json& out, const std::string& type, int depth) {
  const Bytes& b = *buffer_;
  if (type == "uInt32" || type == "uInt64") {
    auto v = Codec::decodeUInt32(b, offset_);
    if (!v) return false;
    out = *v;
  } else if (type == "int32" || type == "sInt32" || type == "sInt64") {
    auto v = Codec::decodeSInt32(b, offset_);
    if (!v) return false;
    out = *v;
  } else if (type == "bool" || type == "boolean") {
    auto v = Codec::decodeUInt32(b, offset_);
    if (!v) return false;
    out = *v != 0;
  } else if (type == "float") {
    if (b.size() - offset_ < 4) return false;
    out = Codec::decodeFloat(b, offset_);
    offset_ += 4;
  } else if (type == "double") {
    auto v = Codec::decodeDouble(b, offset_);
    if (!v) return false;
    out = *v;
    offset_ += 8;
  } else if (type == "string") {
    auto n = Codec::decodeUInt32(b, offset_);
    // Compared with what is left after the length itself was read, before anything is copied.
    if (!n || *n > b.size() - offset_) return false;
    out = Codec::decodeStr(b, offset_, static_cast<std::size_t>(*n));
    offset_ += static_cast<std::size_t>(*n);
  } else {
    auto it = protos_.find("message " + type);
    if (it == protos_.end()) return true;  // unknown type: no value, nothing read
    auto n = Codec::decodeUInt32(b, offset_);
    if (!n || *n > b.size() - offset_) return false;
    json nested = json::object();
    // The end is worked out once the length has been read: 5 bytes at offset 10 give 15. decodeMsg
    // then advances offset_ itself, so nothing is added here afterwards.
    if (!decodeMsg(nested, it->second, offset_ + static_cast<std::size_t>(*n), depth + 1))
      return false;
    out = std::move(nested);
  }
  return true;
}

}  // namespace pomelo::protobuf

namespace pomelo {

void Protobuf::init(const nlohmann::json& opts) {
  // Static because pick returns a reference to it. A missing key thus reads as an empty object,
  // which parses to no definitions.
  static const nlohmann::json kNone = nlohmann::json::object();
  const auto pick = [&](const char* key) -> const nlohmann::json& {
    return opts.is_object() && opts.contains(key) ? opts.at(key) : kNone;
  };
  encoder_.init(protobuf::Parser::parse(pick("encoderProtos")));
  decoder_.init(protobuf::Parser::parse(pick("decoderProtos")));
}

std::optional<Bytes> Protobuf::encode(const std::string& route, const nlohmann::json& msg) const {
  return encoder_.encode(route, msg);
}

// Not const, unlike encode, because the decoder keeps its read position in members.
std::optional<nlohmann::json> Protobuf::decode(const std::string& route, const Bytes& bytes) {
  return decoder_.decode(route, bytes);
}

// Hands both sides an empty set, just as init does when given no protos.
void Protobuf::clear() {
  encoder_.init({});
  decoder_.init({});
}

}  // namespace pomelo
