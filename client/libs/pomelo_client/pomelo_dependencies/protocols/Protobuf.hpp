#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "libs/pomelo_client/pomelo_dependencies/protocols/Protocol.hpp"

namespace pomelo::protobuf {

using nlohmann::json;

// Wire kinds written into tags.
struct constants {
  struct TypeRow {
    const char* type;
    int wire;
  };
  // Wire kind by type name; a type not listed (bool and message names too) travels as 2.
  static constexpr TypeRow TYPES[] = {{"uInt32", 0}, {"sInt32", 0},  {"int32", 0}, {"double", 1},
                                      {"string", 2}, {"message", 2}, {"float", 5}};
  static int wireType(const std::string& type);
};

struct util {
  static bool isSimpleType(const std::string& type);
};

struct FieldDef {
  std::string option;  // "required" | "optional" | "repeated"
  std::string type;
  int tag = 0;
};

struct MessageDef {
  std::map<std::string, FieldDef> fields;
  std::map<int, std::string> __tags;
  // Always empty: nested types are found under the "message " keys of the whole map.
  std::map<std::string, MessageDef> __messages;
};

using Definitions = std::map<std::string, MessageDef>;

struct Parser {
  // Definitions as the server sends them: route or "message NAME" -> list of field lines, or
  // the name of another key. Values of any other shape are skipped.
  static Definitions parse(const json& protos);
  static MessageDef parseObject(const json& lines);
};

struct Codec {
  static std::optional<Bytes> encodeUInt32(const json& n);
  static std::optional<Bytes> encodeSInt32(const json& n);
  // Varint readers; no value when the bytes end inside the varint or it exceeds 64 bits.
  static std::optional<std::uint64_t> decodeUInt32(const Bytes& bytes, std::size_t& pos);
  static std::optional<std::int64_t> decodeSInt32(const Bytes& bytes, std::size_t& pos);
  static Bytes encodeFloat(double v);
  static double decodeFloat(const Bytes& bytes, std::size_t pos);
  static Bytes encodeDouble(double v);
  static std::optional<double> decodeDouble(const Bytes& bytes, std::size_t pos);
  // Appends the varint length and the text's bytes unchanged.
  static void encodeStr(Bytes& out, const std::string& text);
  static std::string decodeStr(const Bytes& bytes, std::size_t pos, std::size_t count);
  static void encodeVarint(Bytes& out, std::uint64_t v);
  // The number of bytes the text takes on the wire (its bytes travel unchanged).
  static std::size_t byteLength(const std::string& text) { return text.size(); }
  // A varint of up to 64 bits; no value when the bytes end inside it or it runs longer.
  static std::optional<std::uint64_t> decodeUInt64(const Bytes& bytes, std::size_t& pos);
};

class Encoder {
 public:
  void init(Definitions protos) { protos_ = std::move(protos); }
  std::optional<Bytes> encode(const std::string& route, const json& msg) const;
  static void encodeTag(Bytes& out, const std::string& type, int tag);
  static bool checkMsg(const json& msg, const MessageDef& def);
  bool encodeMsg(Bytes& out, const json& msg, const MessageDef& def, int depth) const;
  bool encodeProp(Bytes& out, const json& value, const std::string& type, int depth) const;
  bool encodeArray(Bytes& out, const json& array, const FieldDef& field, int depth) const;
  bool has(const std::string& route) const { return protos_.count(route) > 0; }

 private:
  Definitions protos_;
};

class Decoder {
 public:
  void init(Definitions protos) { protos_ = std::move(protos); }
  void setProtos(std::optional<Definitions> protos) {
    if (protos) protos_ = std::move(*protos);
  }
  // No value when the route has no definition or the bytes are malformed (logged).
  std::optional<json> decode(const std::string& route, const Bytes& bytes);
  bool has(const std::string& route) const { return protos_.count(route) > 0; }

 private:
  bool decodeMsg(json& msg, const MessageDef& def, std::size_t end, int depth);
  bool decodeProp(json& out, const std::string& type, int depth);
  bool skip(int wire);
  Definitions protos_;
  const Bytes* buffer_ = nullptr;
  std::size_t offset_ = 0;
};

}  // namespace pomelo::protobuf

namespace pomelo {

// The body codec driven by the definitions of the handshake reply.
class Protobuf {
 public:
  // {"encoderProtos": client definitions, "decoderProtos": server definitions}
  void init(const nlohmann::json& opts);
  std::optional<Bytes> encode(const std::string& route, const nlohmann::json& msg) const;
  std::optional<nlohmann::json> decode(const std::string& route, const Bytes& bytes);
  bool canEncode(const std::string& route) const { return encoder_.has(route); }
  bool canDecode(const std::string& route) const { return decoder_.has(route); }
  void clear();

 private:
  protobuf::Encoder encoder_;
  protobuf::Decoder decoder_;
};

}  // namespace pomelo
